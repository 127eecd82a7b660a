// The orthographic camera: which camera is main, and screen/world conversions.
#include <gtest/gtest.h>

#include "platform/render/camera.h"
#include "platform/render/render.h"

namespace bw {
namespace {

// Places cameras in small scenes and checks the pixel-to-world scale, the visible rectangle and
// the choice of main camera. The conversion table runs each row both ways, so the two directions
// have to agree with the same numbers. Screen points have their origin at the bottom left with y
// upwards, and their z is the distance in front of the camera. Without a renderer the camera
// assumes 1280 x 720; once there is one, its size counts.
TEST(RenderCamera, ScreenWorldConversionTable) {
  struct Case {
    const char* what;
    int rendererW, rendererH;  // 0: headless, 1280 x 720
    Vec3 camPos;
    float ortho;
    Vec3 screen, world;
  };
  // Headless: 720 / (2 * 5) = 72 pixels per unit. Software 320 x 180 with size 3: 30.
  const Case cases[] = {
      {"centre", 0, 0, {10, -3, -10}, 5, {640, 360, 10}, {10, -3, 0}},
      {"bottom-left corner", 0, 0, {10, -3, -10}, 5, {0, 0, 10}, {10 - 640 / 72.0f, -8, 0}},
      {"top-right corner", 0, 0, {10, -3, -10}, 5, {1280, 720, 10}, {10 + 640 / 72.0f, 2, 0}},
      {"one unit up and right", 0, 0, {10, -3, -10}, 5, {712, 432, 4}, {11, -2, -6}},
      {"renderer size wins", 320, 180, {0, 0, -10}, 3, {190, 120, 10}, {1, 1, 0}},
      {"zoomed in", 320, 180, {2, 2, 0}, 1.5f, {160, 0, 0}, {2, 0.5f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene;
    if (c.rendererW) Renderer::CreateSoftware(scene, c.rendererW, c.rendererH);
    auto* o = scene.CreateObject("Cam");
    auto* cam = o->AddComponent<Camera>();
    cam->orthographicSize = c.ortho;
    o->transform().SetPosition(c.camPos);
    // Fourth row: (712 - 640) / 72 is 1 unit right of x = 10, and depth 4 from z = -10 gives z =
    // -6.
    Vec3 w = cam->ScreenToWorldPoint(c.screen);
    EXPECT_NEAR(w.x, c.world.x, 1e-4f);
    EXPECT_NEAR(w.y, c.world.y, 1e-4f);
    EXPECT_NEAR(w.z, c.world.z, 1e-4f);
    Vec3 s = cam->WorldToScreenPoint(c.world);
    EXPECT_NEAR(s.x, c.screen.x, 1e-2f);
    EXPECT_NEAR(s.y, c.screen.y, 1e-2f);
    EXPECT_NEAR(s.z, c.screen.z, 1e-4f);
  }
}

TEST(RenderCamera, WorldRectFollowsAspectAndSize) {
  Scene scene;
  auto* o = scene.CreateObject("Cam");
  auto* cam = o->AddComponent<Camera>();
  o->transform().SetPosition({1, 2, -10});
  Rect r = cam->WorldRect();  // headless 16:9, half height 5
  EXPECT_NEAR(r.h, 10, 1e-5f);
  EXPECT_NEAR(r.w, 10 * 16.0f / 9.0f, 1e-4f);
  EXPECT_NEAR(r.x + r.w / 2, 1, 1e-5f);
  EXPECT_NEAR(r.y, -3, 1e-5f);
  // The renderer arrives after the camera, so the next call must already use the square aspect: 10
  // high is then 10 wide.
  Renderer::CreateSoftware(scene, 200, 200);
  EXPECT_NEAR(cam->WorldRect().w, 10, 1e-4f);
}

TEST(RenderCamera, MainPrefersTheTaggedEnabledCamera) {
  Scene scene;
  EXPECT_EQ(Camera::main(scene), nullptr);
  auto* a = scene.CreateObject("A")->AddComponent<Camera>();
  auto* b = scene.CreateObject("B")->AddComponent<Camera>();
  EXPECT_EQ(Camera::main(scene), a);  // no tag: the first
  b->gameObject().SetTag("MainCamera");
  EXPECT_EQ(Camera::main(scene), b);
  // The tag does not help a disabled camera.
  b->SetEnabled(false);
  EXPECT_EQ(Camera::main(scene), a);
  a->gameObject().SetActive(false);
  EXPECT_EQ(Camera::main(scene), nullptr);
}

}  // namespace
}  // namespace bw
