// Draw2D::DrawSprites: the software renderer's path for many small copies of a sprite.
// Each copy is rounded to whole pixels and blended from the sprite pre-scaled to that size
// (box-filtered once, premultiplied, cached), so a particle costs its pixels and nothing
// more: no scaled blit, no temporary surface, no allocation.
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

namespace {

struct ScaledSprite {
  uint32_t version = 0;
  bool white = true;            // every visible pixel is white: the tint alone colours it
  std::vector<uint32_t> px;     // premultiplied, 0xAARRGGBB, n x n
  std::vector<uint8_t> alpha;   // n x n
};

constexpr int kMaxSize = 96;  // larger copies take the ordinary path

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
  const ScaledSprite& Get(const Sprite& s, int n) {
    if (entries.size() > 1024) entries.clear();  // many sprites come and go: start again
    ScaledSprite& e = entries[(s.id() << 8) | static_cast<uint64_t>(n)];
    if (e.px.empty() || e.version != s.version()) {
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

}  // namespace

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
  // Queued drawing must land before ours.
  R->ResolveClear();
  SDL_RenderFlush(R->r);
  if (SDL_MUSTLOCK(surf)) SDL_LockSurface(surf);
  auto* base = static_cast<uint8_t*>(surf->pixels);
  const int pitch = surf->pitch;
  Cache& cache = TheCache();
  for (int i = 0; i < count; ++i) {
    const Rect& d = quads[i].dst;
    const Color t = quads[i].tint;
    if (t.a <= 0 || !(d.w > 0) || !(d.h > 0)) continue;
    const int n = static_cast<int>(std::lround(std::min(d.w, d.h)));
    if (n <= 0) continue;
    if (n > kMaxSize) {
      DrawSpriteEx(s, d, 0, {0, 0}, false, false, t, additive);
      continue;
    }
    const int x0 = static_cast<int>(std::lround(d.x + d.w * 0.5f - n * 0.5f));
    const int y0 = static_cast<int>(std::lround(d.y + d.h * 0.5f - n * 0.5f));
    const int cx0 = std::max(x0, bounds.x), cy0 = std::max(y0, bounds.y);
    const int cx1 = std::min(x0 + n, bounds.x + bounds.w), cy1 = std::min(y0 + n, bounds.y + bounds.h);
    if (cx0 >= cx1 || cy0 >= cy1) continue;
    const ScaledSprite& m = cache.Get(s, n);
    const uint32_t ta = static_cast<uint32_t>(std::clamp(t.a, 0.0f, 1.0f) * 255.0f + 0.5f);
    const uint32_t tr = static_cast<uint32_t>(std::clamp(t.r, 0.0f, 1.0f) * 255.0f + 0.5f);
    const uint32_t tg = static_cast<uint32_t>(std::clamp(t.g, 0.0f, 1.0f) * 255.0f + 0.5f);
    const uint32_t tb = static_cast<uint32_t>(std::clamp(t.b, 0.0f, 1.0f) * 255.0f + 0.5f);
    if (m.white && !additive) {
      // The common case (dust, smoke): one colour, the sprite's alpha. Red and blue are
      // blended together in one word, green in another.
      const uint32_t colour = (tr << 16) | (tg << 8) | tb;
      for (int y = cy0; y < cy1; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(base + static_cast<ptrdiff_t>(y) * pitch);
        const uint8_t* ma = m.alpha.data() + static_cast<size_t>(y - y0) * n + (cx0 - x0);
        BlendRowOneColour(row + cx0, ma, cx1 - cx0, colour, ta);
      }
      continue;
    }
    for (int y = cy0; y < cy1; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(base + static_cast<ptrdiff_t>(y) * pitch);
      const size_t srow = static_cast<size_t>(y - y0) * n;
      for (int x = cx0; x < cx1; ++x) {
        const size_t si = srow + static_cast<size_t>(x - x0);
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
  if (SDL_MUSTLOCK(surf)) SDL_UnlockSurface(surf);
}

}  // namespace bw
