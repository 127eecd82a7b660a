// Gradients: colour and alpha keys are read independently, each clamped to its first and
// last key, blended across a span or (fixed mode) holding the key that ends the span.
#include <gtest/gtest.h>

#include "platform/base/curves.h"

namespace bw {
namespace {

TEST(Gradient, ColourAndAlphaKeysBlendClampAndHoldInFixedMode) {
  Gradient g;
  // Keys out of order on purpose: they are read sorted by time.
  g.colorKeys = {{Color{0, 0, 1, 1}, 1.0f}, {Color{1, 0, 0, 1}, 0.25f}};
  g.alphaKeys = {{0.2f, 0.0f}, {1.0f, 0.5f}};
  struct Case {
    float t;
    bool fixed;
    Color expect;
  };
  const Case cases[] = {
      {-1, false, {1, 0, 0, 0.2f}},      // before every key (t clamps to 0)
      {0.25f, false, {1, 0, 0, 0.6f}},   // on the first colour key, half way in alpha
      {0.625f, false, {0.5f, 0, 0.5f, 1}},
      {2, false, {0, 0, 1, 1}},          // after every key
      {0.3f, true, {0, 0, 1, 1}},        // fixed: the key that ends each span
      {0.2f, true, {1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    g.fixedMode = c.fixed;
    Color got = g.Evaluate(c.t);
    EXPECT_NEAR(got.r, c.expect.r, 1e-5f) << c.t << (c.fixed ? " fixed" : "");
    EXPECT_NEAR(got.g, c.expect.g, 1e-5f) << c.t;
    EXPECT_NEAR(got.b, c.expect.b, 1e-5f) << c.t;
    EXPECT_NEAR(got.a, c.expect.a, 1e-5f) << c.t << (c.fixed ? " fixed" : "");
  }
  // Without keys: opaque white.
  Gradient none;
  Color w = none.Evaluate(0.5f);
  EXPECT_EQ(w.r + w.g + w.b + w.a, 4.0f);
}

}  // namespace
}  // namespace bw
