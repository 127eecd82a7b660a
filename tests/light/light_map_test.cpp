// The light map: soft radial pools, shadows from the 2D colliders on a light's mask,
// global light, and the unlit case.
#include <gtest/gtest.h>

#include "light_test_util.h"

using namespace bw;
using namespace bw::test;

namespace {
// A 40 x 20 world view at 4 pixels per unit.
const Rect kView{-20, -10, 40, 20};
constexpr int kW = 160, kH = 80;

Vec2 Px(Vec2 world) { return {(world.x - kView.x) * kW / kView.w, (kView.y + kView.h - world.y) * kH / kView.h}; }
float Lum(const LightMapImage& img, Vec2 world) {
  Vec2 p = Px(world);
  Color c = img.ColorAt(static_cast<int>(p.x), static_cast<int>(p.y));
  return (c.r + c.g + c.b) / 3.0f;
}

struct AmbientGuard {
  LightMapSettings saved;
  Scene& s;
  explicit AmbientGuard(Scene& sc) : saved(LightMap2D::SettingsOf(sc)), s(sc) {}
  ~AmbientGuard() { LightMap2D::SettingsOf(s) = saved; }
};
}  // namespace

TEST(LightMap, SceneWithoutLightIsLeftUnlit) {
  Scene s;
  LightMapImage img;
  EXPECT_FALSE(LightMap2D::Render(s, kView, kW, kH, img));
  Build b(s);
  Light2D* l = PointLight(b, "Off", {0, 0}, 0, 1, LayerMask::All());  // range 0: lighting switched off
  b.Done();
  EXPECT_FALSE(LightMap2D::Render(s, kView, kW, kH, img));
  l->range = 5;
  EXPECT_TRUE(LightMap2D::Render(s, kView, kW, kH, img));
  l->SetEnabled(false);
  EXPECT_FALSE(LightMap2D::Render(s, kView, kW, kH, img));
}

TEST(LightMap, PointLightFallsOffSoftlyAndTakesItsColour) {
  Scene s;
  AmbientGuard g(s);
  LightMap2D::SettingsOf(s).ambient = {0.05f, 0.05f, 0.05f, 1};
  Build b(s);
  PointLight(b, "Warm", {0, 0}, 8, 1, LayerMask(), Color{1, 0.5f, 0.25f, 1});
  b.Done();
  LightMapImage img;
  ASSERT_TRUE(LightMap2D::Render(s, kView, kW, kH, img));
  ASSERT_EQ(img.width, kW);
  ASSERT_EQ(img.height, kH);
  Color centre = img.ColorAt(static_cast<int>(Px({0, 0}).x), static_cast<int>(Px({0, 0}).y));
  EXPECT_GT(centre.r, 0.9f);
  EXPECT_NEAR(centre.g / centre.r, 0.55f, 0.1f);  // colour kept (plus the ambient)
  // Monotonic fall-off, then only ambient past the range.
  float l1 = Lum(img, {1, 0}), l3 = Lum(img, {3, 0}), l6 = Lum(img, {6, 0}), l10 = Lum(img, {10, 0});
  EXPECT_GT(l1, l3);
  EXPECT_GT(l3, l6);
  EXPECT_GT(l6, l10);
  EXPECT_NEAR(l10, 0.05f, 0.01f);
  // Round: the same at equal distance in any direction.
  EXPECT_NEAR(Lum(img, {0, 3}), l3, 0.03f);
  EXPECT_NEAR(Lum(img, {-3, 0}), l3, 0.03f);
}

TEST(LightMap, WallsOnTheMaskCastShadowsOthersDoNot) {
  Scene s;
  AddWallLayer(s);
  Build b(s);
  Wall(b, "Wall", {4, 0}, {1, 6});
  Wall(b, "Pillar", {0, 4}, {1, 1}, 0);  // Default layer: not on the light's mask
  Light2D* l = PointLight(b, "Light", {0, 0}, 12, 1, LayerMask(s.LayerMask({"PlayerWall"})));
  b.Done();
  LightMapImage img;
  ASSERT_TRUE(LightMap2D::Render(s, kView, kW, kH, img));
  // Behind the wall is dark; the same distance above is lit; the pillar casts nothing.
  EXPECT_LT(Lum(img, {6, 0}), 0.02f);
  EXPECT_GT(Lum(img, {0, 6}), 0.1f);
  EXPECT_NEAR(Lum(img, {0, 6}), Lum(img, {0, -6}), 0.05f);
  // The shadow widens behind the wall, as from a point.
  EXPECT_LT(Lum(img, {8, 5}), 0.02f);
  EXPECT_GT(Lum(img, {4, 5}), 0.1f);
  // The lit face of the wall shows a rim of light.
  EXPECT_GT(Lum(img, {3.55f, 0}), 0.1f);
  // Without shadows (empty mask) the wall no longer blocks.
  l->shadowMask = LayerMask();
  ASSERT_TRUE(LightMap2D::Render(s, kView, kW, kH, img));
  EXPECT_GT(Lum(img, {6, 0}), 0.1f);
}

