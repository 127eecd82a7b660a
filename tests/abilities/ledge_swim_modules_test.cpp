// Ledge hang, edge climb and swimming on the shipped character in a real Bullet world.
#include <gtest/gtest.h>

#include <cmath>

#include "abilities/ledge/edge_climb_module.h"
#include "abilities/ledge/ledge_hang_module.h"
#include "abilities/swim/swim_module.h"
#include "level_objects/water/water_volume.h"
#include "platform/render/render_components.h"
#include "support/character_rig.h"
#include "support/path_mover.h"

namespace bw::test {
namespace {

constexpr float kWallFace = 2.0f;  // the ledge block's left face
constexpr float kLedgeTop = 4.0f;

nlohmann::json HangFields(bool disableUp = true, float coolDown = 0.3f) {
  return {{"m_ModuleName", "LedgeHang"}, {"m_Priority", 50}, {"m_DisableWhenGoingUpwards", disableUp},
          {"m_LedgeHangCoolDown", coolDown}};
}
nlohmann::json ClimbFields() {
  return {{"m_ModuleName", "EdgeClimb"}, {"m_Priority", 55}, {"m_MoveUpTime", 0.2f}, {"m_MoveSideTime", 0.1f},
          {"m_MoveUpMargin", 0.05f}, {"m_MoveSideDistance", 0.5f}};
}

// A block whose top is the ledge; the character falls beside its left face.
GameObject* LedgeBlock(CharacterRig& rig, Vec3 center = {3, 2, 0}, Vec3 size = {2, 4, 4}) {
  return rig.Box(center, size, 0, "Ledge");
}

// The shipped character with the plain arc of its jump: the ledges below are placed for
// a jump that does not hang at the top.
CharacterSpec WithoutApexHang(Vec3 position) {
  CharacterSpec spec;
  spec.position = position;
  spec.overrides = {{"GroundedCharacterController", {{"m_ApexSpeed", 0}}}};
  return spec;
}

// Stands at the foot of the wall, lets the hang's start cool-down pass, then jumps,
// pushing toward the wall or not; the ledge is above the head and below the jump's top.
// (Pushing toward the wall with an edge climb in the slots climbs straight from the jump.)
void JumpAtWall(CharacterRig& rig, bool push = true) {
  rig.Spawn(WithoutApexHang({kWallFace - 0.26f, 1.01f, 0}));
  rig.Step(20);
  rig.Move(push ? 1.0f : 0.0f, 0);
  rig.Hold("Jump");  // a full jump: a released button cuts it short
}

TEST(LedgeHang, AFallingCharacterCatchesTheLedgeAndHangsStillAgainstTheWall) {
  CharacterRig rig;
  rig.Ground(0);
  LedgeBlock(rig);
  rig.Module("LedgeHangModule", HangFields());
  JumpAtWall(rig);
  ASSERT_TRUE(rig.StepUntil([&] { return rig.ModuleName() == "LedgeHang"; }, 60));
  rig.Step(5);
  const Vec3 held = rig.Position();
  rig.Step(30);
  EXPECT_EQ(rig.ModuleName(), "LedgeHang");
  EXPECT_NEAR(rig.Position().y, held.y, 1e-3f);
  EXPECT_NEAR(rig.Position().x, held.x, 1e-3f);
  // The head hangs one radius below the ledge top, the capsule against the face.
  const CapsuleTransform& t = rig.c.collider->GetCapsuleTransform();
  EXPECT_NEAR(t.GetUpCenter().y, kLedgeTop - rig.c.collider->GetRadius(), 0.05f);
  EXPECT_LT(kWallFace - (t.GetPosition().x + rig.c.collider->GetRadius()), 0.08f);
  EXPECT_FALSE(rig.Overlapping());
  EXPECT_EQ(rig.c.controller->GetCurrentSpriteState(), "LedgeHang");
  // Down lets go: the character falls to the ground.
  rig.Move(0, -1);
  rig.Step(40);
  EXPECT_NE(rig.ModuleName(), "LedgeHang");
  EXPECT_TRUE(rig.Grounded());
}


// The step on which the hang began and the vertical speed just before it; -1 if never.
struct Catch {
  int step = -1;
  float vyBefore = 0;
};
Catch StepUntilHang(CharacterRig& rig, int limit) {
  for (int i = 0; i < limit; ++i) {
    const float vy = rig.Velocity().y;
    rig.Step();
    if (rig.ModuleName() == "LedgeHang") return {i, vy};
  }
  return {};
}

TEST(LedgeHang, RisingPastALedgeCatchesItOnlyWhenThatIsAllowed) {
  for (bool disableUp : {true, false}) {
    SCOPED_TRACE(disableUp ? "not while rising" : "also while rising");
    CharacterRig rig;
    rig.Ground(0);
    LedgeBlock(rig);
    rig.Module("LedgeHangModule", HangFields(disableUp));
    JumpAtWall(rig);
    Catch c = StepUntilHang(rig, 80);
    ASSERT_GE(c.step, 0);
    if (disableUp) EXPECT_LE(c.vyBefore, 0) << "caught on the way down";
    else EXPECT_GT(c.vyBefore, 0) << "caught on the way up";
    EXPECT_FALSE(rig.Overlapping());
  }
}

TEST(LedgeHang, LettingGoStartsACoolDownBeforeTheNextCatch) {
  for (float coolDown : {0.5f, 0.0f}) {
    SCOPED_TRACE(coolDown);
    CharacterRig rig;
    rig.Ground(0);
    LedgeBlock(rig);
    rig.Module("LedgeHangModule", HangFields(true, coolDown));
    JumpAtWall(rig);
    ASSERT_GE(StepUntilHang(rig, 80).step, 0);
    rig.Release("Jump");
    rig.Step(10);     // hanging still
    rig.Move(0, -1);  // let go
    rig.Step();
    ASSERT_NE(rig.ModuleName(), "LedgeHang");
    // The hands are still at the ledge (the edge probe reaches 0.05 over the head): reach
    // for it again at once.
    ASSERT_TRUE(rig.c.collider->IsTouchingEdge()) << "the ledge is still in reach";
    rig.Move(1, 0);
    rig.Step();
    if (coolDown > 0) EXPECT_NE(rig.ModuleName(), "LedgeHang");
    else EXPECT_EQ(rig.ModuleName(), "LedgeHang");
  }
}

// A full wall under the ledge presses the hanging capsule flat against it; a thin shelf
// is met by one wall ray only, and the capsule stays where the hang put it.
TEST(LedgeHang, OnlyAWallMetByTwoRaysPullsTheCapsuleToIt) {
  struct Case {
    const char* name;
    Vec3 center, size;
    bool pressed;
  };
  for (const Case& k : {Case{"wall", {3, 2, 0}, {2, 4, 4}, true}, Case{"shelf", {3, 3.85f, 0}, {2, 0.3f, 4}, false}}) {
    SCOPED_TRACE(k.name);
    CharacterRig rig;
    rig.Ground(0);
    LedgeBlock(rig, k.center, k.size);
    rig.Module("LedgeHangModule", HangFields());
    if (k.pressed) {
      JumpAtWall(rig);
    } else {
      // A straight jump (pushing right in the air would carry the capsule under the shelf)
      // 0.055 off the face: the edge probe's outer ray still meets the ledge's top.
      rig.Spawn(WithoutApexHang({kWallFace - 0.305f, 1.01f, 0}));
      rig.Step(20);
      rig.Hold("Jump");
    }
    ASSERT_GE(StepUntilHang(rig, 80).step, 0);
    rig.Move(1, 0);
    rig.Step(10);
    ASSERT_EQ(rig.ModuleName(), "LedgeHang");
    const float gap = kWallFace - (rig.Position().x + rig.c.collider->GetRadius());
    if (k.pressed) {
      EXPECT_GE(rig.c.collider->GetSideCastInfo().m_WallCastCount, 2);
      EXPECT_LT(gap, 0.01f);
    } else {
      EXPECT_LT(rig.c.collider->GetSideCastInfo().m_WallCastCount, 2);
      EXPECT_GT(gap, 0.04f);
    }
    EXPECT_FALSE(rig.Overlapping());
  }
}

// Hangs, then climbs with Up; checks that the capsule never sinks into geometry.
struct ClimbRun {
  bool hung = false, climbed = false, overlapped = false;
  std::string firstSprite;
};
ClimbRun HangThenClimb(CharacterRig& rig, int steps = 60) {
  ClimbRun r;
  JumpAtWall(rig, false);
  r.hung = StepUntilHang(rig, 80).step >= 0;
  rig.Release("Jump");
  rig.Move(0, 1);
  for (int i = 0; i < steps; ++i) {
    rig.Step();
    if (rig.ModuleName() == "EdgeClimb" && !r.climbed) {
      r.climbed = true;
      r.firstSprite = rig.c.controller->GetCurrentSpriteState();
    }
    r.overlapped = r.overlapped || rig.Overlapping();
  }
  rig.Move(0, 0);
  rig.Step(5);
  return r;
}

TEST(EdgeClimb, UpFromAHangPullsTheCharacterOntoTheLedge) {
  CharacterRig rig;
  rig.Ground(0);
  LedgeBlock(rig);
  rig.Module("EdgeClimbModule", ClimbFields()).Module("LedgeHangModule", HangFields());
  ClimbRun r = HangThenClimb(rig);
  ASSERT_TRUE(r.hung);
  EXPECT_TRUE(r.climbed);
  EXPECT_EQ(r.firstSprite, "WallRun");
  EXPECT_FALSE(r.overlapped);
  EXPECT_TRUE(rig.Grounded());
  EXPECT_GT(rig.Position().x, kWallFace);
  EXPECT_NEAR(rig.c.collider->GetCapsuleTransform().GetDownCenter().y - rig.c.collider->GetRadius(), kLedgeTop, 0.06f);
}

TEST(EdgeClimb, RefusedWhereThePoseCannotExistOrTheLedgeIsTooSteep) {
  struct Case {
    const char* name;
    float ledgeTilt;         // degrees; the ledge's top falls away from the face by this much
    float maxGroundedAngle;  // the collider's
    bool lowCeiling;         // a slab over the ledge leaving 1.0, less than the capsule's height
    bool climbs;
  };
  for (const Case& k : {Case{"open", 0, 45.5f, false, true}, Case{"low gap", 0, 45.5f, true, false},
                        Case{"tilted, walkable", 12, 45.5f, false, true}, Case{"tilted, too steep", 12, 10, false, false}}) {
    SCOPED_TRACE(k.name);
    CharacterRig rig;
    rig.Ground(0);
    // The block turned anticlockwise about its top corner by the face, which stays at
    // (2, 4): the ledge's top rises away from the face and the face overhangs below it.
    const float a = k.ledgeTilt * kDeg2Rad;
    const Vec3 corner(kWallFace, kLedgeTop, 0);
    rig.Box(corner + Vec3(std::cos(a) + 2 * std::sin(a), std::sin(a) - 2 * std::cos(a), 0), {2, 4, 4}, k.ledgeTilt,
            "Ledge");
    if (k.lowCeiling) rig.Box({kWallFace + 1.2f, kLedgeTop + 1.5f, 0}, {2.4f, 1, 4}, 0, "Ceiling");
    rig.Module("EdgeClimbModule", ClimbFields()).Module("LedgeHangModule", HangFields());
    CharacterSpec spec = WithoutApexHang({kWallFace - 0.26f, 1.01f, 0});
    spec.overrides["ControlledCapsuleCollider"] = {{"m_MaximumGroundedAngle", k.maxGroundedAngle}};
    rig.Spawn(spec);
    rig.Step(20);
    rig.Hold("Jump");
    bool hung = false, climbed = false, overlapped = false;
    for (int i = 0; i < 80 && !hung && !climbed; ++i) {
      rig.Step();
      hung = rig.ModuleName() == "LedgeHang";
      climbed = rig.ModuleName() == "EdgeClimb";
      overlapped = overlapped || rig.Overlapping();
    }
    ASSERT_TRUE(hung || climbed) << "the ledge was reached";
    rig.Release("Jump");
    rig.Move(0, 1);
    for (int i = 0; i < 60; ++i) {
      rig.Step();
      climbed = climbed || rig.ModuleName() == "EdgeClimb";
      overlapped = overlapped || rig.Overlapping();
    }
    EXPECT_EQ(climbed, k.climbs);
    EXPECT_FALSE(overlapped);
    if (k.climbs) {
      EXPECT_TRUE(rig.Grounded());
      EXPECT_GT(rig.Position().x, kWallFace);
    } else {
      EXPECT_EQ(rig.ModuleName(), "LedgeHang") << "still hanging";
    }
  }
}

// The ledge rides a mover (up and sideways) while the character grabs it and climbs: the
// climb ends on the ledge where it is now, and the capsule never ends up inside it.
TEST(EdgeClimb, OnAMovingLedgeEndsWhereTheLedgeIsNow) {
  CharacterRig rig;
  rig.Ground(0);
  rig.scene.BeginDeferredAwake();
  GameObject* block = rig.scene.CreateObject("Moving Ledge");
  block->transform().SetPosition({3, 2, 0});
  auto* box = block->AddComponent<BoxCollider>();
  box->size = {2, 4, 4};
  block->AddComponent<Rigidbody3D>()->isKinematic = true;
  auto* mover = test::AddPathMover(block, {{0, 0, 0}, {0, 0.8f, 0}, {2, 0.8f, 0}}, 1.5f, 0, false);
  mover->SetEnabled(false);
  rig.scene.EndDeferredAwake({block});
  rig.Module("EdgeClimbModule", ClimbFields()).Module("LedgeHangModule", HangFields());
  JumpAtWall(rig, false);
  ASSERT_GE(StepUntilHang(rig, 80).step, 0);
  mover->SetEnabled(true);  // lifts the ledge under the hanging hands
  bool overlapped = false;
  for (int i = 0; i < 20; ++i) {
    rig.Step();
    overlapped = overlapped || rig.Overlapping();
    ASSERT_EQ(rig.ModuleName(), "LedgeHang") << "step " << i;
  }
  EXPECT_NEAR(rig.c.collider->GetCapsuleTransform().GetUpCenter().y,
              block->transform().position().y + 2 - rig.c.collider->GetRadius(), 0.1f)
      << "the hands went up with the ledge";
  rig.Release("Jump");
  rig.Move(0, 1);
  bool climbed = false;
  float blockXAtStart = 0;
  for (int i = 0; i < 40; ++i) {
    rig.Step();
    if (rig.ModuleName() == "EdgeClimb") {
      if (!climbed) blockXAtStart = block->transform().position().x;
      climbed = true;
    }
    overlapped = overlapped || rig.Overlapping();
    if (climbed && rig.ModuleName() != "EdgeClimb") break;
  }
  ASSERT_TRUE(climbed);
  EXPECT_FALSE(overlapped);
  const Vec3 top = block->transform().position() + Vec3(0, 2, 0);
  EXPECT_GT(block->transform().position().x, blockXAtStart + 0.1f) << "the ledge moved during the climb";
  EXPECT_NEAR(rig.c.collider->GetCapsuleTransform().GetDownCenter().y - rig.c.collider->GetRadius(), top.y, 0.08f);
  // The hang pressed the capsule against the face; the climb backs off 0.03 and steps half
  // a unit across, measured from the face where the ledge is now.
  EXPECT_NEAR(rig.Position().x - (top.x - 1), -0.25f - 0.03f + 0.5f, 0.05f);
}

TEST(EdgeClimb, EachClimbLeavesOnlyItsOwnAnchorUnderTheLedge) {
  CharacterRig rig;
  rig.Ground(0);
  GameObject* ledge = LedgeBlock(rig);
  rig.Module("EdgeClimbModule", ClimbFields()).Module("LedgeHangModule", HangFields());
  auto anchors = [&] {
    int n = 0;
    for (Transform* t : ledge->transform().children())
      if (t->gameObject().name() == "EdgeClimbAnchor") ++n;
    return n;
  };
  JumpAtWall(rig, false);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_GE(StepUntilHang(rig, 100).step, 0);
    rig.Release("Jump");
    rig.Move(0, 1);
    ASSERT_TRUE(rig.StepUntil([&] { return rig.ModuleName() == "EdgeClimb"; }, 10));
    ASSERT_TRUE(rig.StepUntil([&] { return rig.ModuleName() != "EdgeClimb"; }, 40));
    rig.scene.FlushDestroyed();
    EXPECT_EQ(anchors(), 1);
    // Walk back off the ledge and jump at the wall again.
    rig.Move(-1, 0);
    rig.Step(30);
    rig.Move(1, 0);
    rig.Step(20);
    rig.Move(0, 0);
    rig.Hold("Jump");
  }
}

// --- swimming ---

struct Pool {
  CharacterRig rig;
  SwimModule* swim = nullptr;
  // A pool of water from x -10..10, y 0..`surface`, above solid ground at 0.
  explicit Pool(float surface = 6, nlohmann::json fields = nlohmann::json::object(), Vec3 start = {0, 3, 0}) {
    rig.Ground(0);
    GameObject* water = rig.Trigger({0, surface / 2, 0}, {20, surface, 4}, "Water");
    water->SetLayer(rig.LayerNamed("Water"));
    water->GetComponent<BoxCollider>()->RefreshShape();
    nlohmann::json f = {{"m_ModuleName", "Swim"}, {"m_Priority", 30}, {"m_WaterLayer", {"Water"}}, {"m_SwimRadius", 0.3f},
                        {"m_Gravity", 4}, {"m_Acceleration", 30}, {"m_MaxSpeed", 5}, {"m_Deceleration", 6},
                        {"m_Friction", 2}, {"m_MinExitVel", 4}};
    for (auto it = fields.begin(); it != fields.end(); ++it) f[it.key()] = it.value();
    rig.Module("SwimModule", f);
    rig.Spawn(start);
    swim = dynamic_cast<SwimModule*>(rig.ModuleNamed("Swim"));
  }
};

TEST(Swim, LeavingTheWaterSteeringAlongTheMotionBoostsToTheExitSpeedAndAgainstItKeepsTheSpeed) {
  struct Case {
    const char* name;
    float steer;
    Vec2 expected;
  };
  for (const Case& k : {Case{"along", 1, {4, 0}}, Case{"against", -1, {1, 0}}, Case{"none", 0, {1, 0}}}) {
    SCOPED_TRACE(k.name);
    Pool p;
    p.rig.Step();
    ASSERT_EQ(p.rig.ModuleName(), "Swim");
    p.rig.Move(k.steer, 0);
    p.rig.Step();  // the input reaches the module
    p.rig.c.collider->SetVelocity({1, 0});
    p.rig.c.modules->ForceExitModules();
    EXPECT_NEAR(p.rig.Velocity().x, k.expected.x, 1e-4f);
    EXPECT_NEAR(p.rig.Velocity().y, k.expected.y, 1e-4f);
  }
}

TEST(Swim, InStillWaterTheSpeedDecaysByFrictionAndDecelerationAndNeverReverses) {
  Pool p(6, {{"m_Gravity", 0}});
  p.rig.Step();
  ASSERT_EQ(p.rig.ModuleName(), "Swim");
  p.rig.c.collider->SetVelocity({3, 0});
  const float dt = p.rig.scene.time().fixedDeltaTime;
  const float perStep = (2 + 6) * dt;  // friction + deceleration
  float speed = 3;
  for (int i = 0; i < 40; ++i) {
    p.rig.Step();
    speed = std::fmax(0.0f, speed - perStep);
    ASSERT_NEAR(p.rig.Velocity().x, speed, 1e-4f) << "step " << i;
    ASSERT_GE(p.rig.Velocity().x, 0) << "step " << i;
    ASSERT_NEAR(p.rig.Velocity().y, 0, 1e-5f);
  }
  EXPECT_EQ(p.rig.Velocity().x, 0);
  EXPECT_EQ(p.rig.c.controller->GetCurrentSpriteState(), "SwimIdle");
  p.rig.Move(1, 0);
  p.rig.Step(3);
  EXPECT_EQ(p.rig.c.controller->GetCurrentSpriteState(), "Swim");
}

// Dropped from high above into the pool at speed, then swimming up out of the surface and
// back down again and again: the character stays in the pool's reach.
TEST(Swim, HighSpeedEntriesAndRepeatedExitsNeverLaunchTheCharacter) {
  Pool p(4, nlohmann::json::object(), {0, 30, 0});
  float highest = 0;
  bool swam = false;
  for (int i = 0; i < 100; ++i) p.rig.Step();  // falls some 26 units into the water
  for (int cycle = 0; cycle < 12; ++cycle) {
    p.rig.Move(0.3f, 1);
    for (int i = 0; i < 40; ++i) {
      p.rig.Step();
      swam = swam || p.rig.ModuleName() == "Swim";
      highest = std::fmax(highest, p.rig.Position().y);
      ASSERT_FALSE(p.rig.Overlapping());
    }
    p.rig.Move(-0.3f, -1);
    p.rig.Step(25);
  }
  EXPECT_TRUE(swam);
  // The exit boost (4) under the character's gravity (55) lifts it 4^2/110 = 0.15 over the
  // surface, plus the capsule's half height over its centre's exit point.
  EXPECT_LT(highest, 4 + 1.0f + 0.6f);
  EXPECT_GT(highest, 4 - 0.5f) << "it did reach the surface";
}

}  // namespace
}  // namespace bw::test

