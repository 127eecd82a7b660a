// Scaled texture copies drawn by our own code into the software renderer's surface.
//
// SDL's software renderer scales a copy that reaches past the surface's edge into a
// temporary surface of the copy's whole size and then blits the visible part: a
// background stretched over several screens costs tens of milliseconds a frame, nearly
// all of it spent on pixels nobody sees. Here only the visible pixels are computed,
// with the same sampling (pixel centres, edge texels clamped) and blend formulas.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/render/internal/render_impl.h"

namespace bw {

namespace {

// Below this many pixels a pass is not worth handing to other threads.
constexpr long long kThreadedPixels = 256 * 1024;

// Destination pixel centres map onto source pixel centres.
void BuildAxis(int dstPos, int dstLen, int visPos, int visLen, int srcLen, bool mirror, bool linear, SoftAxis& out) {
  out.index.resize(static_cast<size_t>(visLen));
  out.weight.resize(static_cast<size_t>(visLen));
  const double k = static_cast<double>(srcLen) / dstLen;
  // SDL's nearest stretch steps in 16.16 fixed point from half a step in.
  const uint32_t inc = static_cast<uint32_t>((static_cast<uint64_t>(srcLen) << 16) / static_cast<uint64_t>(dstLen));
  for (int i = 0; i < visLen; ++i) {
    int l = visPos + i - dstPos;
    if (mirror) l = dstLen - 1 - l;
    int idx;
    int wt = 0;
    if (linear) {
      double f = (l + 0.5) * k - 0.5;
      idx = static_cast<int>(std::floor(f));
      wt = static_cast<int>((f - idx) * 256);
      if (idx < 0) idx = 0, wt = 0;
      if (idx >= srcLen - 1) idx = srcLen - 1, wt = 0;
    } else {
      idx = static_cast<int>((inc / 2 + static_cast<uint64_t>(inc) * static_cast<uint64_t>(l)) >> 16);
      idx = std::clamp(idx, 0, srcLen - 1);
    }
    out.index[static_cast<size_t>(i)] = idx;
    out.weight[static_cast<size_t>(i)] = static_cast<uint16_t>(std::min(wt, 255));
  }
}

// One source row stretched to the visible width: 4 lanes per pixel in memory order
// (B, G, R, A), each channel times 128 (0..32640).
void StretchSourceRow(const uint32_t* src, const SoftAxis& ax, int srcLen, std::vector<uint16_t>& out) {
  size_t n = ax.index.size();
  out.resize(n * 4 + 8);
  for (size_t x = 0; x < n; ++x) {
    int i0 = ax.index[x];
    int i1 = std::min(i0 + 1, srcLen - 1);
    uint32_t a = src[i0], b = src[i1];
    uint32_t t = ax.weight[x], u = 256 - t;
    uint16_t* o = &out[x * 4];
    for (int c = 0; c < 4; ++c) o[c] = static_cast<uint16_t>((((a >> (8 * c)) & 255) * u + ((b >> (8 * c)) & 255) * t) >> 1);
  }
}

// v / 255 rounded down like SDL's blitters, exact for v <= 65279.
inline uint32_t Div255(uint32_t v) { return (v + 1 + (v >> 8)) >> 8; }

// Interpolates two stretched rows by ty/256, applies the tint and blends into `px`.
void BlendRowBase(uint32_t* px, int w, const uint16_t* A, const uint16_t* B, uint32_t ty, const uint8_t mod[4],
                  SDL_BlendMode mode, int x = 0) {
#if defined(__SSE2__)
  const __m128i T = _mm_set1_epi16(static_cast<short>(ty << 7));
  const __m128i zero = _mm_setzero_si128();
  const __m128i k1 = _mm_set1_epi16(1);
  const __m128i k255 = _mm_set1_epi16(255);
  const __m128i M = _mm_setr_epi16(mod[0], mod[1], mod[2], mod[3], mod[0], mod[1], mod[2], mod[3]);
  auto div255 = [&](__m128i v) {
    return _mm_srli_epi16(_mm_adds_epu16(_mm_adds_epu16(v, k1), _mm_srli_epi16(v, 8)), 8);
  };
  // Two pixels of tinted source, 16-bit lanes 0..255.
  auto source = [&](const uint16_t* a, const uint16_t* b) {
    __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    __m128i l = _mm_add_epi16(va, _mm_slli_epi16(_mm_mulhi_epi16(_mm_sub_epi16(vb, va), T), 1));
    return div255(_mm_mullo_epi16(_mm_srli_epi16(l, 7), M));
  };
  // Broadcast of each pixel's alpha lane over its four lanes.
  auto alpha = [](__m128i s) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF); };
  for (; x + 4 <= w; x += 4) {
    __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + x));
    __m128i d0 = _mm_unpacklo_epi8(p, zero), d1 = _mm_unpackhi_epi8(p, zero);
    __m128i s0 = source(A + x * 4, B + x * 4), s1 = source(A + x * 4 + 8, B + x * 4 + 8);
    __m128i a0 = alpha(s0), a1 = alpha(s1);
    if (mode == SDL_BLENDMODE_BLEND || mode == SDL_BLENDMODE_ADD) {
      // Colour lanes premultiplied; the alpha lane keeps its own value.
      const __m128i keepA = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
      __m128i pm0 = div255(_mm_mullo_epi16(s0, a0)), pm1 = div255(_mm_mullo_epi16(s1, a1));
      s0 = _mm_or_si128(_mm_andnot_si128(keepA, pm0), _mm_and_si128(keepA, s0));
      s1 = _mm_or_si128(_mm_andnot_si128(keepA, pm1), _mm_and_si128(keepA, s1));
      if (mode == SDL_BLENDMODE_BLEND) {
        d0 = _mm_add_epi16(s0, div255(_mm_mullo_epi16(_mm_sub_epi16(k255, a0), d0)));
        d1 = _mm_add_epi16(s1, div255(_mm_mullo_epi16(_mm_sub_epi16(k255, a1), d1)));
      } else {
        // Additive light leaves the destination's alpha alone.
        d0 = _mm_add_epi16(d0, _mm_andnot_si128(keepA, s0));
        d1 = _mm_add_epi16(d1, _mm_andnot_si128(keepA, s1));
      }
    } else if (mode == SDL_BLENDMODE_MOD) {
      const __m128i keepA = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
      __m128i m0 = div255(_mm_mullo_epi16(s0, d0)), m1 = div255(_mm_mullo_epi16(s1, d1));
      d0 = _mm_or_si128(_mm_andnot_si128(keepA, m0), _mm_and_si128(keepA, d0));
      d1 = _mm_or_si128(_mm_andnot_si128(keepA, m1), _mm_and_si128(keepA, d1));
    } else {
      d0 = s0;
      d1 = s1;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px + x), _mm_packus_epi16(d0, d1));
  }