TEST(LightMap, VisibilityPolygonStopsAtTheNearestWall) {
  Scene s;
  AddWallLayer(s);
  Build b(s);
  Wall(b, "Near", {3, 0}, {1, 2});
  Wall(b, "Far", {6, 0}, {1, 8});
  Light2D* l = PointLight(b, "Light", {0, 0}, 10, 1, LayerMask(s.LayerMask({"PlayerWall"})));
  l->shadowRimDepth = 0;
  b.Done();
  std::vector<Vec2> poly;
  LightMap2D::VisibilityPolygon(s, *l, poly);
  ASSERT_GT(poly.size(), 8u);
  // Along +X the nearest face is x = 2.5; straight up nothing blocks within the range.
  float alongX = 1e9f, up = 0;
  for (Vec2 p : poly) {
    if (std::fabs(p.y) < 0.05f && p.x > 0) alongX = std::min(alongX, p.x);
    if (std::fabs(p.x) < 0.3f && p.y > 0) up = std::max(up, p.y);
  }
  EXPECT_NEAR(alongX, 2.5f, 0.02f);
  EXPECT_GT(up, 9.9f);
  // Moving the near wall away by code uncovers the far one.
  s.Find("Near")->transform().SetPosition({3, 20, 0});
  LightMap2D::VisibilityPolygon(s, *l, poly);
  alongX = 1e9f;
  for (Vec2 p : poly)
    if (std::fabs(p.y) < 0.05f && p.x > 0) alongX = std::min(alongX, p.x);
  EXPECT_NEAR(alongX, 5.5f, 0.02f);
}

TEST(LightMap, GlobalLightAndIntensityScaleEverything) {
  Scene s;
  AmbientGuard g(s);
  LightMap2D::SettingsOf(s).ambient = Color{0, 0, 0, 1};
  Build b(s);
  auto* global = b.Obj("Global")->AddComponent<Light2D>();
  global->lightType = LightType2D::Global;
  global->intensity = 0.25f;
  global->color = Color{0.5f, 1, 1, 1};
  Light2D* spot = PointLight(b, "Spot", {0, 0}, 6, 1, LayerMask());
  b.Done();
  LightMapImage img;
  ASSERT_TRUE(LightMap2D::Render(s, kView, kW, kH, img));
  Color far = img.ColorAt(2, 2);
  EXPECT_NEAR(far.r, 0.125f, 0.01f);
  EXPECT_NEAR(far.g, 0.25f, 0.01f);
  float before = Lum(img, {2, 0});
  spot->intensity = 0.5f;
  ASSERT_TRUE(LightMap2D::Render(s, kView, kW, kH, img));
  float after = Lum(img, {2, 0});
  EXPECT_LT(after, before);
  EXPECT_GT(after, 0.25f * 0.8f);
  // The final level's dimming: a smaller range leaves a formerly lit point dark.
  spot->intensity = 1;
  spot->range = 6 * 0.3f;
  ASSERT_TRUE(LightMap2D::Render(s, kView, kW, kH, img));
  EXPECT_NEAR(Lum(img, {3, 0}), (0.125f + 0.25f + 0.25f) / 3.0f, 0.01f);
}

TEST(LightMap, GlowComesOnlyFromGlowingLightsAndRespectsShadows) {
  Scene s;
  AddWallLayer(s);
  Build b(s);
  Wall(b, "Wall", {4, 0}, {1, 6});
  Light2D* big = PointLight(b, "Scene light", {-10, 0}, 30, 0.5f, LayerMask());
  Light2D* heart = PointLight(b, "Heart", {0, 0}, 10, 1, LayerMask(s.LayerMask({"PlayerWall"})));
  b.Done();
  std::vector<uint32_t> px(kW * kH), glow(kW * kH, 0xDEADBEEFu);
  auto glowAt = [&](Vec2 w) {
    Vec2 p = Px(w);
    uint32_t g = glow[static_cast<size_t>(p.y) * kW + static_cast<size_t>(p.x)];
    return ((g >> 24) & 255) / 255.0f;
  };
  ASSERT_TRUE(LightMap2D::Render(s, kView, kW, kH, px.data(), kW, glow.data()));
  EXPECT_EQ(glowAt({0, 0}), 0);  // no light glows yet: the buffer is cleared
  heart->glow = 0.5f;
  ASSERT_TRUE(LightMap2D::Render(s, kView, kW, kH, px.data(), kW, glow.data()));
  EXPECT_NEAR(glowAt({0, 0}), 0.5f, 0.05f);
  EXPECT_EQ(glowAt({6, 0}), 0);    // behind the wall
  EXPECT_EQ(glowAt({-12, 0}), 0);  // only the big light reaches here, and it does not glow
  big->glow = 0;
}