namespace bw::test {
namespace {

// A pool drawn and heard as the shipped one is: its surface moves and stays over the
// pool, and the character splashes going in and coming out, not on every bob.
TEST(WaterVolume, TheSurfaceSwaysOverThePoolAndTheCharacterSplashesInAndOut) {
  CharacterRig rig;
  rig.Ground(0);
  GameObject* water = rig.Trigger({0, 2, 0}, {8, 4, 4}, "Water");
  water->SetLayer(rig.LayerNamed("Water"));
  water->GetComponent<BoxCollider>()->RefreshShape();
  GameObject* line = rig.scene.CreateObject("Surface", &water->transform());
  auto* surface = line->AddComponent<LineRenderer>();
  surface->roundCaps = false;
  auto* pool = water->AddComponent<WaterVolume>();
  pool->m_Size = {8, 4};
  pool->m_WaveHeight = 0.1f;
  pool->m_Surface.Reset(surface);
  rig.Module("SwimModule", {{"m_ModuleName", "Swim"}, {"m_Priority", 30}, {"m_WaterLayer", {"Water"}}, {"m_SwimRadius", 0.3f},
                            {"m_Gravity", 3}, {"m_Acceleration", 34}, {"m_MaxSpeed", 5}, {"m_Deceleration", 14},
                            {"m_Friction", 10}, {"m_MinExitVel", 9}});
  CharacterSpec spec;
  spec.position = {1, 20, 0};  // still falling while the surface is looked at
  spec.solidBody = true;  // what trigger volumes see of the character
  rig.Spawn(spec);

  rig.Frame();
  const std::vector<Vec3> first = surface->positions;
  ASSERT_GE(first.size(), 8u);
  rig.Frame(20);
  bool moved = false;
  for (size_t i = 0; i < surface->positions.size(); ++i) {
    const Vec3 p = surface->positions[i];
    EXPECT_GE(p.x, -4.0f);
    EXPECT_LE(p.x, 4.0f);
    EXPECT_NEAR(p.y, 4.0f, 0.1f + 1e-4f);
    moved = moved || std::fabs(p.y - first[i].y) > 0.01f;
  }
  EXPECT_TRUE(moved) << "the ripples run along the surface";

  // In from above: one splash, however long it swims about under the surface.
  EXPECT_EQ(pool->SplashCount(), 0);
  ASSERT_TRUE(rig.StepUntil([&] { return rig.ModuleName() == "Swim"; }, 100));
  rig.Step(30);
  EXPECT_EQ(pool->SplashCount(), 1);
  // Lifted out (as a jump from the pool's floor would): a second splash as it leaves, and
  // one more when it falls back in, once the cool-down has passed.
  rig.c.collider->SetPosition({1, 10, 0});
  rig.Step(3);
  EXPECT_EQ(pool->SplashCount(), 2);
  ASSERT_TRUE(rig.StepUntil([&] { return rig.ModuleName() == "Swim"; }, 100));
  rig.Step(5);
  EXPECT_EQ(pool->SplashCount(), 3);
  EXPECT_FALSE(rig.Overlapping());
}

}  // namespace
}  // namespace bw::test

