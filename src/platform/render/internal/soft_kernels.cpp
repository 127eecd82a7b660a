/*
 * Builds light-map rows and lays them over screen rows, one row or part of a row per call.
 * AddLightSpan sums lights into float planes, which PackLight turns into 8-bit pixels. On the
 * screen side, a LightAxis must be built first; StretchLightRow then uses it to widen two
 * neighbouring map rows to 16-bit lanes, and ApplyLightRow blends these and multiplies them into
 * the frame. On x86 the public kernels ask UseAvx2 on each call which form to run, and the vector
 * loops leave their last few columns to a scalar tail. The one piece of mutable state shared
 * between calls is the AVX2 switch.
 */
#include "platform/render/internal/soft_kernels.h"

#include <algorithm>
#include <cmath>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Left undefined on other processors, where the #if tests below read it as 0 and the scalar tails
// do the whole row.
#define BW_X86 1
#endif

#include "platform/base/math.h"

namespace bw::soft {

namespace {
// A plain bool, read without a lock by kernels that may be running on several pool threads, so
// change it only while no row is being drawn.
bool g_AllowAvx2 = true;

bool CpuHasAvx2() {
#if BW_X86
  // A function-local static: the processor is asked once, and the language makes that first call
  // safe when several threads arrive together.
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
#else
  return false;
#endif
}
}  // namespace

// Both must hold, so allowing AVX2 on a processor without it still picks the baseline.
bool UseAvx2() { return g_AllowAvx2 && CpuHasAvx2(); }
void AllowAvx2(bool allow) { g_AllowAvx2 = allow; }

// Works out the sampling of a whole row once, so the stretch itself needs no float arithmetic. The
// tables depend on the screen width, the map width and the divisor: build again when one of them
// changes.
void LightAxis::Build(int w, int lw, int div) {
  width = w;
  x0.resize(static_cast<size_t>(w));
  wt.resize(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) {
    // Pixel centres are matched, hence the two halves. With div 4, column 2 gives 2.5 / 4 - 0.5 =
    // 0.125: map pixel 0, weight 0.125 * 256 = 32. Column 5 gives 0.875: map pixel 0, weight 224.
    float fx = (x + 0.5f) / div - 0.5f;
    int i = static_cast<int>(std::floor(fx));
    float t = fx - i;
    // Columns left of the first map pixel's centre take that pixel alone. With div 4, column 0
    // gives -0.375, which floors to -1 and ends here.
    if (i < 0) i = 0, t = 0;
    // At the right edge the last pixel gets full weight. Its neighbour x0 + 1 is still read, with
    // weight 0, which is why a map row carries a padding column.
    if (i >= lw - 1) i = lw - 1, t = 0;
    x0[static_cast<size_t>(x)] = i;
    // t is below 1, so the weight is 0..255 and its partner 256 - t is 1..256; the two add up to
    // 256 exactly.
    wt[static_cast<size_t>(x)] = static_cast<uint16_t>(t * 256);
  }
  // Per four columns: the weights (256 - t four times, t four times) of columns 0 and 2,
  // then of 1 and 3, the order the AVX2 form's unpacking leaves the gathered pairs in.
  quad.assign(static_cast<size_t>(w / 4) * 32, 0);
  // Whole groups of four only: the AVX2 loop leaves the last w % 4 columns to the tail, which
  // reads x0 and wt directly.
  for (int q = 0; q < w / 4; ++q) {
    const int cols[4] = {0, 2, 1, 3};
    for (int k = 0; k < 4; ++k) {
      const uint16_t t = wt[static_cast<size_t>(q * 4 + cols[k])];
      uint16_t* o = &quad[static_cast<size_t>(q) * 32 + static_cast<size_t>(k) * 8];
      for (int c = 0; c < 4; ++c) o[c] = static_cast<uint16_t>(256 - t), o[4 + c] = t;
    }
  }
  pick.assign(static_cast<size_t>(w / 4) * 8, 0);
  for (int q = 0; q < w / 4; ++q)
    for (int k = 0; k < 4; ++k) {
      // Offsets count from the group's first column, matching a load that starts at its x0. With
      // div 4, columns 4 to 7 sample map pixels 0, 0, 1, 1, so the group's entries are 0,1, 0,1,
      // 1,2, 1,2.
      const int32_t off = x0[static_cast<size_t>(q * 4 + k)] - x0[static_cast<size_t>(q * 4)];
      pick[static_cast<size_t>(q) * 8 + static_cast<size_t>(k) * 2] = off;
      pick[static_cast<size_t>(q) * 8 + static_cast<size_t>(k) * 2 + 1] = off + 1;
    }
}

// ------------------------------------------------------------------ StretchLightRow

namespace {

// The plain form of the stretch. The weighted sum is at most 255 * 256 = 65280, halved to 32640 so
// that it also fits a signed 16-bit lane, as the blending in ApplyLightRow needs. For example 100
// and 200 with t = 64 give (100 * 192 + 200 * 64) >> 1 = 16000, which is 125 * 128.
void StretchTail(const uint32_t* src, const LightAxis& ax, uint16_t alphaLane, uint16_t* out, int x, int end) {
  for (; x < end; ++x) {
    uint32_t a = src[ax.x0[static_cast<size_t>(x)]], b = src[ax.x0[static_cast<size_t>(x)] + 1];
    uint32_t t = ax.wt[static_cast<size_t>(x)], u = 256 - t;
    uint16_t* o = out + static_cast<size_t>(x) * 4;
    for (int c = 0; c < 3; ++c)
      o[c] = static_cast<uint16_t>((((a >> (8 * c)) & 255) * u + ((b >> (8 * c)) & 255) * t) >> 1);
    o[3] = alphaLane;
  }
}

#if BW_X86
void StretchBase(const uint32_t* src, const LightAxis& ax, uint16_t alphaLane, uint16_t* out, int x, int w) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaMask = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
  const __m128i alpha = _mm_and_si128(_mm_set1_epi16(static_cast<short>(alphaLane)), alphaMask);
  // Each output pixel reads the two neighbouring map pixels in one load.
  auto pixel = [&](int i) {
    __m128i q = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + ax.x0[static_cast<size_t>(i)])), zero);
    short t = static_cast<short>(ax.wt[static_cast<size_t>(i)]);
    // The low four lanes (pixel x0) are multiplied by 256 - t and the high four (x0 + 1) by t.
    // Products reach 65280, so they are unsigned 16-bit values although the lanes are nominally
    // signed.
    __m128i m = _mm_mullo_epi16(q, _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(256 - t)), _mm_set1_epi16(t)));
    // Folds the high half onto the low one. Only the low four lanes are then a finished pixel; the
    // unpacking in the loop drops the rest.
    return _mm_add_epi16(m, _mm_srli_si128(m, 8));
  };
  for (; x + 2 <= w; x += 2) {
    // The shift has to be the logical one: sums above 32767 would count as negative in an
    // arithmetic shift.
    __m128i v = _mm_srli_epi16(_mm_unpacklo_epi64(pixel(x), pixel(x + 1)), 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + static_cast<size_t>(x) * 4), _mm_or_si128(_mm_andnot_si128(alphaMask, v), alpha));
  }
  StretchTail(src, ax, alphaLane, out, x, w);
}

