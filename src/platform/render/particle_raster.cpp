// Draw2D::DrawSprites: the software renderer's path for many small copies of a sprite.
// Each copy is rounded to whole pixels and blended from the sprite pre-scaled to that size
// (box-filtered once, premultiplied, cached), so a particle costs its pixels and nothing
// more: no scaled blit, no temporary surface, no allocation. The copies are put off until
// something else draws, so that emitters drawn one after another are blended together,
// band by band of rows shared out over the renderer's threads.
#include <SDL.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/render/internal/render_impl.h"
#include "platform/render/render.h"
#include "platform/render/render_sprite.h"

namespace bw {

struct ScaledSprite {
  uint32_t version = 0;
  bool white = true;            // every visible pixel is white: the tint alone colours it
  std::vector<uint32_t> px;     // premultiplied, 0xAARRGGBB, n x n
  std::vector<uint8_t> alpha;   // n x n
};

namespace {

constexpr int kMaxSize = 96;  // larger copies take the ordinary path
constexpr int kBandRows = 32;
// Below this many pixels in all, handing bands to other threads costs more than it saves.
constexpr long long kThreadedPixels = 64 * 1024;

// Box filter of the sprite's pixels onto n x n.
void Scale(const Sprite& s, int n, ScaledSprite& out) {
  out.px.assign(static_cast<size_t>(n) * n, 0);
  out.alpha.assign(static_cast<size_t>(n) * n, 0);
  out.white = true;
  const int w = s.width(), h = s.height();
  for (int y = 0; y < n; ++y) {
    const int y0 = y * h / n, y1 = std::max(y0 + 1, (y + 1) * h / n);
    for (int x = 0; x < n; ++x) {
      const int x0 = x * w / n, x1 = std::max(x0 + 1, (x + 1) * w / n);
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx) {
          const Color c = Sprite::Unpack(s.PixelAt(sx, sy));
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      const double k = 1.0 / ((y1 - y0) * (x1 - x0));
      const auto to8 = [](double v) { return static_cast<uint32_t>(std::clamp(v * 255.0 + 0.5, 0.0, 255.0)); };
      const uint32_t A = to8(a * k), R = to8(r * k), G = to8(g * k), B = to8(b * k);
      if (A > 0 && (R < A || G < A || B < A)) out.white = false;
      out.px[static_cast<size_t>(y) * n + x] = (A << 24) | (R << 16) | (G << 8) | B;
      out.alpha[static_cast<size_t>(y) * n + x] = static_cast<uint8_t>(A);
    }
  }
}

struct Cache {
  std::unordered_map<uint64_t, ScaledSprite> entries;  // key: sprite id << 8 | size
  // `R`'s copies put off may point at the entry about to be scaled anew: they land first.
  const ScaledSprite& Get(const Sprite& s, int n, RendererImpl& R) {
    ScaledSprite& e = entries[(s.id() << 8) | static_cast<uint64_t>(n)];
    if (e.px.empty() || e.version != s.version()) {
      if (!e.px.empty()) R.FlushSprites();
      Scale(s, n, e);
      e.version = s.version();
    }
    return e;
  }
};
Cache& TheCache() {
  static Cache c;
  return c;
}

inline uint32_t Mul8(uint32_t a, uint32_t b) { return (a * b + 127) / 255; }

// std::lround for |v| < 2^31, without the library call: v minus its whole part is exact.
inline int RoundHalfAway(float v) {
  const int i = static_cast<int>(v);
  const float f = v - static_cast<float>(i);
  return i + (f >= 0.5f) - (f <= -0.5f);
}

// One row of a single-colour copy: dst = (colour * a + dst * (256 - a)) >> 8 per channel,
// a = the sprite's alpha times the tint's, on a 0..256 scale; dst's own alpha is kept.
void BlendRowOneColour(uint32_t* dst, const uint8_t* alpha, int count, uint32_t colour, uint32_t ta) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), zero);  // 2 pixels of colour
  const __m128i keepA = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i full = _mm_set1_epi16(256);
  const __m128i ta16 = _mm_set1_epi16(static_cast<short>(ta));
  const __m128i half = _mm_set1_epi16(128);
  for (; x + 4 <= count; x += 4) {
    uint32_t four;
    std::memcpy(&four, alpha + x, 4);
    if (!four) continue;
    __m128i v = _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero), ta16);
    v = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), half), 8);  // 0..255
    v = _mm_add_epi16(v, _mm_srli_epi16(v, 7));                                         // 0..256
    const __m128i pairs = _mm_unpacklo_epi16(v, v);
    const __m128i aLo = _mm_unpacklo_epi32(pairs, pairs), aHi = _mm_unpackhi_epi32(pairs, pairs);
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
    const __m128i dLo = _mm_unpacklo_epi8(d, zero), dHi = _mm_unpackhi_epi8(d, zero);
    const __m128i rLo = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(c16, aLo), _mm_mullo_epi16(dLo, _mm_sub_epi16(full, aLo))), 8);
    const __m128i rHi = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(c16, aHi), _mm_mullo_epi16(dHi, _mm_sub_epi16(full, aHi))), 8);
    const __m128i r = _mm_packus_epi16(rLo, rHi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                     _mm_or_si128(_mm_and_si128(d, keepA), _mm_andnot_si128(keepA, r)));
  }
