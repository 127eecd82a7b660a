// Moving scenery on the real physics world: curve movers, balancers, rotators, the path
// mover's timing, the per-frame followers, and a character carried by each.
#include <gtest/gtest.h>

#include <cmath>

#include "game_flow/in_scene_level_switcher.h"
#include "level_objects/movers/followers.h"
#include "level_objects/movers/movers.h"
#include "platform/physics/physics2d.h"
#include "platform/physics/physics3d.h"
#include "support/character_rig.h"

namespace bw {
namespace {

constexpr float kEps = 1e-4f;

void ExpectNear(Vec3 a, Vec3 b, const char* what, float eps = kEps) {
  EXPECT_NEAR(a.x, b.x, eps) << what;
  EXPECT_NEAR(a.y, b.y, eps) << what;
  EXPECT_NEAR(a.z, b.z, eps) << what;
}

float AngleZ(const Transform& t) {
  const Vec3 r = t.right();
  return std::atan2(r.y, r.x) * kRad2Deg;
}

struct Movers : ::testing::Test {
  Scene scene;
  template <class T>
  T* Make(Vec3 pos, float angleZ = 0) {
    scene.BeginDeferredAwake();
    GameObject* o = scene.CreateObject("Moving");
    o->transform().SetPosition(pos);
    o->transform().SetRotation(Quat::Euler(0, 0, angleZ));
    T* c = o->AddComponent<T>();
    scene.EndDeferredAwake({o});
    return c;
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) scene.RunFixedStep();
  }
};

TEST_F(Movers, MoverMapsCurveValueHalfToItsStartAndTheEndsToMaxDistance) {
  struct Case {
    float time;
    bool aligned;
    Vec3 expected;
  } cases[] = {
      {0.5f, false, {2, 1, 0}},   // rest place
      {0.0f, false, {-1, 1, 0}},  // max distance before
      {1.0f, false, {5, 1, 0}},   // and after
      {1.0f, true, {2, 4, 0}},    // direction turned by the object's 90 degrees
  };
  for (const Case& c : cases) {
    Mover* m = Make<Mover>({2, 1, 0}, c.aligned ? 90.0f : 0.0f);
    m->m_MaxDistance = 3;
    m->m_Direction = {2, 0, 0};  // normalised before use
    m->m_MoveAlignedToRotation = c.aligned;
    m->m_MovementSpeed = 0;  // the curve time stays where the case put it
    m->m_Time = c.time;
    Steps(1);
    ExpectNear(m->transform().position(), c.expected, "mover");
    scene.DestroyImmediate(&m->gameObject());
  }
}

TEST_F(Movers, BalancerAndRotatorTurnAboutTheDepthAxis) {
  Balancer* b = Make<Balancer>({0, 0, 0}, 30);
  b->m_MaxAngle = 20;
  b->m_MovementSpeed = 0;
  b->m_Time = 0;  // curve value 0: -max, replacing the 30 degrees it had
  Steps(1);
  EXPECT_NEAR(AngleZ(b->transform()), -20, 1e-3f);
  b->m_Time = 0.75f;
  Steps(1);
  EXPECT_NEAR(AngleZ(b->transform()), 10, 1e-3f);

  Rotator* r = Make<Rotator>({0, 0, 0}, 10);
  r->m_MovementSpeed = 45;
  Steps(50);  // one second of fixed steps
  EXPECT_NEAR(AngleZ(r->transform()), 55, 1e-2f);
}

TEST_F(Movers, LevelStartVariantsReturnToTheirStart) {
  RunnerDemoMover* m = Make<RunnerDemoMover>({1, 0, 0});
  m->m_StartTime = 0.25f;
  m->m_MovementSpeed = 1;
  m->m_MaxDistance = 2;
  m->SetEnabled(false);
  m->SetEnabled(true);  // enabling takes the start time
  EXPECT_FLOAT_EQ(m->m_Time, 0.25f);
  RunnerDemoRotator* r = Make<RunnerDemoRotator>({0, 0, 0}, 15);
  r->m_MovementSpeed = 90;
  RunnerDemoBalancer* b = Make<RunnerDemoBalancer>({0, 0, 0});
  b->m_StartTime = 0.5f;
  b->m_MovementSpeed = 1;
  b->SetEnabled(false);
  b->SetEnabled(true);
  Steps(20);
  EXPECT_GT(m->m_Time, 0.6f);
  EXPECT_GT(b->m_Time, 0.8f);
  EXPECT_GT(std::fabs(AngleZ(r->transform()) - 15), 10);
  InSceneLevelSwitcher::OnLevelStart.Raise();
  EXPECT_FLOAT_EQ(m->m_Time, 0.25f);
  EXPECT_FLOAT_EQ(b->m_Time, 0.5f);
  EXPECT_NEAR(AngleZ(r->transform()), 15, 1e-3f);
  Steps(1);
  // The start position is not taken again: curve value 0.27 about the enable-time place.
  EXPECT_NEAR(m->transform().position().x, 1 + (0.27f * 4 - 2), 1e-3f);
  // A disabled variant no longer listens.
  m->SetEnabled(false);
  m->m_Time = 3;
  InSceneLevelSwitcher::OnLevelStart.Raise();
  EXPECT_FLOAT_EQ(m->m_Time, 3);
}

// A level start switches the level off and on: the variants must come back to the place
// and turn they first had, not to wherever they were when switched off.
TEST_F(Movers, ALevelSwitchedOffAndOnKeepsTheVariantsFirstStartPlaceAndTurn) {
  RunnerDemoMover* m = Make<RunnerDemoMover>({1, 0, 0});
  m->m_MaxDistance = 2;
  RunnerDemoRotator* r = Make<RunnerDemoRotator>({0, 0, 0}, 15);
  r->m_MovementSpeed = 90;
  Steps(45);
  ASSERT_GT(std::fabs(m->transform().position().x - 1), 0.5f);
  ASSERT_GT(std::fabs(AngleZ(r->transform()) - 15), 10);
  for (Component* c : {static_cast<Component*>(m), static_cast<Component*>(r)}) c->gameObject().SetActive(false);
  for (Component* c : {static_cast<Component*>(m), static_cast<Component*>(r)}) c->gameObject().SetActive(true);
  InSceneLevelSwitcher::OnLevelStart.Raise();
  EXPECT_NEAR(AngleZ(r->transform()), 15, 1e-3f);
  m->m_MovementSpeed = 0;
  m->m_Time = 0.5f;  // curve value 0.5: the rest place
  Steps(1);
  ExpectNear(m->transform().position(), {1, 0, 0}, "rest place after a restart");
}

TEST_F(Movers, PathMoverStartFactorOnANodeBoundaryStartsThatNodesSegment) {
  RunnerDemoPathMover* p = Make<RunnerDemoPathMover>({0, 0, 0});
  p->m_Nodes = {{{0, 0, 0}, 1}, {{1, 0, 0}, 1}, {{1, 2, 0}, 2}};
  p->m_StartFactor = 0.5f;  // 2 of 4 seconds: exactly the end of node 1's segment
  Steps(1);                 // takes its start, moves from the next step
  EXPECT_EQ(p->m_CurrentNode, 2);
  ExpectNear(p->transform().position(), {0, 0, 0}, "nothing moves while starting");
  Steps(50);  // half of node 2's 2-second segment back to node 0
  ExpectNear(p->transform().position(), {0.5f, 1, 0}, "half way from node 2 to node 0", 1e-3f);
  // Clamped start factors: 1 leaves the last node current.
  p->m_StartFactor = 7;
  p->ResetStart();
  EXPECT_EQ(p->m_CurrentNode, 2);
}

TEST_F(Movers, PathMoverWaitsItsStartStepsAndPassesAZeroDurationNodeInOneStep) {
  RunnerDemoPathMover* p = Make<RunnerDemoPathMover>({3, 0, 0});
  p->m_Nodes = {{{0, 0, 0}, 0.09f}, {{0, 1, 0}, 0}, {{2, 1, 0}, 1}};
  p->StartMinTime = 3;
  for (int i = 0; i < 3; ++i) {
    p->transform().SetPosition({3, static_cast<float>(i), 0});  // still free to be placed
    Steps(1);
    EXPECT_FALSE(p->_inited) << "step " << i;
  }
  p->transform().SetPosition({5, 0, 0});
  Steps(1);  // the fourth step takes the start position
  ASSERT_TRUE(p->_inited);
  ExpectNear(p->m_StartPosition, {5, 0, 0}, "start taken on StartMinTime + 1");
  ExpectNear(p->transform().position(), {5, 0, 0}, "still on the taking step");
  Steps(5);  // node 0's 0.09 s segment is over on the fifth step
  EXPECT_EQ(p->m_CurrentNode, 1);
  ExpectNear(p->transform().position(), {5, 1, 0}, "at node 1", 1e-3f);
  Steps(1);  // duration 0: over at once, no division by zero
  EXPECT_EQ(p->m_CurrentNode, 2);
  const Vec3 pos = p->transform().position();
  EXPECT_TRUE(std::isfinite(pos.x) && std::isfinite(pos.y));
  ExpectNear(pos, {7, 1, 0}, "at node 2 at once, heading back to node 0", 1e-3f);
}

TEST_F(Movers, PathMoverResetAfterLastNodeJumpsBackToTheFirst) {
  RunnerDemoPathMover* p = Make<RunnerDemoPathMover>({0, 0, 0});
  p->m_Nodes = {{{0, 0, 0}, 0.2f}, {{4, 0, 0}, 0.2f}};
  p->m_ResetAfterLastNode = true;
  Steps(1);
  float maxX = 0;
  bool sawBack = false;
  for (int i = 0; i < 40; ++i) {
    const float before = p->transform().position().x;
    Steps(1);
    const float x = p->transform().position().x;
    maxX = std::max(maxX, x);
    if (x < before) {
      EXPECT_NEAR(x, 0, 1e-3f) << "never travels back, it jumps";
      sawBack = true;
    }
  }
  EXPECT_TRUE(sawBack);
  EXPECT_GT(maxX, 3.5f);
  EXPECT_LE(maxX, 4 + 1e-3f);
}

TEST_F(Movers, FollowerClosesInByMaxSpeedPerFrameAndKeeperHoldsItsRotation) {
  scene.BeginDeferredAwake();
  GameObject* target = scene.CreateObject("Target");
  target->SetTag("Player");
  target->transform().SetPosition({25, 0, 0});
  GameObject* o = scene.CreateObject("Follower");
  auto* f = o->AddComponent<SimpleFollower>();
  f->targetTag = "Player";
  f->InitOffsetOnAwake = false;
  f->offset = {0, 0, 0};
  auto* keeper = o->AddComponent<SimpleTransformKeeper>();
  scene.EndDeferredAwake({target, o});
  float last = 0;
  std::vector<float> steps;
  for (int i = 0; i < 4; ++i) {
    scene.RunUpdate();
    steps.push_back(o->transform().position().x - last);
    last = o->transform().position().x;
    o->transform().SetRotation(Quat::Euler(0, 0, 40));  // undone after every frame
  }
  EXPECT_NEAR(steps[0], 10, kEps);
  EXPECT_NEAR(steps[1], 10, kEps);
  EXPECT_NEAR(steps[2], 5, kEps);
  EXPECT_NEAR(steps[3], 0, kEps);
  scene.RunUpdate();
  EXPECT_NEAR(AngleZ(o->transform()), 0, 1e-3f);
  (void)keeper;
}

TEST_F(Movers, SnapRoundsXAndYToMultiplesOfTwoAndAHalfHalvesToEven) {
  SnapToScale* s = Make<SnapToScale>({0, 0, 0});
  s->transform().SetLocalScale({6.25f, 3.75f, 0.3f});
  s->Snap();
  ExpectNear(s->transform().localScale(), {5, 5, 0.3f}, "snapped");
}

TEST_F(Movers, MassCenterChangerMovesTheBodysCentre) {
  scene.BeginDeferredAwake();
  GameObject* o = scene.CreateObject("Seesaw");
  auto* body = o->AddComponent<Rigidbody2D>();
  auto* box = o->AddComponent<BoxCollider2D>();
  box->size = {4, 0.5f};
  GameObject* point = scene.CreateObject("Weight", &o->transform());
  point->transform().SetLocalPosition({1.5f, -0.25f, 0});
  auto* changer = o->AddComponent<MassCenterChanger>();
  changer->massCenterPoint.Reset(&point->transform());
  scene.EndDeferredAwake({o, point});
  scene.RunUpdate();
  EXPECT_NEAR(body->centerOfMass().x, 1.5f, 1e-4f);
  EXPECT_NEAR(body->centerOfMass().y, -0.25f, 1e-4f);
}

// --- a character riding moving scenery ---

struct Riding {
  test::CharacterRig rig;
  GameObject* Platform(Vec3 at, Vec3 size) {
    rig.scene.BeginDeferredAwake();
    GameObject* o = rig.scene.CreateObject("Platform");
    o->transform().SetPosition(at);
    auto* rb = o->AddComponent<Rigidbody3D>();
    rb->isKinematic = true;
    auto* box = o->AddComponent<BoxCollider>();
    box->size = size;
    return o;
  }
  void Wake(GameObject* o) { rig.scene.EndDeferredAwake({o}); }
  // A swing to and fro along X from the middle of its way, eased at both ends; a_Speed
  // curve units a second, so each way takes 1 / a_Speed seconds.
  Mover* Swing(GameObject* o, float a_MaxDistance, float a_Speed) {
    auto* m = o->AddComponent<Mover>();
    m->m_MaxDistance = a_MaxDistance;
    m->m_MovementSpeed = a_Speed;
    m->m_MoveCurve.keys = {{0, 0, 0, 0}, {1, 1, 0, 0}};
    m->m_MoveCurve.postWrap = WrapMode::PingPong;
    m->m_Time = 0.5f;
    return m;
  }
};

TEST(RidingMover, CharacterIsCarriedByAFastMoverWithoutSinkingOrJitter) {
  Riding r;
  test::CharacterRig& rig = r.rig;
  GameObject* o = r.Platform({0, 2, 0}, {4, 0.5f, 4});
  r.Swing(o, 4, 0.5f);  // 8 units in two seconds each way
  r.Wake(o);
  rig.Spawn({0, 2.25f + 1.01f, 0});
  rig.Step(20);
  ASSERT_TRUE(rig.Grounded());
  float minDx = 1e9f;
  for (int i = 0; i < 300; ++i) {
    rig.Step();
    const Vec3 p = rig.Position();
    const float onTop = p.y - (o->transform().position().y + 0.25f + 1.0f);
    ASSERT_NEAR(onTop, 0, 0.1f) << "step " << i;
    ASSERT_FALSE(rig.Overlapping()) << "step " << i;
    minDx = std::min(minDx, std::fabs(p.x - o->transform().position().x));
    ASSERT_LT(std::fabs(p.x - o->transform().position().x), 0.3f) << "left behind at step " << i;
  }
  EXPECT_LT(minDx, 0.3f);
}

TEST(RidingMover, CarriedIntoAWallTheCharacterIsHeldOutOfItWhileThePlatformSlidesOn) {
  Riding r;
  test::CharacterRig& rig = r.rig;
  GameObject* o = r.Platform({0, 2, 0}, {8, 0.5f, 4});
  r.Swing(o, 3, 1);  // 6 units in a second each way, 9 units a second at its fastest
  r.Wake(o);
  // A wall hanging just clear of the platform, in the way of what rides it.
  GameObject* wall = rig.Box({3.5f, 4.4f, 0}, {1, 4, 4});
  const float wallFace = 3.0f;
  rig.Spawn({0, 2.25f + 1.01f, 0});
  rig.Step(5);
  bool metTheWall = false;
  for (int i = 0; i < 200; ++i) {
    rig.Step();
    const Vec3 p = rig.Position();
    ASSERT_FALSE(rig.Overlapping()) << "step " << i << " at x " << p.x;
    ASSERT_LT(p.x, wallFace - 0.2f) << "carried into " << wall->name() << " at step " << i;
    metTheWall = metTheWall || p.x > wallFace - 0.3f;
  }
  EXPECT_TRUE(metTheWall) << "the platform carried the character up to the wall";
}

TEST(RidingTilt, CharacterStaysOnATiltingBalancerAndATurningRotator) {
  for (bool rotator : {false, true}) {
    Riding r;
    GameObject* o = r.Platform({0, 2, 0}, {6, 0.5f, 4});
    if (rotator) {
      o->AddComponent<Rotator>()->m_MovementSpeed = 8;
    } else {
      auto* b = o->AddComponent<Balancer>();
      b->m_MaxAngle = 12;
      b->m_MovementSpeed = 0.5f;
      b->m_RotationCurve.keys = {{0, 0, 0, 0}, {1, 1, 0, 0}};
      b->m_RotationCurve.postWrap = WrapMode::PingPong;
      b->m_Time = 0.5f;
    }
    r.Wake(o);
    r.rig.Spawn({0, 2.25f + 1.01f, 0});
    r.rig.Step(20);
    for (int i = 0; i < 150; ++i) {
      r.rig.Step();
      ASSERT_FALSE(r.rig.Overlapping()) << (rotator ? "rotator" : "balancer") << " step " << i;
      const Vec3 local = o->transform().InverseTransformPoint(r.rig.Position());
      ASSERT_GT(local.y, 0.9f) << (rotator ? "rotator" : "balancer") << " sank at step " << i;
    }
    EXPECT_TRUE(r.rig.Grounded()) << (rotator ? "rotator" : "balancer");
  }
}

}  // namespace
}  // namespace bw