// Compiled for AVX2 whatever the rest of the file is built for, so it may be reached only after
// UseAvx2 said yes. x must start on a multiple of 4, because quad and pick are laid out in groups
// of four columns.
__attribute__((target("avx2"))) void StretchAvx2(const uint32_t* src, const LightAxis& ax, uint16_t alphaLane,
                                                 uint16_t* out, int x, int w) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaMask = _mm256_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1);
  const __m256i alpha = _mm256_and_si256(_mm256_set1_epi16(static_cast<short>(alphaLane)), alphaMask);
  for (; x + 4 <= w; x += 4) {
    // The pairs (x0, x0 + 1) of four columns, 8 bytes each, picked out of the eight map
    // pixels from the first column's x0 on (the four reach at most five of them).
    const int b = ax.x0[static_cast<size_t>(x)];
    __m256i eight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + b));
    __m256i pairs = _mm256_permutevar8x32_epi32(
        eight, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ax.pick.data() + static_cast<size_t>(x) * 2)));
    // quad has 32 entries per four columns, thus 8 per column; the first 16 serve columns 0 and 2,
    // the next 16 columns 1 and 3.
    const uint16_t* q = ax.quad.data() + static_cast<size_t>(x) * 8;
    __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(pairs, zero), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)));
    __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(pairs, zero), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 16)));
    lo = _mm256_add_epi16(lo, _mm256_srli_si256(lo, 8));  // columns 0 | 2
    hi = _mm256_add_epi16(hi, _mm256_srli_si256(hi, 8));  // columns 1 | 3
    // Taking the low half of each lane from lo and hi in turn gives columns 0, 1 | 2, 3, already
    // in screen order, so no permute across the lanes is needed.
    __m256i v = _mm256_srli_epi16(_mm256_unpacklo_epi64(lo, hi), 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + static_cast<size_t>(x) * 4),
                        _mm256_or_si256(_mm256_andnot_si256(alphaMask, v), alpha));
  }
  // The tail does the same integer arithmetic as the loop, so where the loop stops does not show
  // in the lanes.
  StretchTail(src, ax, alphaLane, out, x, w);
}
#endif

}  // namespace

