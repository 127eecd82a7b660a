// Virtual cameras: the highest priority is live (ties to the most recent), the brain
// reports changes of the live camera, follows with damping, blends between cameras and
// adds the shake of impulses, which fades back to nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "platform/render/vcam.h"

namespace bw {
namespace {

// Steps a scene in frames of a sixtieth of a second and reads where the main camera ends up once
// the brain has chosen a virtual camera and applied its view. The tests change priorities, targets
// or limits between frames, so a change shows only after the next frame has run. The impulse tests
// take two routes: one goes through a listener on the live camera, the other asks the scene's
// camera system for the signal at a given time and place.
constexpr float kDt = 1.0f / 60.0f;

// The scene comes first because the members below are created from it in their initialisers. The
// listener keeps a pointer to this rig, so a rig must stay where it was built.
struct Rig {
  Scene scene;
  GameObject* camObj = scene.CreateObject("Main Camera");
  CameraBrain* brain = camObj->AddComponent<CameraBrain>();
  GameObject* target = scene.CreateObject("Core");
  std::vector<std::pair<VirtualCamera*, VirtualCamera*>> changes;

  Rig() {
    // With no blend a change of camera takes full effect in the frame it happens, so position
    // checks don't catch a view halfway between two cameras.
    brain->defaultBlend = 0;
    brain->AddLiveChangedListener([this](VirtualCamera* a, VirtualCamera* b) { changes.emplace_back(a, b); });
  }
  VirtualCamera* Cam(const char* name, int priority, Vec3 damping = {0, 0, 0}) {
    GameObject* o = scene.CreateObject(name);
    auto* c = o->AddComponent<VirtualCamera>();
    c->priority = priority;
    c->follow.Reset(&target->transform());
    c->damping = damping;
    return c;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) scene.RunFrame(kDt);
  }
  Vec3 CamPos() const { return camObj->transform().position(); }
};

TEST(VirtualCameras, HighestPriorityIsLiveAndChangesAreReported) {
  Rig r;
  VirtualCamera* a = r.Cam("A", 10);
  VirtualCamera* b = r.Cam("B", 5);
  r.Frames(1);
  EXPECT_EQ(r.brain->liveCamera(), a);
  EXPECT_TRUE(a->IsLive());
  ASSERT_EQ(r.changes.size(), 1u);
  // The new camera comes first and the old one second; the old one is null for the first camera to
  // go live.
  EXPECT_EQ(r.changes[0], std::make_pair(a, static_cast<VirtualCamera*>(nullptr)));

  b->SetPriority(11);
  r.Frames(1);
  EXPECT_EQ(r.brain->liveCamera(), b);
  ASSERT_EQ(r.changes.size(), 2u);
  EXPECT_EQ(r.changes[1], std::make_pair(b, a));

  // Equal priorities: the one raised most recently wins.
  a->SetPriority(11);
  r.Frames(1);
  EXPECT_EQ(r.brain->liveCamera(), a);

  a->gameObject().SetActive(false);
  r.Frames(1);
  EXPECT_EQ(r.brain->liveCamera(), b);
  EXPECT_EQ(r.changes.back(), std::make_pair(b, a));
  r.Frames(3);
  // The four are A from nothing, B over A, A over B, and B again once A's object is inactive.
  EXPECT_EQ(r.changes.size(), 4u);  // nothing changed, nothing reported
}

TEST(VirtualCameras, FollowWithDampingClosesMostOfTheGapInTheDampingTime) {
  Rig r;
  r.Cam("A", 10, {0.5f, 0.5f, 0});
  r.Frames(1);  // snaps onto the target when it first goes live
  EXPECT_NEAR(r.CamPos().x, 0, 1e-5);
  EXPECT_NEAR(r.CamPos().z, -10, 1e-5);

  r.target->transform().SetPosition({2, 1, 0});
  r.Frames(1);
  float x1 = r.CamPos().x;
  EXPECT_GT(x1, 0.0f);
  EXPECT_LT(x1, 0.5f);  // smooth, not a jump
  r.Frames(29);         // 0.5 s in all
  // One percent of the gap is left after the damping time of 0.5 s: x has covered 1.98 of 2 units
  // and y 0.99 of 1.
  EXPECT_NEAR(r.CamPos().x, 2.0f * 0.99f, 0.01f);
  EXPECT_NEAR(r.CamPos().y, 1.0f * 0.99f, 0.01f);
  EXPECT_NEAR(r.CamPos().z, -10, 1e-5);  // depth never damps away
  r.Frames(60);
  EXPECT_NEAR(r.CamPos().x, 2.0f, 1e-3);
}

TEST(VirtualCameras, RigidFollowAndTeleportSnap) {
  Rig r;
  VirtualCamera* a = r.Cam("A", 10, {0, 0, 0});
  r.Frames(1);
  r.target->transform().SetPosition({1, 0, 0});
  r.Frames(1);
  EXPECT_NEAR(r.CamPos().x, 1.0f, 1e-6);

  a->damping = {1, 1, 0};
  a->snapDistance = 6;
  // The jump from x = 1 to 40 is far beyond the snap distance of 6, so the camera lands in one
  // frame despite its damping of 1.
  r.target->transform().SetPosition({40, -3, 0});  // a respawn far away
  r.Frames(1);
  EXPECT_NEAR(r.CamPos().x, 40.0f, 1e-5);
  EXPECT_NEAR(r.CamPos().y, -3.0f, 1e-5);
}

TEST(VirtualCameras, BoundsAndDeadZoneLimitTheView) {
  Rig r;
  VirtualCamera* a = r.Cam("A", 10);
  a->useBounds = true;
  a->boundsMin = {-5, 0};
  a->boundsMax = {5, 2};
  a->deadZone = {0.5f, 0};
  // The target lies outside on both axes, so (9, -4) is brought in to (5, 0).
  r.target->transform().SetPosition({9, -4, 0});
  r.Frames(1);
  EXPECT_NEAR(r.CamPos().x, 5.0f, 1e-5);
  EXPECT_NEAR(r.CamPos().y, 0.0f, 1e-5);
  r.target->transform().SetPosition({0, 1, 0});
  a->useBounds = false;
  // The view still stands at x = 5. The snap puts it right on the target, where the dead zone
  // would otherwise let it stop half a unit short, and the next checks measure from x = 0.
  a->SnapToTarget();
  r.Frames(1);
  r.target->transform().SetPosition({0.3f, 1, 0});  // inside the dead zone
  r.Frames(1);
  EXPECT_NEAR(r.CamPos().x, 0.0f, 1e-5);
  r.target->transform().SetPosition({1.0f, 1, 0});  // beyond it: follows to its edge
  r.Frames(1);
  EXPECT_NEAR(r.CamPos().x, 0.5f, 1e-5);
}

TEST(VirtualCameras, BlendBetweenCamerasEasesFromTheOldView) {
  Rig r;
  r.brain->defaultBlend = 0.5f;
  VirtualCamera* a = r.Cam("A", 10);
  VirtualCamera* b = r.Cam("B", 1);
  // Without a target B keeps its own place, which gives the blend a fixed end at x = 10.
  b->follow.Reset();
  b->gameObject().transform().SetPosition({10, 0, -10});
  r.Frames(1);
  EXPECT_NEAR(r.CamPos().x, 0, 1e-5);
  b->SetPriority(20);
  // This is 0.25 s of a 0.5 s blend. The wide range around 5 leaves the shape of the easing open.
  r.Frames(15);  // half the blend
  EXPECT_GT(r.CamPos().x, 3.0f);
  EXPECT_LT(r.CamPos().x, 7.0f);
  EXPECT_TRUE(r.brain->isBlending());
  r.Frames(20);
  EXPECT_NEAR(r.CamPos().x, 10, 1e-4);
  EXPECT_FALSE(r.brain->isBlending());
  (void)a;
}

TEST(Impulses, ShakeKicksAlongTheVelocityThenFadesToNothing) {
  Rig r;
  VirtualCamera* a = r.Cam("A", 10);
  a->gameObject().AddComponent<ImpulseListener>();
  GameObject* shaker = r.scene.CreateObject("Game Manager");
  auto* src = shaker->AddComponent<ImpulseSource>();
  // The camera snaps onto its target when it goes live, so the resting place is read only after
  // that.
  r.Frames(2);
  Vec3 rest = r.CamPos();

  src->GenerateImpulse(Vec3{1, 0, 0} * 10.0f);
  float maxAlong = 0, maxAcross = 0;
  bool sawNegative = false;
  for (int i = 0; i < 20; ++i) {
    r.Frames(1);
    Vec3 d = r.CamPos() - rest;
    maxAlong = std::fmax(maxAlong, d.x);
    maxAcross = std::fmax(maxAcross, std::fabs(d.y) + std::fabs(d.z));
    sawNegative = sawNegative || d.x < -0.01f;
  }
  EXPECT_GT(maxAlong, 0.1f);  // a visible kick along +x
  EXPECT_TRUE(sawNegative);   // it rings back
  EXPECT_EQ(maxAcross, 0.0f);
  r.Frames(60);  // well past attack + sustain + decay
  // The comparison is exact: the shake must be laid over the view and not leave a remainder in the
  // camera's position.
  EXPECT_EQ(r.CamPos(), rest);
  EXPECT_EQ(VCamSystem::Of(r.scene).activeCount(r.scene.time().time), 0u);
}

TEST(Impulses, FarListenersFeelNothingAndStrengthScales) {
  Scene scene;
  GameObject* src = scene.CreateObject("Source");
  auto* s = src->AddComponent<ImpulseSource>();
  s->impactRadius = 10;
  // The long sustain keeps the impulse alive at the moment 0.1 s on, which is queried directly
  // without running a frame.
  s->sustainTime = 1;
  s->GenerateImpulse({0, 2, 0});
  auto& sys = VCamSystem::Of(scene);
  double t = scene.time().time + 0.1;
  Vec3 nearSig = sys.SignalAt({0, 0, 0}, t);
  Vec3 halfSig = sys.SignalAt({5, 0, 0}, t);
  Vec3 farSig = sys.SignalAt({20, 0, 0}, t);
  EXPECT_NE(nearSig.y, 0.0f);
  // Strength falls off linearly with distance: 5 units of a radius of 10 leave half.
  EXPECT_NEAR(halfSig.y, nearSig.y * 0.5f, 1e-5);
  EXPECT_EQ(farSig, Vec3{});
  s->GenerateImpulse({0, 4, 0});
  // Impulses add up. Both start at the same scene time, so they are in the same phase, and
  // strengths 2 + 4 make three times the first signal.
  EXPECT_NEAR(sys.SignalAt({0, 0, 0}, t).y, nearSig.y * 3.0f, 1e-4);
}

}  // namespace
}  // namespace bw