#endif
  const uint32_t crb = colour & 0xFF00FFu, cg = colour & 0x00FF00u;
  for (; x < count; ++x) {
    uint32_t a = alpha[x] * ta;
    a = (a + (a >> 8) + 128) >> 8;
    if (!a) continue;
    a += a >> 7;
    const uint32_t dpx = dst[x], k = 256 - a;
    const uint32_t rb = ((crb * a + (dpx & 0xFF00FFu) * k) >> 8) & 0xFF00FFu;
    const uint32_t g = ((cg * a + (dpx & 0x00FF00u) * k) >> 8) & 0x00FF00u;
    dst[x] = (dpx & 0xFF000000u) | rb | g;
  }
}

// Rows [yb, ye) of one copy (inside its visible rows).
void BlendCopyRows(const SpriteBatch::Copy& c, int yb, int ye, uint8_t* base, int pitch, bool additive) {
  const ScaledSprite& m = *c.m;
  const int n = c.n;
  if (m.white && !additive) {
    // The common case (dust, smoke): one colour, the sprite's alpha. Red and blue are
    // blended together in one word, green in another.
    for (int y = yb; y < ye; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(base + static_cast<ptrdiff_t>(y) * pitch);
      const uint8_t* ma = m.alpha.data() + static_cast<size_t>(y - c.y0) * n + (c.cx0 - c.x0);
      BlendRowOneColour(row + c.cx0, ma, c.cx1 - c.cx0, c.colour, c.ta);
    }
    return;
  }
  const uint32_t ta = c.ta, tr = (c.colour >> 16) & 255, tg = (c.colour >> 8) & 255, tb = c.colour & 255;
  for (int y = yb; y < ye; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(base + static_cast<ptrdiff_t>(y) * pitch);
    const size_t srow = static_cast<size_t>(y - c.y0) * n;
    for (int x = c.cx0; x < c.cx1; ++x) {
      const size_t si = srow + static_cast<size_t>(x - c.x0);
      const uint32_t sa = m.alpha[si];
      if (!sa) continue;
      const uint32_t a = Mul8(sa, ta);
      if (!a) continue;
      uint32_t sr, sg, sb;  // premultiplied source, tinted
      if (m.white) {
        sr = Mul8(tr, a);
        sg = Mul8(tg, a);
        sb = Mul8(tb, a);
      } else {
        const uint32_t p = m.px[si];
        sr = Mul8(Mul8((p >> 16) & 255, tr), ta);
        sg = Mul8(Mul8((p >> 8) & 255, tg), ta);
        sb = Mul8(Mul8(p & 255, tb), ta);
      }
      const uint32_t dpx = row[x];
      uint32_t dr = (dpx >> 16) & 255, dg = (dpx >> 8) & 255, db = dpx & 255;
      if (additive) {
        dr = std::min(255u, dr + sr);
        dg = std::min(255u, dg + sg);
        db = std::min(255u, db + sb);
      } else {
        const uint32_t keep = 255 - a;
        dr = sr + Mul8(dr, keep);
        dg = sg + Mul8(dg, keep);
        db = sb + Mul8(db, keep);
      }
      row[x] = (dpx & 0xFF000000u) | (dr << 16) | (dg << 8) | db;
    }
  }
}