#endif
  for (; x < w; ++x) {
    uint32_t s[4], d[4];
    for (int c = 0; c < 4; ++c) {
      int a = A[x * 4 + c], b = B[x * 4 + c];
      uint32_t l = static_cast<uint32_t>(a + (((b - a) * static_cast<int>(ty)) >> 8)) >> 7;
      s[c] = Div255(l * mod[c]);
      d[c] = (px[x] >> (8 * c)) & 255;
    }
    uint32_t sa = s[3];
    for (int c = 0; c < 4; ++c) {
      uint32_t v;
      switch (mode) {
        case SDL_BLENDMODE_BLEND:
          v = (c == 3 ? sa : Div255(s[c] * sa)) + Div255((255 - sa) * d[c]);
          break;
        case SDL_BLENDMODE_ADD:
          v = c == 3 ? d[c] : d[c] + Div255(s[c] * sa);
          break;
        case SDL_BLENDMODE_MOD:
          v = c == 3 ? d[c] : Div255(s[c] * d[c]);
          break;
        default:
          v = s[c];
      }
      d[c] = std::min<uint32_t>(v, 255);
    }
    px[x] = d[0] | (d[1] << 8) | (d[2] << 16) | (d[3] << 24);
  }
}

// One colour blended over a span: BlendRow's arithmetic for a constant source, with the
// source's premultiplied lanes worked out once.
void BlendSpanBase(uint32_t* px, int w, SDL_Color c, int x = 0) {
  const uint32_t sa = c.a, inv = 255 - sa;
  const uint32_t s[4] = {Div255(c.b * sa), Div255(c.g * sa), Div255(c.r * sa), sa};
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i k1 = _mm_set1_epi16(1);
  const __m128i I = _mm_set1_epi16(static_cast<short>(inv));
  const __m128i S = _mm_setr_epi16(static_cast<short>(s[0]), static_cast<short>(s[1]), static_cast<short>(s[2]),
                                   static_cast<short>(s[3]), static_cast<short>(s[0]), static_cast<short>(s[1]),
                                   static_cast<short>(s[2]), static_cast<short>(s[3]));
  auto div255 = [&](__m128i v) {
    return _mm_srli_epi16(_mm_adds_epu16(_mm_adds_epu16(v, k1), _mm_srli_epi16(v, 8)), 8);
  };
  for (; x + 4 <= w; x += 4) {
    __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + x));
    __m128i d0 = _mm_unpacklo_epi8(p, zero), d1 = _mm_unpackhi_epi8(p, zero);
    d0 = _mm_add_epi16(S, div255(_mm_mullo_epi16(I, d0)));
    d1 = _mm_add_epi16(S, div255(_mm_mullo_epi16(I, d1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px + x), _mm_packus_epi16(d0, d1));
  }