void StretchLightRow(const uint32_t* src, const LightAxis& ax, uint16_t alphaLane, uint16_t* out, int x0, int x1) {
  if (x1 < 0) x1 = ax.width;
#if BW_X86
  if (UseAvx2()) return StretchAvx2(src, ax, alphaLane, out, x0, x1);
  return StretchBase(src, ax, alphaLane, out, x0, x1);
#else
  StretchTail(src, ax, alphaLane, out, x0, x1);
#endif
}

// ------------------------------------------------------------------ ApplyLightRow

namespace {

// The plain form of the multiply. A light of 32640 is a factor of 1, and adding 16320, half the
// divisor, rounds to nearest. The same factor in the alpha lanes of A and B keeps the pixel's
// alpha.
void ApplyTail(uint32_t* px, int w, const uint16_t* A, const uint16_t* B, const uint16_t* GA, const uint16_t* GB,
               uint32_t ty, int x) {
  for (; x < w; ++x) {
    uint32_t p = px[x], o = 0;
    for (int c = 0; c < 4; ++c) {
      int a = A[x * 4 + c], b = B[x * 4 + c];
      uint32_t l = static_cast<uint32_t>(a + (((b - a) * static_cast<int>(ty)) >> 8));
      uint32_t ch = (p >> (8 * c)) & 255;
      uint32_t v = std::min<uint32_t>((ch * l + 16320) / 32640, 255);
      if (GA) {
        int ga = GA[x * 4 + c], gb = GB[x * 4 + c];
        uint32_t g = static_cast<uint32_t>(ga + (((gb - ga) * static_cast<int>(ty)) >> 8));
        v = std::min<uint32_t>(255, v + (g >> 7));
      }
      o |= v << (8 * c);
    }
    px[x] = o;
  }
}

#if BW_X86
void ApplyBase(uint32_t* px, int w, const uint16_t* A, const uint16_t* B, const uint16_t* GA, const uint16_t* GB,
               uint32_t ty, int x = 0) {
  // ty must be 0..255: 255 << 7 is 32640, while 256 would turn negative in a signed lane.
  const __m128i T = _mm_set1_epi16(static_cast<short>(ty << 7));
  const __m128i zero = _mm_setzero_si128();
  const __m128i round = _mm_set1_epi16(128);
  auto light = [&](const uint16_t* a, const uint16_t* b) {
    __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    // The high product is (b - a) * ty >> 9, doubled to make up for the missing bit, so the step
    // is always even. A difference of 3 at ty = 128 adds 0 here but 384 >> 8 = 1 in ApplyTail, so
    // the two can round differently.
    return _mm_add_epi16(va, _mm_slli_epi16(_mm_mulhi_epi16(_mm_sub_epi16(vb, va), T), 1));  // 0..32640
  };
  for (; x + 4 <= w; x += 4) {
    __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + x));
    __m128i l0 = light(A + x * 4, B + x * 4), l1 = light(A + x * 4 + 8, B + x * 4 + 8);
    // Each channel unpacked into the high byte of its lane: p * 256.
    __m128i p0 = _mm_unpacklo_epi8(zero, p), p1 = _mm_unpackhi_epi8(zero, p);
    // v = p * l / 128 (0..65025), then / 255 with rounding.
    __m128i v0 = _mm_mulhi_epu16(p0, _mm_slli_epi16(l0, 1));
    __m128i v1 = _mm_mulhi_epu16(p1, _mm_slli_epi16(l1, 1));
    // Divides by 255 without a division: (v + 128 + (v >> 8)) >> 8. A channel of 200 under half
    // light (16320) gives v = 25500, then (25500 + 128 + 99) >> 8 = 100.
    v0 = _mm_srli_epi16(_mm_adds_epu16(_mm_adds_epu16(v0, round), _mm_srli_epi16(v0, 8)), 8);
    v1 = _mm_srli_epi16(_mm_adds_epu16(_mm_adds_epu16(v1, round), _mm_srli_epi16(v1, 8)), 8);
    __m128i out = _mm_packus_epi16(v0, v1);
    if (GA) {
      // 32640 -> 255: >> 7.
      __m128i g0 = light(GA + x * 4, GB + x * 4), g1 = light(GA + x * 4 + 8, GB + x * 4 + 8);
      out = _mm_adds_epu8(out, _mm_packus_epi16(_mm_srli_epi16(g0, 7), _mm_srli_epi16(g1, 7)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px + x), out);
  }
  // Takes the last one to three pixels, if there are any. Since its light blend rounds in its own
  // way, moving the point where it takes over can change pixels.
  ApplyTail(px, w, A, B, GA, GB, ty, x);
}