// Band by band of rows, each band blending every copy that crosses it in the order they
// were drawn: a pixel gets the same blends in the same order as when the copies are drawn
// one after the other, so the bands may go to different threads.
void ShareOut(RendererImpl& R, uint8_t* base, int pitch) {
  SpriteBatch& batch = R.sprites;
  const std::vector<SpriteBatch::Copy>& copies = batch.copies;
  const SDL_Rect bounds = batch.bounds;
  const bool additive = batch.additive;
  const int bands = (bounds.h + kBandRows - 1) / kBandRows;
  // Which copies cross each band: counted, then placed with a cursor per band (its start,
  // moved along), then the starts put back.
  std::vector<int>& start = batch.bandStart;
  std::vector<int>& list = batch.bandCopies;
  start.assign(static_cast<size_t>(bands) + 1, 0);
  size_t entries = 0;
  for (const SpriteBatch::Copy& c : copies) {
    const int b0 = (c.cy0 - bounds.y) / kBandRows, b1 = (c.cy1 - 1 - bounds.y) / kBandRows;
    for (int b = b0; b <= b1; ++b) ++start[static_cast<size_t>(b) + 1];
    entries += static_cast<size_t>(b1 - b0 + 1);
  }
  for (int b = 0; b < bands; ++b) start[static_cast<size_t>(b) + 1] += start[static_cast<size_t>(b)];
  // A copy is at most kMaxSize rows, so it crosses at most this many bands: room taken
  // once for as many copies as the batch has held, not again as they move.
  constexpr size_t kMostBands = kMaxSize / kBandRows + 2;
  if (list.size() < entries) list.resize(std::max(entries, copies.capacity() * kMostBands));
  for (size_t i = 0; i < copies.size(); ++i) {
    const SpriteBatch::Copy& c = copies[i];
    const int b0 = (c.cy0 - bounds.y) / kBandRows, b1 = (c.cy1 - 1 - bounds.y) / kBandRows;
    for (int b = b0; b <= b1; ++b) list[static_cast<size_t>(start[static_cast<size_t>(b)]++)] = static_cast<int>(i);
  }
  for (int b = bands; b > 0; --b) start[static_cast<size_t>(b)] = start[static_cast<size_t>(b) - 1];
  start[0] = 0;

  auto run = [&](int bBegin, int bEnd) {
    for (int b = bBegin; b < bEnd; ++b) {
      const int yb = bounds.y + b * kBandRows, ye = std::min(yb + kBandRows, bounds.y + bounds.h);
      for (int k = start[static_cast<size_t>(b)]; k < start[static_cast<size_t>(b) + 1]; ++k) {
        const SpriteBatch::Copy& c = copies[static_cast<size_t>(list[static_cast<size_t>(k)])];
        BlendCopyRows(c, std::max(yb, c.cy0), std::min(ye, c.cy1), base, pitch, additive);
      }
    }
  };
  R.Pool().For(bands, 1, run);
}

}  // namespace

