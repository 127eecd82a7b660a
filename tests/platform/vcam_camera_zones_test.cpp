// The game's camera logic on top of the virtual cameras: zones raise a camera's priority
// while the core is inside (real Box2D triggers), the delay script makes a newly live
// camera win ties, and the basic tracker moves by factor * dt toward its goal.
#include <gtest/gtest.h>

#include "camera/basic_camera_tracker.h"
#include "camera/vcam_delay_script.h"
#include "camera/vcam_zone.h"
#include "platform/base/log.h"
#include "platform/physics/physics2d.h"
#include "platform/render/vcam.h"

namespace bw {
namespace {

constexpr float kDt = 1.0f / 60.0f;

struct ZoneRig {
  Scene scene;
  VirtualCamera* cam = nullptr;
  GameObject* zone = scene.CreateObject("Zone");
  ZoneRig() {
    scene.tags = {"Core"};
    zone->transform().SetPosition({0, 0, 0});
    auto* box = zone->AddComponent<BoxCollider2D>();
    box->size = {4, 4};
    GameObject* camObj = scene.CreateObject("Zone Camera", &zone->transform());
    cam = camObj->AddComponent<VirtualCamera>();
    cam->priority = 5;
    zone->AddComponent<VCamZone>();
  }
  GameObject* Mover(const char* name, const char* tag, Vec2 at) {
    GameObject* o = scene.CreateObject(name);
    o->SetTag(tag);
    o->transform().SetPosition({at.x, at.y, 0});
    auto* rb = o->AddComponent<Rigidbody2D>();
    rb->bodyType = RigidbodyType2D::Kinematic;
    auto* c = o->AddComponent<CircleCollider2D>();
    c->radius = 0.25f;
    return o;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) scene.RunFrame(kDt);
  }
};

TEST(CameraZones, OnlyTaggedCollidersRaiseThePriorityEachTimeTheyEnter) {
  ZoneRig r;
  GameObject* core = r.Mover("Core", "Core", {10, 0});
  GameObject* core2 = r.Mover("Core 2", "Core", {-10, 0});
  GameObject* crate = r.Mover("Crate", "Untagged", {10, 5});
  r.Frames(3);
  EXPECT_TRUE(r.zone->GetComponent<BoxCollider2D>()->isTrigger);  // made a trigger at start
  EXPECT_EQ(r.cam->priority, 5);

  crate->transform().SetPosition({0, 1.5f, 0});
  r.Frames(3);
  EXPECT_EQ(r.cam->priority, 5);  // untagged: ignored

  core->transform().SetPosition({-1.5f, 0, 0});
  r.Frames(3);
  EXPECT_EQ(r.cam->priority, 15);
  core2->transform().SetPosition({1.5f, 0, 0});
  r.Frames(3);
  EXPECT_EQ(r.cam->priority, 25);  // two inside add twice

  core->transform().SetPosition({10, 0, 0});
  core2->transform().SetPosition({-10, 0, 0});
  r.Frames(3);
  EXPECT_EQ(r.cam->priority, 5);
}

TEST(CameraZones, AZoneWithoutItsReferencesSaysSo) {
  Scene scene;
  CapturingLogSink sink;
  GameObject* zone = scene.CreateObject("Lonely Zone");
  zone->AddComponent<VCamZone>();
  scene.RunFrame(kDt);
  EXPECT_TRUE(sink.Contains(LogLevel::Error, "VCamZone on Lonely Zone need more ref!"));
}

TEST(CameraDelay, ANewlyLiveCameraKeepsAStayBonusAndTheOldOneLosesIt) {
  Scene scene;
  GameObject* brainObj = scene.CreateObject("Main Camera");
  auto* brain = brainObj->AddComponent<CameraBrain>();
  auto* delay = brainObj->AddComponent<VCamDelayScript>();
  delay->stayPriority = 1;
  brain->cameraActivatedEvent.emplace_back(delay);
  auto* a = scene.CreateObject("A")->AddComponent<VirtualCamera>();
  auto* b = scene.CreateObject("B")->AddComponent<VirtualCamera>();
  a->priority = 10;
  b->priority = 5;
  scene.RunFrame(kDt);  // A live
  EXPECT_EQ(brain->liveCamera(), a);
  EXPECT_EQ(a->priority, 11);
  EXPECT_EQ(b->priority, 5);

  b->SetPriority(11);  // equal to A's raised priority: the most recent wins
  scene.RunFrame(kDt);
  EXPECT_EQ(brain->liveCamera(), b);
  EXPECT_EQ(a->priority, 10);  // back to base
  EXPECT_EQ(b->priority, 12);  // base + stay
  scene.RunFrame(kDt);
  EXPECT_EQ(brain->liveCamera(), b);

  // Null cameras are allowed on either side.
  delay->OnChange(nullptr, a);
  EXPECT_EQ(a->priority, 9);
  delay->OnChange(a, nullptr);
  EXPECT_EQ(a->priority, 10);
}

TEST(BasicCameraTracker, MovesByFactorTimesDtTowardTheGoal) {
  struct Case {
    float factor, dt;
    float expectX;  // from 0 toward a goal at 10
  };
  const Case cases[] = {
      {60, 1.0f / 60.0f, 10},   // factor * dt = 1: lands on the goal
      {120, 1.0f / 60.0f, 20},  // 2: overshoots by the whole gap
      {6, 1.0f / 60.0f, 1},     // 0.1 of the gap
  };
  for (const Case& c : cases) {
    Scene scene;
    GameObject* target = scene.CreateObject("Core");
    target->transform().SetPosition({10, 4, 0});
    GameObject* camObj = scene.CreateObject("Camera");
    auto* tr = camObj->AddComponent<BasicCameraTracker>();
    tr->m_Target.Reset(target);
    tr->m_InterpolationFactor = c.factor;
    tr->m_ZDistance = 10;
    camObj->transform().SetPosition({0, 4, -10});
    tr->Interpolate(c.dt);
    EXPECT_NEAR(camObj->transform().position().x, c.expectX, 1e-4) << c.factor;
    EXPECT_NEAR(camObj->transform().position().z, -10, 1e-4);
  }
  Scene scene;
  GameObject* camObj = scene.CreateObject("Camera");
  auto* tr = camObj->AddComponent<BasicCameraTracker>();
  camObj->transform().SetPosition({1, 2, 3});
  tr->Interpolate(1);  // no target: stays
  EXPECT_EQ(camObj->transform().position(), Vec3(1, 2, 3));
}

TEST(BasicCameraTracker, RunsInTheFixedStepOrAfterTheFrame) {
  for (bool fixed : {true, false}) {
    Scene scene;
    GameObject* target = scene.CreateObject("Core");
    target->transform().SetPosition({10, 0, 0});
    GameObject* camObj = scene.CreateObject("Camera");
    auto* tr = camObj->AddComponent<BasicCameraTracker>();
    tr->m_Target.Reset(target);
    tr->m_InterpolationFactor = 1;
    tr->m_UseFixedUpdate = fixed;
    scene.RunFrame(0.02f);  // exactly one fixed step of 0.02 s
    // Either way one step of factor 1 * 0.02 s closes 2% of the 10-unit gap.
    EXPECT_NEAR(camObj->transform().position().x, 0.2f, 1e-4) << fixed;
  }
}

}  // namespace
}  // namespace bw