__attribute__((target("avx2"))) void ApplyAvx2(uint32_t* px, int w, const uint16_t* A, const uint16_t* B,
                                               const uint16_t* GA, const uint16_t* GB, uint32_t ty, int x = 0) {
  const __m256i T = _mm256_set1_epi16(static_cast<short>(ty << 7));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i round = _mm256_set1_epi16(128);
  auto light = [&](const uint16_t* a, const uint16_t* b) __attribute__((target("avx2"))) {
    __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
    __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
    return _mm256_add_epi16(va, _mm256_slli_epi16(_mm256_mulhi_epi16(_mm256_sub_epi16(vb, va), T), 1));
  };
  for (; x + 8 <= w; x += 8) {
    // Pixels 0-1 | 4-5 and 2-3 | 6-7 after the in-lane unpacking: order them 0-1, 2-3 |
    // 4-5, 6-7 first so each unpacked half meets its light lanes.
    __m256i p = _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + x)), 0xD8);
    __m256i l0 = light(A + x * 4, B + x * 4), l1 = light(A + x * 4 + 16, B + x * 4 + 16);
    __m256i p0 = _mm256_unpacklo_epi8(zero, p), p1 = _mm256_unpackhi_epi8(zero, p);
    __m256i v0 = _mm256_mulhi_epu16(p0, _mm256_slli_epi16(l0, 1));
    __m256i v1 = _mm256_mulhi_epu16(p1, _mm256_slli_epi16(l1, 1));
    v0 = _mm256_srli_epi16(_mm256_adds_epu16(_mm256_adds_epu16(v0, round), _mm256_srli_epi16(v0, 8)), 8);
    v1 = _mm256_srli_epi16(_mm256_adds_epu16(_mm256_adds_epu16(v1, round), _mm256_srli_epi16(v1, 8)), 8);
    // Packing works within 128-bit lanes and leaves pixels 0-1, 4-5 | 2-3, 6-7. The glow below is
    // packed the same way, so the two can be added before the order is restored.
    __m256i out = _mm256_packus_epi16(v0, v1);
    if (GA) {
      __m256i g0 = light(GA + x * 4, GB + x * 4), g1 = light(GA + x * 4 + 16, GB + x * 4 + 16);
      out = _mm256_adds_epu8(out, _mm256_packus_epi16(_mm256_srli_epi16(g0, 7), _mm256_srli_epi16(g1, 7)));
    }
    // 0xD8 swaps the two middle 64-bit quarters, which puts the pixels back to 0 to 7.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + x), _mm256_permute4x64_epi64(out, 0xD8));
  }
  // The rest as the baseline does it, four at a time first: its rounding, not the tail's.
  ApplyBase(px, w, A, B, GA, GB, ty, x);
}
#endif

}  // namespace