void RendererImpl::FlushSprites() {
  SpriteBatch& batch = sprites;
  if (batch.copies.empty()) return;
  const std::vector<SpriteBatch::Copy>& copies = batch.copies;
  const SDL_Rect bounds = batch.bounds;
  const int bands = (bounds.h + kBandRows - 1) / kBandRows;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  auto* base = static_cast<uint8_t*>(surface->pixels);
  const int pitch = surface->pitch;
  const bool additive = batch.additive;
  if (batch.pixels < kThreadedPixels || bands < 2 || Pool().threads() < 2) {
    for (const SpriteBatch::Copy& c : copies) BlendCopyRows(c, c.cy0, c.cy1, base, pitch, additive);
  } else {
    ShareOut(*this, base, pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  batch.copies.clear();
  batch.pixels = 0;
}

void Draw2D::DrawSprites(const Sprite& s, const SpriteQuad* quads, int count, bool additive) {
  RendererImpl* R = m_R;
  SDL_Surface* surf = R ? R->surface : nullptr;
  const bool direct = ArgbLayout(surf) && s.width() > 0 && s.height() > 0;
  if (!direct && R && !surf) {
    // A window's accelerated renderer: one textured geometry call for all the copies,
    // each a quad with its tint as the vertex colour (what colour and alpha mod do).
    SDL_Texture* tex = R->TextureFor(s);
    if (!tex) return;
    std::vector<SDL_Vertex>& v = R->verts;
    std::vector<int>& idx = R->quadIndices;
    v.clear();
    idx.clear();
    for (int i = 0; i < count; ++i) {
      Rect d = quads[i].dst;
      if (quads[i].tint.a <= 0 || !(d.w > 0) || !(d.h > 0)) continue;
      if (!s.linearFilter) {
        // Whole-pixel edges, as DrawSpriteEx gives pixel art.
        const float x0 = std::round(d.x), y0 = std::round(d.y);
        d = {x0, y0, std::round(d.x + d.w) - x0, std::round(d.y + d.h) - y0};
      }
      const SDL_Color k = ToSDL(quads[i].tint);
      const int b = static_cast<int>(v.size());
      v.push_back({{d.x, d.y}, k, {0, 0}});
      v.push_back({{d.x + d.w, d.y}, k, {1, 0}});
      v.push_back({{d.x + d.w, d.y + d.h}, k, {1, 1}});
      v.push_back({{d.x, d.y + d.h}, k, {0, 1}});
      idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    if (v.empty()) return;
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
    SDL_SetTextureBlendMode(tex, additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
    R->Geometry(tex, v, &idx);
    return;
  }
  if (!direct) {
    for (int i = 0; i < count; ++i) DrawSpriteEx(s, quads[i].dst, 0, {0, 0}, false, false, quads[i].tint, additive);
    return;
  }
  SDL_Rect bounds{0, 0, surf->w, surf->h};
  if (!R->clips.empty()) {
    const SDL_Rect& c = R->clips.back();
    if (c.w <= 0 || c.h <= 0 || !SDL_IntersectRect(&c, &bounds, &bounds)) return;
  }
  SpriteBatch& batch = R->sprites;
  if (batch.copies.empty()) {
    // Queued drawing must land before ours.
    R->ResolveClear();
    SDL_RenderFlush(R->r);
  } else if (batch.additive != additive || !SDL_RectEquals(&batch.bounds, &bounds)) {
    R->FlushSprites();
  }
  batch.additive = additive;
  batch.bounds = bounds;
  Cache& cache = TheCache();
  if (cache.entries.size() > 1024) {
    // Many sprites come and go: start again (a call adds at most one entry per size).
    R->FlushSprites();
    cache.entries.clear();
  }
  const ScaledSprite* bySize[kMaxSize + 1] = {};  // this sprite's, looked up once a call
  for (int i = 0; i < count; ++i) {
    const Rect& d = quads[i].dst;
    const Color t = quads[i].tint;
    if (t.a <= 0 || !(d.w > 0) || !(d.h > 0)) continue;
    const float side = std::min(d.w, d.h);
    if (!(side < kMaxSize + 0.5f)) {
      R->FlushSprites();  // what came before lands first
      DrawSpriteEx(s, d, 0, {0, 0}, false, false, t, additive);
      continue;
    }
    const int n = RoundHalfAway(side);
    const float left = d.x + d.w * 0.5f - n * 0.5f, top = d.y + d.h * 0.5f - n * 0.5f;
    if (n <= 0 || !(std::fabs(left) < 1e9f) || !(std::fabs(top) < 1e9f)) continue;
    const int x0 = RoundHalfAway(left), y0 = RoundHalfAway(top);
    const int cx0 = std::max(x0, bounds.x), cy0 = std::max(y0, bounds.y);
    const int cx1 = std::min(x0 + n, bounds.x + bounds.w), cy1 = std::min(y0 + n, bounds.y + bounds.h);
    if (cx0 >= cx1 || cy0 >= cy1) continue;
    if (!bySize[n]) bySize[n] = &cache.Get(s, n, *R);
    const auto to8 = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    batch.copies.push_back(
        {bySize[n], x0, y0, n, cx0, cx1, cy0, cy1, (to8(t.r) << 16) | (to8(t.g) << 8) | to8(t.b), to8(t.a)});
    batch.pixels += static_cast<long long>(cx1 - cx0) * (cy1 - cy0);
  }
}

}  // namespace bw
