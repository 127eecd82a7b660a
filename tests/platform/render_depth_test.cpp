// Level boxes turned in depth (a level face swinging round a corner) and the camera's depth
// window, drawn by the software renderer at 320x180.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/camera.h"
#include "platform/render/render.h"
#include "platform/render/render_components.h"

namespace bw {
namespace {

constexpr int kW = 320, kH = 180;  // ortho size 5 -> 18 pixels per unit
const Color kBg{0.10f, 0.20f, 0.30f, 1};

int SX(float wx) { return static_cast<int>(160 + wx * 18); }
int SY(float wy) { return static_cast<int>(90 - wy * 18); }
bool IsBackground(Renderer& r, int x, int y) {
  const Color c = r.ReadPixel(x, y);
  return std::fabs(c.r - kBg.r) < 0.02f && std::fabs(c.g - kBg.g) < 0.02f && std::fabs(c.b - kBg.b) < 0.02f;
}

struct RenderDepth : ::testing::Test {
  void SetUp() override {
    cam = scene.CreateObject("Main Camera");
    cam->SetTag("MainCamera");
    camera = cam->AddComponent<Camera>();
    camera->backgroundColor = kBg;
    cam->transform().SetPosition({0, 0, -10});
    renderer = &Renderer::CreateSoftware(scene, kW, kH);
  }
  MeshRenderer* Box(Vec3 pos, Vec3 size, float turnY, Color c = {0.8f, 0.3f, 0.1f, 1}) {
    GameObject* o = scene.CreateObject("Box");
    o->transform().SetPosition(pos);
    o->transform().SetRotation(Quat::AngleAxis(turnY, Vec3::Up()));
    auto* m = o->AddComponent<MeshRenderer>();
    m->size = size;
    m->color = c;
    m->highlight = 0;
    m->shade = 0;
    return m;
  }
  Scene scene;
  GameObject* cam = nullptr;
  Camera* camera = nullptr;
  Renderer* renderer = nullptr;
};

TEST_F(RenderDepth, ABoxTurnedAboutUpShowsItsFrontAndOneSideShadedApart) {
  struct Case {
    float turn;
    size_t faces;
    bool turned;
  } cases[] = {{0, 0, false}, {90, 1, true}, {30, 2, true}, {-30, 2, true}, {180, 0, false}};  // half a turn only mirrors it in the plane
  for (const Case& c : cases) {
    MeshRenderer* m = Box({0, 0, 0}, {4, 2, 2}, c.turn);
    EXPECT_EQ(m->TurnedInDepth(), c.turned) << c.turn;
    if (c.turned) {
      const auto faces = m->VisibleFaces();
      EXPECT_EQ(faces.size(), c.faces) << c.turn;
      for (const auto& f : faces) EXPECT_LT(f.normal.z, 0) << "only faces towards the viewer, turn " << c.turn;
    }
    scene.DestroyImmediate(&m->gameObject());
  }
  // Turned by 30 degrees: the long front face spans x from -2.23 to 1.23 and the short side
  // from 1.23 to 2.23; the front, facing the viewer more, is the brighter.
  MeshRenderer* m = Box({0, 0, 0}, {4, 2, 2}, 30);
  renderer->RenderFrame();
  const Color front = renderer->ReadPixel(SX(0.8f), SY(0));
  const Color side = renderer->ReadPixel(SX(1.8f), SY(0));
  EXPECT_FALSE(IsBackground(*renderer, SX(0.8f), SY(0)));
  EXPECT_FALSE(IsBackground(*renderer, SX(1.8f), SY(0)));
  EXPECT_GT(front.r, side.r + 0.1f) << "the face towards the viewer is lit, the side swings into shade";
  EXPECT_TRUE(IsBackground(*renderer, SX(2.6f), SY(0))) << "nothing beyond the turned box's silhouette";
  float zNear, zFar;
  m->DepthRange(zNear, zFar);
  EXPECT_NEAR(zNear, -(2 * 0.5f + 1 * std::sqrt(3.0f) / 2), 1e-4f);
  EXPECT_NEAR(zFar, 2 * 0.5f + 1 * std::sqrt(3.0f) / 2, 1e-4f);
}

TEST_F(RenderDepth, TheCameraDrawsOnlyBetweenItsNearAndFarPlanes) {
  camera->farClipPlane = 12;  // the window is z in [-9.7, 2]
  Box({-3, 0, 0}, {1, 1, 1}, 0);                                  // on the plane: drawn
  Box({0, 0, -15}, {1, 1, 1}, 0);                                 // behind the camera
  Box({3, 0, 20}, {1, 1, 1}, 0);                                  // far behind the plane
  MeshRenderer* deep = Box({0, 3, -10}, {1, 1, 20}, 0);           // a box along the depth, crossing the near plane
  // A long box turned 60 degrees in depth: its near half reaches behind the camera.
  MeshRenderer* turned = Box({-3, -3, -10}, {20, 1, 1}, 60);
  renderer->RenderFrame();
  EXPECT_FALSE(IsBackground(*renderer, SX(-3), SY(0)));
  EXPECT_TRUE(IsBackground(*renderer, SX(0), SY(0))) << "behind the camera";
  EXPECT_TRUE(IsBackground(*renderer, SX(3), SY(0))) << "beyond the far plane";
  EXPECT_FALSE(IsBackground(*renderer, SX(0), SY(3))) << "the part inside the window is drawn";
  // Its far half (local x -5: world x -5.9, z -5.9) is drawn, its near half (local x 5:
  // world x -0.9, z -14.6) is cut away at the near plane.
  EXPECT_FALSE(IsBackground(*renderer, SX(-5.9f), SY(-3)));
  EXPECT_TRUE(IsBackground(*renderer, SX(-0.9f), SY(-3)));
  float zNear, zFar;
  turned->DepthRange(zNear, zFar);
  EXPECT_LT(zNear, -18);
  EXPECT_GT(zFar, -2);
  (void)deep;
}

}  // namespace
}  // namespace bw