namespace {
// Columns [x, end) of a row: `end` is the row's width or a multiple of 8, so each column
// takes the same kernel step (vector or tail) as in one call over the whole row.
void ApplyColumns(uint32_t* px, int x, int end, const uint16_t* A, const uint16_t* B, const uint16_t* GA,
                  const uint16_t* GB, uint32_t ty) {
#if BW_X86
  if (UseAvx2()) return ApplyAvx2(px, end, A, B, GA, GB, ty, x);
  return ApplyBase(px, end, A, B, GA, GB, ty, x);
#else
  ApplyTail(px, end, A, B, GA, GB, ty, x);
#endif
}
}  // namespace

// Splits the row so that the glow rows are read only where needed. The cuts fall on multiples of
// 8, the widest vector step, so no column moves from a vector loop to the tail because of them.
void ApplyLightRow(uint32_t* px, int w, const uint16_t* A, const uint16_t* B, const uint16_t* GA, const uint16_t* GB,
                   uint32_t ty, int gx0, int gx1) {
  if (gx1 < 0) gx1 = w;
  // With w = 40, a glow range of 10 to 18 widens to 8 to 24, and the row is done as [0, 8), [8,
  // 24) with glow, and [24, 40). A negative start becomes 0.
  gx0 = std::clamp(gx0 & ~7, 0, w);
  gx1 = std::min(w, std::max(gx0, (gx1 + 7) & ~7));
  // No glow row, or a range that came out empty: one pass over the whole row.
  if (!GA || gx0 >= gx1) return ApplyColumns(px, 0, w, A, B, nullptr, nullptr, ty);
  if (gx0 > 0) ApplyColumns(px, 0, gx0, A, B, nullptr, nullptr, ty);
  ApplyColumns(px, gx0, gx1, A, B, GA, GB, ty);
  if (gx1 < w) ApplyColumns(px, gx1, w, A, B, nullptr, nullptr, ty);
}

// ------------------------------------------------------------------ AddLightSpan

namespace {

// q is the squared distance from the light as a share of its squared range, so no square root is
// needed. At half the range q is 0.25, entry 256 of a 1024-step table; at the rim or past it
// nothing is added.
void SpanTail(const LightSpan& l, int x, int xb, float* accR, float* accG, float* accB, float* glowR, float* glowG,
              float* glowB) {
  for (; x < xb; ++x) {
    float wx = (x + 0.5f - l.cx) * l.invSx;
    float q = (wx * wx + l.wy2) * l.invR2;
    if (q >= 1) continue;
    float f = l.lut[static_cast<int>(q * l.lutSize)];
    accR[x] += l.cr * f;
    accG[x] += l.cg * f;
    accB[x] += l.cb * f;
    if (glowR) {
      glowR[x] += l.gr * f;
      glowG[x] += l.gg * f;
      glowB[x] += l.gb * f;
    }
  }
}

#if BW_X86
void SpanBase(const LightSpan& l, int xa, int xb, float* accR, float* accG, float* accB, float* glowR, float* glowG,
              float* glowB) {
  int x = xa;
  const __m128 half = _mm_set1_ps(0.5f), cx = _mm_set1_ps(l.cx), isx = _mm_set1_ps(l.invSx);
  const __m128 wy2 = _mm_set1_ps(l.wy2), ir2 = _mm_set1_ps(l.invR2), one = _mm_set1_ps(1.0f);
  const __m128 size = _mm_set1_ps(static_cast<float>(l.lutSize));
  const __m128 cr = _mm_set1_ps(l.cr), cg = _mm_set1_ps(l.cg), cb = _mm_set1_ps(l.cb);
  const __m128 gr = _mm_set1_ps(l.gr), gg = _mm_set1_ps(l.gg), gb = _mm_set1_ps(l.gb);
  const __m128i step = _mm_set1_epi32(4);
  // Column numbers are kept as integers and converted afresh at each step, so no float error
  // builds up along the row.
  __m128i xi = _mm_setr_epi32(x, x + 1, x + 2, x + 3);
  alignas(16) int idx[4];
  for (; x + 4 <= xb; x += 4, xi = _mm_add_epi32(xi, step)) {
    __m128 wx = _mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_cvtepi32_ps(xi), half), cx), isx);
    __m128 q = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(wx, wx), wy2), ir2);
    // Past the rim the table's last entry, 0, is added: the same sums as skipping.
    _mm_store_si128(reinterpret_cast<__m128i*>(idx), _mm_cvttps_epi32(_mm_mul_ps(_mm_min_ps(q, one), size)));
    // SSE2 has no gather instruction, so the four indices go through memory and the entries are
    // fetched one by one.
    __m128 f = _mm_setr_ps(l.lut[idx[0]], l.lut[idx[1]], l.lut[idx[2]], l.lut[idx[3]]);
    // Clears the share of columns at or past the rim. Their index was held at lutSize, so the
    // table must have lutSize + 1 entries for that read to stay inside it.
    f = _mm_and_ps(f, _mm_cmplt_ps(q, one));
    _mm_storeu_ps(accR + x, _mm_add_ps(_mm_loadu_ps(accR + x), _mm_mul_ps(cr, f)));
    _mm_storeu_ps(accG + x, _mm_add_ps(_mm_loadu_ps(accG + x), _mm_mul_ps(cg, f)));
    _mm_storeu_ps(accB + x, _mm_add_ps(_mm_loadu_ps(accB + x), _mm_mul_ps(cb, f)));
    if (glowR) {
      _mm_storeu_ps(glowR + x, _mm_add_ps(_mm_loadu_ps(glowR + x), _mm_mul_ps(gr, f)));
      _mm_storeu_ps(glowG + x, _mm_add_ps(_mm_loadu_ps(glowG + x), _mm_mul_ps(gg, f)));
      _mm_storeu_ps(glowB + x, _mm_add_ps(_mm_loadu_ps(glowB + x), _mm_mul_ps(gb, f)));
    }
  }
  SpanTail(l, x, xb, accR, accG, accB, glowR, glowG, glowB);
}