#endif
  for (; x < w; ++x) {
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
      const uint32_t d = (px[x] >> (8 * k)) & 255;
      out |= std::min<uint32_t>(s[k] + Div255(inv * d), 255) << (8 * k);
    }
    px[x] = out;
  }
}

#if defined(__x86_64__)
// BlendRowBase eight pixels at a time: the same lanes, the same steps.
__attribute__((target("avx2"))) void BlendRowAvx2(uint32_t* px, int w, const uint16_t* A, const uint16_t* B,
                                                  uint32_t ty, const uint8_t mod[4], SDL_BlendMode mode) {
  int x = 0;
  const __m256i T = _mm256_set1_epi16(static_cast<short>(ty << 7));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i k1 = _mm256_set1_epi16(1);
  const __m256i k255 = _mm256_set1_epi16(255);
  const __m256i keepA = _mm256_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1);
  const __m256i M = _mm256_setr_epi16(mod[0], mod[1], mod[2], mod[3], mod[0], mod[1], mod[2], mod[3], mod[0], mod[1],
                                      mod[2], mod[3], mod[0], mod[1], mod[2], mod[3]);
  auto div255 = [&](__m256i v) __attribute__((target("avx2"))) {
    return _mm256_srli_epi16(_mm256_adds_epu16(_mm256_adds_epu16(v, k1), _mm256_srli_epi16(v, 8)), 8);
  };
  auto source = [&](const uint16_t* a, const uint16_t* b) __attribute__((target("avx2"))) {
    __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
    __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
    __m256i l = _mm256_add_epi16(va, _mm256_slli_epi16(_mm256_mulhi_epi16(_mm256_sub_epi16(vb, va), T), 1));
    return div255(_mm256_mullo_epi16(_mm256_srli_epi16(l, 7), M));
  };
  auto alpha = [&](__m256i v) __attribute__((target("avx2"))) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF);
  };
  for (; x + 8 <= w; x += 8) {
    // Unpacking works within 128-bit halves: order the pixels 0-1, 4-5 | 2-3, 6-7 first so
    // the unpacked halves hold 0-3 and 4-7, like the stretched rows.
    __m256i p = _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + x)), 0xD8);
    __m256i d0 = _mm256_unpacklo_epi8(p, zero), d1 = _mm256_unpackhi_epi8(p, zero);
    __m256i s0 = source(A + x * 4, B + x * 4), s1 = source(A + x * 4 + 16, B + x * 4 + 16);
    __m256i a0 = alpha(s0), a1 = alpha(s1);
    if (mode == SDL_BLENDMODE_BLEND || mode == SDL_BLENDMODE_ADD) {
      __m256i pm0 = div255(_mm256_mullo_epi16(s0, a0)), pm1 = div255(_mm256_mullo_epi16(s1, a1));
      s0 = _mm256_or_si256(_mm256_andnot_si256(keepA, pm0), _mm256_and_si256(keepA, s0));
      s1 = _mm256_or_si256(_mm256_andnot_si256(keepA, pm1), _mm256_and_si256(keepA, s1));
      if (mode == SDL_BLENDMODE_BLEND) {
        d0 = _mm256_add_epi16(s0, div255(_mm256_mullo_epi16(_mm256_sub_epi16(k255, a0), d0)));
        d1 = _mm256_add_epi16(s1, div255(_mm256_mullo_epi16(_mm256_sub_epi16(k255, a1), d1)));
      } else {
        d0 = _mm256_add_epi16(d0, _mm256_andnot_si256(keepA, s0));
        d1 = _mm256_add_epi16(d1, _mm256_andnot_si256(keepA, s1));
      }
    } else if (mode == SDL_BLENDMODE_MOD) {
      __m256i m0 = div255(_mm256_mullo_epi16(s0, d0)), m1 = div255(_mm256_mullo_epi16(s1, d1));
      d0 = _mm256_or_si256(_mm256_andnot_si256(keepA, m0), _mm256_and_si256(keepA, d0));
      d1 = _mm256_or_si256(_mm256_andnot_si256(keepA, m1), _mm256_and_si256(keepA, d1));
    } else {
      d0 = s0;
      d1 = s1;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + x), _mm256_permute4x64_epi64(_mm256_packus_epi16(d0, d1), 0xD8));
  }
  BlendRowBase(px, w, A, B, ty, mod, mode, x);
}

