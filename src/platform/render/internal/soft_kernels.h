// The software renderer's per-row pixel kernels, each in a baseline (SSE2) form and an
// AVX2 form chosen at run time where the processor has it. Both forms do the same integer
// (or float) steps in the same order, so they write the same pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace bw::soft {

// Whether the AVX2 forms run (the processor has AVX2 and they are not turned off).
bool UseAvx2();
// Tests and benchmarks compare the forms: false keeps to the baseline.
void AllowAvx2(bool allow);

// Screen columns [x0, x1).
struct Columns {
  int x0 = 0, x1 = 0;
  bool empty() const { return x1 <= x0; }
};

// Where each screen column samples a light-map row: map pixel x0 and x0 + 1, the latter
// weighted wt/256. `quad` holds the weights laid out for the AVX2 form and `pick`, per four
// columns, where their map pixels lie from the first one's x0 on. The AVX2 form reads
// eight map pixels from a column's x0: rows need 8 pixels of slack after their end.
struct LightAxis {
  int width = 0;
  std::vector<int32_t> x0;
  std::vector<uint16_t> wt;
  std::vector<uint16_t> quad;
  std::vector<int32_t> pick;
  void Build(int screenWidth, int mapWidth, int div);
};

// One light-map row (0xAARRGGBB, one padding column) stretched to the screen's width:
// 4 lanes per pixel in the frame's byte order (B, G, R, A), 15-bit fixed point
// (255 -> 32640); alpha lanes get `alphaLane`. `out` holds width * 4 + 8 lanes. Only
// columns [x0, x1) are written when given (x0 a multiple of 4; x1 < 0: the whole width).
void StretchLightRow(const uint32_t* src, const LightAxis& ax, uint16_t alphaLane, uint16_t* out, int x0 = 0,
                     int x1 = -1);

// Blends two stretched light rows (A, B) by ty/256 and multiplies them into `px`, then,
// when given, adds the glow rows (GA, GB) blended the same way over columns [gx0, gx1)
// widened to multiples of 8 (gx1 < 0: to the end), the only columns of GA and GB read; the
// caller promises the glow is zero outside them. The same pixels as the glow added over
// the whole row.
void ApplyLightRow(uint32_t* px, int w, const uint16_t* A, const uint16_t* B, const uint16_t* GA,
                   const uint16_t* GB, uint32_t ty, int gx0 = 0, int gx1 = -1);

// Adds one light over the whole pixels [xa, xb) of a light-map row: at column x the share
// lut[(int)(((x + 0.5 - cx) * invSx)^2 + wy2) * invR2 * lutSize)] of (cr, cg, cb) into the
// planar accumulators, and of (gr, gg, gb) into the glow ones when `glowR` is set.
struct LightSpan {
  const float* lut;
  int lutSize;
  float cx, invSx, wy2, invR2;
  float cr, cg, cb, gr, gg, gb;
};
void AddLightSpan(const LightSpan& l, int xa, int xb, float* accR, float* accG, float* accB, float* glowR,
                  float* glowG, float* glowB);

// Planar light to 0xRRGGBBFF pixels, each channel min(v, cap) clamped to 0..1 and rounded.
void PackLight(const float* r, const float* g, const float* b, float cap, int n, uint32_t* out);

}  // namespace bw::soft
