// The follow camera's look-ahead, its hold on a target that outruns the damping, and the
// view kept inside a level's rectangle.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/camera.h"
#include "platform/render/vcam.h"

namespace bw {
namespace {

constexpr float kDt = 1.0f / 60.0f;

struct FollowRig {
  Scene scene;
  GameObject* camObj = scene.CreateObject("Main Camera");
  Camera* camera = camObj->AddComponent<Camera>();
  CameraBrain* brain = camObj->AddComponent<CameraBrain>();
  GameObject* target = scene.CreateObject("Core");
  VirtualCamera* cam = nullptr;

  FollowRig() {
    brain->defaultBlend = 0;
    camera->orthographicSize = 5;
    GameObject* o = scene.CreateObject("Follow");
    cam = o->AddComponent<VirtualCamera>();
    cam->follow.Reset(&target->transform());
    cam->followOffset = {0, 0, -10};
    cam->snapDistance = 0;
  }
  // Moves the target at `v` units per second for `n` frames.
  void Move(Vec2 v, int n) {
    for (int i = 0; i < n; ++i) {
      target->transform().SetPosition(target->transform().position() + Vec3(v.x, v.y, 0) * kDt);
      scene.RunFrame(kDt);
    }
  }
  Vec3 CamPos() const { return camObj->transform().position(); }
  Vec2 Half() const { return {camera->orthographicSize * camera->aspect(), camera->orthographicSize}; }
};

TEST(FollowCamera, LooksAheadInTheDirectionOfTravelUpToItsCap) {
  struct Case {
    Vec2 velocity;
    float expectX, expectY;
  };
  // 0.3 s of lead, capped at 2 units.
  const Case cases[] = {{{5, 0}, 1.5f, 0}, {{-5, 0}, -1.5f, 0}, {{20, 0}, 2.0f, 0}, {{0, -4}, 0, -1.2f}};
  for (const Case& c : cases) {
    FollowRig r;
    r.cam->damping = {0, 0, 0};
    r.cam->lookAhead = {0.3f, 0.3f};
    r.cam->maxLookAhead = 2;
    r.cam->lookAheadSmoothing = 0.2f;
    r.Move(c.velocity, 90);
    const Vec3 lead = r.CamPos() - r.target->transform().position();
    EXPECT_NEAR(lead.x, c.expectX, 0.05f) << c.velocity.x << "," << c.velocity.y;
    EXPECT_NEAR(lead.y, c.expectY, 0.05f) << c.velocity.x << "," << c.velocity.y;
  }
  // Standing still, the lead settles back to nothing.
  FollowRig r;
  r.cam->damping = {0, 0, 0};
  r.cam->lookAhead = {0.3f, 0};
  r.Move({6, 0}, 60);
  r.Move({0, 0}, 120);
  EXPECT_NEAR(r.CamPos().x, r.target->transform().position().x, 0.02f);
}

// A long fall outruns heavy damping, but never leaves the inner part of the view.
TEST(FollowCamera, AFastFallNeverLeavesTheView) {
  FollowRig r;
  r.cam->damping = {1.0f, 1.0f, 0};
  r.cam->keepInView = 0.7f;
  r.Move({0, 0}, 5);
  float worst = 0;
  for (int i = 0; i < 180; ++i) {
    r.Move({0, -70}, 1);
    worst = std::max(worst, std::fabs(r.target->transform().position().y - r.CamPos().y));
  }
  EXPECT_LE(worst, 0.7f * r.Half().y + 1e-3f);
  // Without the hold the same fall runs off the screen: the damping alone lags that far.
  FollowRig loose;
  loose.cam->damping = {1.0f, 1.0f, 0};
  loose.Move({0, 0}, 5);
  loose.Move({0, -70}, 180);
  EXPECT_GT(std::fabs(loose.target->transform().position().y - loose.CamPos().y), loose.Half().y);
}

TEST(FollowCamera, TheViewStaysInsideItsRectangleAndCentresANarrowOne) {
  FollowRig r;
  r.cam->damping = {0, 0, 0};
  r.cam->useViewBounds = true;
  r.cam->viewBoundsMin = {0, 0};
  r.cam->viewBoundsMax = {60, 30};
  const Vec2 h = r.Half();
  r.target->transform().SetPosition({1, 1, 0});  // the level's bottom-left corner
  r.Move({0, 0}, 2);
  EXPECT_NEAR(r.CamPos().x, h.x, 1e-3f);
  EXPECT_NEAR(r.CamPos().y, h.y, 1e-3f);
  r.target->transform().SetPosition({30, 15, 0});  // the middle: free
  r.Move({0, 0}, 2);
  EXPECT_NEAR(r.CamPos().x, 30, 1e-3f);
  EXPECT_NEAR(r.CamPos().y, 15, 1e-3f);
  r.cam->viewBoundsMax = {6, 30};  // narrower than the view: centred on it
  r.Move({0, 0}, 2);
  EXPECT_NEAR(r.CamPos().x, 3, 1e-3f);
}

}  // namespace
}  // namespace bw
