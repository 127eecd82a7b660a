// The shared conventions of the game's math: normalising tiny vectors, clamped lerp,
// rounding halves to even, rotation direction about +Y and Euler angles in [0, 360).
#include <gtest/gtest.h>

#include "platform/base/math.h"

namespace bw {
namespace {

// Each vector is a unit vector scaled to a known length, which probes the cutoff from both sides.
// The cutoff is inclusive: 0.00001 itself gives zero, while 0.0000102 must already come out at
// length 1.
TEST(Math, NormalisingAVectorAtOrBelowTheThresholdGivesZero) {
  struct Case {
    float len;
    bool zero;
  } cases[] = {{0.0f, true}, {0.000005f, true}, {0.00001f, true}, {0.0000102f, false}, {0.001f, false}, {5.0f, false}};
  for (auto c : cases) {
    // {3, 0, 4} has length 5, so its unit form is (0.6, 0, 0.8); this is where the 0.6 expected
    // for x below comes from.
    Vec3 v3 = Vec3{3, 0, 4}.Normalized() * c.len;
    Vec2 v2 = Vec2{0.6f, -0.8f} * c.len;
    SCOPED_TRACE(c.len);
    if (c.zero) {
      EXPECT_EQ(v3.Normalized(), Vec3::Zero());
      EXPECT_EQ(v2.Normalized(), Vec2::Zero());
    } else {
      EXPECT_NEAR(v3.Normalized().Magnitude(), 1.0f, 1e-5f);
      EXPECT_NEAR(v2.Normalized().Magnitude(), 1.0f, 1e-5f);
      EXPECT_NEAR(v3.Normalized().x, 0.6f, 1e-4f);
    }
  }
}

TEST(Math, LerpClampsItsFactor) {
  EXPECT_FLOAT_EQ(mathf::Lerp(2, 4, 0.5f), 3);
  EXPECT_FLOAT_EQ(mathf::Lerp(2, 4, -1), 2);
  EXPECT_FLOAT_EQ(mathf::Lerp(2, 4, 7), 4);
  EXPECT_EQ(Vec3::Lerp({0, 0, 0}, {2, 4, 6}, 1.5f), (Vec3{2, 4, 6}));
  EXPECT_EQ(Vec2::Lerp({1, 1}, {3, 3}, -0.5f), (Vec2{1, 1}));
  Color c = Color::Lerp(Color::Black(), Color::White(), 2);
  EXPECT_FLOAT_EQ(c.r, 1);
  // 2 + (4 - 2) * 2 = 6, where the clamped form stops at 4.
  EXPECT_FLOAT_EQ(mathf::LerpUnclamped(2, 4, 2), 6);  // the unclamped form exists for the few who need it
}

TEST(Math, RoundingHalvesGoToEven) {
  struct Case {
    float in;
    int out;
  } cases[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {3.5f, 4}, {-0.5f, 0}, {-1.5f, -2}, {-2.5f, -2}, {2.4f, 2}, {2.6f, 3}};
  for (auto c : cases) {
    EXPECT_EQ(mathf::RoundToInt(c.in), c.out) << c.in;
    // For -0.5 a result of negative zero also passes, because -0.0f compares equal to 0.0f.
    EXPECT_EQ(mathf::Round(c.in), static_cast<float>(c.out)) << c.in;
  }
}

// Casting NaN or an out-of-range float to int is undefined behaviour in C++, so these functions
// must settle the result themselves: 0 for NaN, the nearest int limit for the rest.
TEST(Math, ConversionsToIntSaturateInsteadOfOverflowing) {
  EXPECT_EQ(mathf::RoundToInt(NAN), 0);
  EXPECT_EQ(mathf::FloorToInt(1e20f), 2147483647);
  EXPECT_EQ(mathf::CeilToInt(-1e20f), -2147483647 - 1);
  EXPECT_EQ(mathf::RoundToInt(INFINITY), 2147483647);
  EXPECT_EQ(mathf::FloorToInt(-2.5f), -3);
  EXPECT_EQ(mathf::CeilToInt(2.1f), 3);
  // The largest float below 2^31; floats there lie 128 apart. It fits an int, so it must convert
  // exactly and not be pulled to the limit.
  EXPECT_EQ(mathf::FloorToInt(2147483520.0f), 2147483520);
}

TEST(Math, PositiveRotationAboutUpTurnsForwardTowardRight) {
  Vec3 v = Quat::AngleAxis(90, Vec3::Up()) * Vec3::Forward();
  EXPECT_NEAR(v.x, 1, 1e-6f);
  EXPECT_NEAR(v.y, 0, 1e-6f);
  EXPECT_NEAR(v.z, 0, 1e-6f);
  Vec3 e = Quat::Euler(0, 30, 0) * Vec3::Forward();
  EXPECT_GT(e.x, 0.49f);
  EXPECT_NEAR(e.z, std::cos(30 * kDeg2Rad), 1e-5f);
  // About +Z (the 2D plane): +X turns toward +Y.
  Vec3 z = Quat::Euler(0, 0, 90) * Vec3::Right();
  EXPECT_NEAR(z.y, 1, 1e-6f);
}

TEST(Math, EulerAnglesReadBackInZeroTo360) {
  struct Case {
    Vec3 in, out;
  } cases[] = {{{0, -90, 0}, {0, 270, 0}}, {{0, 0, -30}, {0, 0, 330}}, {{-10, 0, 0}, {350, 0, 0}},
               {{0, 450, 0}, {0, 90, 0}},  {{0, 0, 360}, {0, 0, 0}},   {{20, 40, 60}, {20, 40, 60}}};
  for (auto& c : cases) {
    Vec3 e = Quat::Euler(c.in).EulerAngles();
    SCOPED_TRACE(testing::Message() << c.in.x << "," << c.in.y << "," << c.in.z);
    for (float a : {e.x, e.y, e.z}) {
      EXPECT_GE(a, 0.0f);
      EXPECT_LT(a, 360.0f);
    }
    // Compares around the circle, so 359.999 matches an expected 0. That would also let 360
    // through, which is why the range checks above are separate.
    auto close = [](float a, float b) { return std::fabs(mathf::DeltaAngle(a, b)) < 0.01f; };
    EXPECT_TRUE(close(e.x, c.out.x)) << e.x;
    EXPECT_TRUE(close(e.y, c.out.y)) << e.y;
    EXPECT_TRUE(close(e.z, c.out.z)) << e.z;
  }
  // A tiny negative angle must not read back as 360.
  Vec3 tiny = Quat::Euler(0, 0, -0.00001f).EulerAngles();
  // Floats just below 360 are about 0.00003 apart, so -0.00001 + 360 rounds to exactly 360.
  // Wrapping by addition alone would break the half-open range.
  EXPECT_LT(tiny.z, 360.0f);
}

TEST(Math, HexColoursParseAndRejectMalformedText) {
  Color c;
  EXPECT_TRUE(Color::FromHex("#ff8000", c));
  // The middle pair is 0x80 = 128.
  EXPECT_FLOAT_EQ(c.g, 128.0f / 255.0f);
  EXPECT_TRUE(Color::FromHex("#00000080", c));
  EXPECT_NEAR(c.a, 0.5f, 0.01f);
  for (const char* bad : {"ff8000", "#ff80", "#gg0000", "", "#ff8000ff00"}) EXPECT_FALSE(Color::FromHex(bad, c)) << bad;
  EXPECT_FALSE(Color::FromHex(nullptr, c));
}

}  // namespace
}  // namespace bw