__attribute__((target("avx2"))) void SpanAvx2(const LightSpan& l, int xa, int xb, float* accR, float* accG,
                                              float* accB, float* glowR, float* glowG, float* glowB) {
  int x = xa;
  const __m256 half = _mm256_set1_ps(0.5f), cx = _mm256_set1_ps(l.cx), isx = _mm256_set1_ps(l.invSx);
  const __m256 wy2 = _mm256_set1_ps(l.wy2), ir2 = _mm256_set1_ps(l.invR2), one = _mm256_set1_ps(1.0f);
  const __m256 size = _mm256_set1_ps(static_cast<float>(l.lutSize));
  const __m256 cr = _mm256_set1_ps(l.cr), cg = _mm256_set1_ps(l.cg), cb = _mm256_set1_ps(l.cb);
  const __m256 gr = _mm256_set1_ps(l.gr), gg = _mm256_set1_ps(l.gg), gb = _mm256_set1_ps(l.gb);
  const __m256i step = _mm256_set1_epi32(8);
  __m256i xi = _mm256_add_epi32(_mm256_set1_epi32(x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  for (; x + 8 <= xb; x += 8, xi = _mm256_add_epi32(xi, step)) {
    __m256 wx = _mm256_mul_ps(_mm256_sub_ps(_mm256_add_ps(_mm256_cvtepi32_ps(xi), half), cx), isx);
    __m256 q = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(wx, wx), wy2), ir2);
    __m256i idx = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_min_ps(q, one), size));
    // The gather reads the table for all eight columns, those past the rim included; the ordered
    // less-than mask then zeroes their shares.
    __m256 f = _mm256_and_ps(_mm256_i32gather_ps(l.lut, idx, 4), _mm256_cmp_ps(q, one, _CMP_LT_OQ));
    _mm256_storeu_ps(accR + x, _mm256_add_ps(_mm256_loadu_ps(accR + x), _mm256_mul_ps(cr, f)));
    _mm256_storeu_ps(accG + x, _mm256_add_ps(_mm256_loadu_ps(accG + x), _mm256_mul_ps(cg, f)));
    _mm256_storeu_ps(accB + x, _mm256_add_ps(_mm256_loadu_ps(accB + x), _mm256_mul_ps(cb, f)));
    if (glowR) {
      _mm256_storeu_ps(glowR + x, _mm256_add_ps(_mm256_loadu_ps(glowR + x), _mm256_mul_ps(gr, f)));
      _mm256_storeu_ps(glowG + x, _mm256_add_ps(_mm256_loadu_ps(glowG + x), _mm256_mul_ps(gg, f)));
      _mm256_storeu_ps(glowB + x, _mm256_add_ps(_mm256_loadu_ps(glowB + x), _mm256_mul_ps(gb, f)));
    }
  }
  SpanTail(l, x, xb, accR, accG, accB, glowR, glowG, glowB);
}
#endif

}  // namespace