// BlendSpanBase eight pixels at a time (each pixel is its own: no reordering needed).
__attribute__((target("avx2"))) void BlendSpanAvx2(uint32_t* px, int w, SDL_Color c) {
  const uint32_t sa = c.a, inv = 255 - sa;
  const short s0 = static_cast<short>(Div255(c.b * sa)), s1 = static_cast<short>(Div255(c.g * sa));
  const short s2 = static_cast<short>(Div255(c.r * sa)), s3 = static_cast<short>(sa);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i k1 = _mm256_set1_epi16(1);
  const __m256i I = _mm256_set1_epi16(static_cast<short>(inv));
  const __m256i S = _mm256_setr_epi16(s0, s1, s2, s3, s0, s1, s2, s3, s0, s1, s2, s3, s0, s1, s2, s3);
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + x));
    __m256i d0 = _mm256_unpacklo_epi8(p, zero), d1 = _mm256_unpackhi_epi8(p, zero);
    auto blend = [&](__m256i d) __attribute__((target("avx2"))) {
      __m256i v = _mm256_mullo_epi16(I, d);
      return _mm256_add_epi16(S, _mm256_srli_epi16(_mm256_adds_epu16(_mm256_adds_epu16(v, k1), _mm256_srli_epi16(v, 8)), 8));
    };
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + x), _mm256_packus_epi16(blend(d0), blend(d1)));
  }
  BlendSpanBase(px, w, c, x);
}
#endif