namespace bw::test {
namespace {

// A kick off one wall of a gap carries the character up to the ledge on its far side,
// caught near the top of the wall jump at whatever height the ledge stands: the hang (and
// the climb after it) never leaves the capsule inside the ledge or the wall.
TEST(LedgeHang, CaughtAtTheTopOfAWallJumpItNeverPullsTheCapsuleIntoTheLedge) {
  int hung = 0;
  for (float top : {2.6f, 2.8f, 3.0f, 3.2f, 3.4f}) {  // about the kick's reach
    SCOPED_TRACE(top);
    CharacterRig rig;
    rig.Ground(0);
    rig.Box({-1, 6, 0}, {2, 12, 4}, 0, "Wall");              // right face at 0
    rig.Box({3.5f, top / 2, 0}, {3, top, 4}, 0, "Ledge");    // left face at 2
    rig.Module("EdgeClimbModule", ClimbFields())
        .Module("LedgeHangModule", HangFields())
        .Module("WallJumpModule", {{"m_ModuleName", "WallJump"}, {"m_Priority", 40}, {"m_JumpVelocity", 19},
                                   {"m_JumpAlignedToWallFactor", 0.45f}, {"m_ResetVerticalSpeedIfFalling", true},
                                   {"m_DisableAirControlTime", 0.3f}, {"m_NewAirControlValue", 0.3f}});
    rig.Spawn({0.26f, 1.01f, 0});
    rig.Step(10);
    rig.Move(-1, 0);
    rig.Press("Jump");  // up along the wall
    rig.Step(12);
    rig.Press("Jump");  // and off it, towards the ledge
    rig.Move(1, 0);
    bool kicked = false, caught = false, overlapped = false;
    for (int i = 0; i < 120; ++i) {
      rig.Step();
      kicked = kicked || (i < 3 && rig.Velocity().x > 3);  // the one-step kick has ended by then
      caught = caught || rig.ModuleName() == "LedgeHang" || rig.ModuleName() == "EdgeClimb";
      overlapped = overlapped || rig.Overlapping();
    }
    EXPECT_TRUE(kicked);
    EXPECT_FALSE(overlapped);
    hung += caught;
  }
  EXPECT_GE(hung, 3) << "most ledges were caught on the way";
}

}  // namespace
}  // namespace bw::test