// xa and xb must lie inside the planes, and an empty span adds nothing. Only glowR is tested for
// null, so the three glow pointers are given together or not at all.
void AddLightSpan(const LightSpan& l, int xa, int xb, float* accR, float* accG, float* accB, float* glowR,
                  float* glowG, float* glowB) {
#if BW_X86
  if (UseAvx2()) return SpanAvx2(l, xa, xb, accR, accG, accB, glowR, glowG, glowB);
  return SpanBase(l, xa, xb, accR, accG, accB, glowR, glowG, glowB);
#else
  SpanTail(l, xa, xb, accR, accG, accB, glowR, glowG, glowB);
#endif
}

// ------------------------------------------------------------------ PackLight

namespace {

// Adding 0.5 before the cut to an integer rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
inline uint32_t Quant(float v) { return static_cast<uint32_t>(mathf::Clamp01(v) * 255.0f + 0.5f); }

// The cap is applied before the clamp to 1, so it lowers only values above it, and a cap of 1 or
// more, infinity included, leaves the clamp as the sole limit.
void PackTail(const float* r, const float* g, const float* b, float cap, int i, int n, uint32_t* out) {
  for (; i < n; ++i)
    out[i] = (Quant(std::min(r[i], cap)) << 24) | (Quant(std::min(g[i], cap)) << 16) | (Quant(std::min(b[i], cap)) << 8) |
             255u;
}

#if BW_X86
void PackBase(const float* r, const float* g, const float* b, float cap, int n, uint32_t* out) {
  int i = 0;
  const __m128 c = _mm_set1_ps(cap), zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  const __m128 k255 = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
  auto q = [&](const float* p) {
    // min(v, cap) keeps v unless cap is smaller, like std::min(v, cap).
    __m128 v = _mm_min_ps(_mm_loadu_ps(p), c);
    v = _mm_max_ps(_mm_min_ps(v, one), zero);
    // Truncates after adding the half, like Quant. The rounding conversion would follow the
    // current rounding mode, by default to even on ties, and could differ.
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, k255), half));
  };
  for (; i + 4 <= n; i += 4) {
    // Each value is 0..255 by now, so the shifted channels cannot overlap and OR puts them
    // together; the low byte is a constant 255.
    __m128i v = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(q(r + i), 24), _mm_slli_epi32(q(g + i), 16)),
                             _mm_or_si128(_mm_slli_epi32(q(b + i), 8), _mm_set1_epi32(255)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
  }
  PackTail(r, g, b, cap, i, n, out);
}

__attribute__((target("avx2"))) void PackAvx2(const float* r, const float* g, const float* b, float cap, int n,
                                              uint32_t* out) {
  int i = 0;
  const __m256 c = _mm256_set1_ps(cap), zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  const __m256 k255 = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
  auto q = [&](const float* p) __attribute__((target("avx2"))) {
    __m256 v = _mm256_min_ps(_mm256_loadu_ps(p), c);
    v = _mm256_max_ps(_mm256_min_ps(v, one), zero);
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(v, k255), half));
  };
  for (; i + 8 <= n; i += 8) {
    __m256i v = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(q(r + i), 24), _mm256_slli_epi32(q(g + i), 16)),
                                _mm256_or_si256(_mm256_slli_epi32(q(b + i), 8), _mm256_set1_epi32(255)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), v);
  }
  PackTail(r, g, b, cap, i, n, out);
}
#endif

}  // namespace

void PackLight(const float* r, const float* g, const float* b, float cap, int n, uint32_t* out) {
#if BW_X86
  if (UseAvx2()) return PackAvx2(r, g, b, cap, n, out);
  return PackBase(r, g, b, cap, n, out);
#else
  PackTail(r, g, b, cap, 0, n, out);
#endif
}

}  // namespace bw::soft