void BlendRow(uint32_t* px, int w, const uint16_t* A, const uint16_t* B, uint32_t ty, const uint8_t mod[4],
              SDL_BlendMode mode) {
#if defined(__x86_64__)
  if (soft::UseAvx2()) return BlendRowAvx2(px, w, A, B, ty, mod, mode);
#endif
  BlendRowBase(px, w, A, B, ty, mod, mode);
}

void BlendSpan(uint32_t* px, int w, SDL_Color c) {
  // An opaque colour covers what is there: the blend's result is the colour itself
  // (x * 255 / 255 rounds back to x), so the span is filled without being read.
  if (c.a == 255) {
    std::fill(px, px + w, 0xFF000000u | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b);
    return;
  }
#if defined(__x86_64__)
  if (soft::UseAvx2()) return BlendSpanAvx2(px, w, c);
#endif
  BlendSpanBase(px, w, c);
}

}  // namespace

bool RendererImpl::SoftBlendRect(Rect rc, Color c) {
  if (!ArgbLayout(surface) || SDL_MUSTLOCK(surface)) return false;
  const SDL_Color k = ToSDL(c);
  SDL_Rect d{static_cast<int>(rc.x), static_cast<int>(rc.y), std::max(static_cast<int>(rc.w), 1),
             std::max(static_cast<int>(rc.h), 1)};
  SDL_Rect bounds{0, 0, surface->w, surface->h};
  if (!clips.empty()) {
    const SDL_Rect& cl = clips.back();
    if (cl.w <= 0 || cl.h <= 0 || !SDL_IntersectRect(&cl, &bounds, &bounds)) return true;
  }
  if (!SDL_IntersectRect(&d, &bounds, &d)) return true;
  ResolveClear();
  SDL_RenderFlush(r);
  for (int y = d.y; y < d.y + d.h; ++y)
    BlendSpan(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch) + d.x,
              d.w, k);
  return true;
}

bool RendererImpl::SoftGradientTriangles(const std::vector<Vec2>& tris, float yTop, Color top, float yBottom,
                                         Color bottom) {
  if (!ArgbLayout(surface) || tris.size() < 3) return false;
  SDL_Rect bounds{0, 0, surface->w, surface->h};
  if (!clips.empty()) {
    const SDL_Rect& c = clips.back();
    if (c.w <= 0 || c.h <= 0 || !SDL_IntersectRect(&c, &bounds, &bounds)) return true;
  }
  ResolveClear();
  SDL_RenderFlush(r);
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  const float span = yBottom - yTop;
  // Pixel centres inside each triangle, half-open on the right and at the bottom, so the
  // triangles of one outline meet without gaps and without blending twice.
  using Tri = SoftTri;
  std::vector<Tri>& list = softTris;
  list.clear();
  int yMin = bounds.y + bounds.h, yMax = bounds.y;
  long long area = 0;
  for (size_t t = 0; t + 2 < tris.size(); t += 3) {
    Tri tr{{tris[t], tris[t + 1], tris[t + 2]}, 0, 0};
    std::sort(std::begin(tr.p), std::end(tr.p), [](Vec2 a, Vec2 b) { return a.y < b.y; });
    if (!(tr.p[2].y > tr.p[0].y)) continue;
    tr.y0 = std::max(bounds.y, static_cast<int>(std::ceil(tr.p[0].y - 0.5f)));
    tr.y1 = std::min(bounds.y + bounds.h, static_cast<int>(std::ceil(tr.p[2].y - 0.5f)));
    if (tr.y1 <= tr.y0) continue;
    yMin = std::min(yMin, tr.y0);
    yMax = std::max(yMax, tr.y1);
    const float xl = std::min({tr.p[0].x, tr.p[1].x, tr.p[2].x}), xr = std::max({tr.p[0].x, tr.p[1].x, tr.p[2].x});
    area += static_cast<long long>(tr.y1 - tr.y0) * static_cast<long long>(std::clamp(xr - xl, 0.0f, static_cast<float>(bounds.w)));
    list.push_back(tr);
  }
  if (list.empty()) return true;
  auto xAt = [](Vec2 a, Vec2 b, float y) { return b.y == a.y ? a.x : a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y); };
  // Rows are independent: a large polygon (a backdrop) shares its rows out. A row is one
  // colour, so the spans of its triangles that meet end to end are blended as one span
  // (the same pixels); where triangles overlap a pixel takes the colour once per triangle,
  // as it would triangle by triangle.
  auto band = [&](int begin, int end) {
    std::vector<std::pair<int, int>> spans;
    for (int y = yMin + begin; y < yMin + end; ++y) {
      const float yc = static_cast<float>(y) + 0.5f;
      spans.clear();
      for (const Tri& tr : list) {
        if (y < tr.y0 || y >= tr.y1) continue;
        const Vec2* p = tr.p;
        float xa = xAt(p[0], p[2], yc);
        float xb = yc < p[1].y ? xAt(p[0], p[1], yc) : xAt(p[1], p[2], yc);
        if (xa > xb) std::swap(xa, xb);
        const int x0 = std::max(bounds.x, static_cast<int>(std::ceil(xa - 0.5f)));
        const int x1 = std::min(bounds.x + bounds.w, static_cast<int>(std::ceil(xb - 0.5f)));
        if (x1 > x0) spans.push_back({x0, x1});
      }
      if (spans.empty()) continue;
      const float k = span != 0 ? std::clamp((yc - yTop) / span, 0.0f, 1.0f) : 0.0f;
      const SDL_Color c = ToSDL(Color::Lerp(top, bottom, k));
      if (c.a == 0) continue;
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch);
      std::sort(spans.begin(), spans.end());
      std::pair<int, int> run = spans[0];
      for (size_t i = 1; i <= spans.size(); ++i) {
        if (i < spans.size() && spans[i].first == run.second) {
          run.second = spans[i].second;
          continue;
        }
        BlendSpan(row + run.first, run.second - run.first, c);
        if (i < spans.size()) run = spans[i];
      }
    }
  };
  if (area >= kThreadedPixels) Pool().For(yMax - yMin, 32, band);
  else band(0, yMax - yMin);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  return true;
}

bool RendererImpl::SoftStretch(SDL_Texture* t, const SDL_Rect* srcIn, const SDL_Rect& dst, Color tint,
                               SDL_BlendMode mode, bool flipX, bool flipY) {
  if (!surface || !t || dst.w <= 0 || dst.h <= 0) return false;
  if (!ArgbLayout(surface)) return false;
  Uint32 fmt = 0;
  int access = 0, tw = 0, th = 0;
  if (SDL_QueryTexture(t, &fmt, &access, &tw, &th) != 0) return false;
  if (fmt != SDL_PIXELFORMAT_ARGB8888 || access != SDL_TEXTUREACCESS_STREAMING) return false;
  SDL_Rect src{0, 0, tw, th};
  if (srcIn && !SDL_IntersectRect(srcIn, &src, &src)) return true;
  if (src.w <= 0 || src.h <= 0) return true;

  SDL_Rect bounds{0, 0, surface->w, surface->h};
  SDL_Rect vis;
  if (!clips.empty()) {
    const SDL_Rect& c = clips.back();
    if (c.w <= 0 || c.h <= 0 || !SDL_IntersectRect(&c, &bounds, &bounds)) return true;
  }
  if (!SDL_IntersectRect(&dst, &bounds, &vis)) return true;

  SDL_ScaleMode scale = SDL_ScaleModeNearest;
  SDL_GetTextureScaleMode(t, &scale);
  bool linear = scale != SDL_ScaleModeNearest;

  // Queued drawing must land before ours.
  SDL_RenderFlush(r);
  void* mem = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(t, nullptr, &mem, &pitch) != 0) return false;
  const auto* base = static_cast<const uint8_t*>(mem);

  BuildAxis(dst.x, dst.w, vis.x, vis.w, src.w, flipX, linear, softCols);
  BuildAxis(dst.y, dst.h, vis.y, vis.h, src.h, flipY, linear, softRows);
  SDL_Color k = ToSDL(tint);
  const uint8_t mod[4] = {k.b, k.g, k.r, k.a};
  auto srcRow = [&](int row) {
    return reinterpret_cast<const uint32_t*>(base + static_cast<ptrdiff_t>(src.y + row) * pitch) + src.x;
  };
  // A texture whose rows are each of one colour (a vertical gradient) drawn over a row of
  // one colour gives a row of one colour, whatever the horizontal weights (they mix equal
  // texels): such rows are blended once and filled (the full-screen background).
  bool uniformRows = true;
  for (int row = 0; row < src.h && uniformRows; ++row) {
    const uint32_t* sr = srcRow(row);
    for (int x = 1; x < src.w; ++x)
      if (sr[x] != sr[0]) {
        uniformRows = false;
        break;
      }
  }
  // Drawn over the whole of a frame not yet cleared, every row starts as the clear colour.
  const bool overClear = clearPending && uniformRows && vis.x == 0 && vis.y == 0 && vis.w == surface->w &&
                         vis.h == surface->h;
  if (!overClear) ResolveClear();
  clearPending = false;
  SoftAxis one;
  if (uniformRows) {
    const size_t n = std::min<size_t>(4, softCols.index.size());
    one.index.assign(softCols.index.begin(), softCols.index.begin() + static_cast<ptrdiff_t>(n));
    one.weight.assign(softCols.weight.begin(), softCols.weight.begin() + static_cast<ptrdiff_t>(n));
  }
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  // Bands of rows, each with the stretched source rows it reads (a band's first may repeat
  // its neighbour's last): every row gets the lanes it would get on one thread.
  auto band = [&](int yBegin, int yEnd) {
    std::vector<uint16_t> rowA, rowB, oneA, oneB;
    int haveA = -1, haveB = -1;
    for (int y = yBegin; y < yEnd; ++y) {
      int r0 = softRows.index[static_cast<size_t>(y)];
      uint32_t ty = softRows.weight[static_cast<size_t>(y)];
      int r1 = ty ? std::min(r0 + 1, src.h - 1) : r0;
      auto* px = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                             static_cast<ptrdiff_t>(vis.y + y) * surface->pitch) + vis.x;
      if (uniformRows) {
        const uint32_t first = overClear ? clearArgb : px[0];
        int x = 1;
        if (overClear) x = vis.w;
        while (x < vis.w && px[x] == first) ++x;
        if (x == vis.w) {
          uint32_t quad[4] = {first, first, first, first};
          const int n = static_cast<int>(one.index.size());
          StretchSourceRow(srcRow(r0), one, src.w, oneA);
          if (r1 != r0) StretchSourceRow(srcRow(r1), one, src.w, oneB);
          BlendRow(quad, n, oneA.data(), (r1 != r0 ? oneB : oneA).data(), ty, mod, mode);
          std::fill(px, px + vis.w, quad[0]);
          continue;
        }
      }
      if (haveA != r0) {
        if (haveB == r0) {
          std::swap(rowA, rowB);
          std::swap(haveA, haveB);
        } else {
          StretchSourceRow(srcRow(r0), softCols, src.w, rowA);
          haveA = r0;
        }
      }
      const std::vector<uint16_t>* rowB1 = &rowA;
      if (r1 != r0) {
        if (haveB != r1) {
          StretchSourceRow(srcRow(r1), softCols, src.w, rowB);
          haveB = r1;
        }
        rowB1 = &rowB;
      }
      BlendRow(px, vis.w, rowA.data(), rowB1->data(), ty, mod, mode);
    }
  };
  if (static_cast<long long>(vis.w) * vis.h >= kThreadedPixels) Pool().For(vis.h, 32, band);
  else band(0, vis.h);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_UnlockTexture(t);
  return true;
}

}  // namespace bw
