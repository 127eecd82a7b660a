// The one-step jump modules on a real character: double, edge, drop-down and wall jumps.
#include <gtest/gtest.h>

#include <cmath>

#include "jump_climb_world.h"
#include "support/path_mover.h"

namespace bw {
namespace {

using test::JumpClimbWorld;

// Standing on flat ground at y = 0.
struct OnGround : JumpClimbWorld {
  explicit OnGround(const std::vector<std::string>& slots = test::kAllJumpClimbModules, Vec3 at = {0, 1.05f, 0}) {
    Ground(0);
    Spawn(at, slots);
    Settle();
  }
};

TEST(DoubleJump, OneMidAirJumpPerAirtimeRefilledByLanding) {
  OnGround w;
  auto* dj = w.Module<DoubleJumpModule>("DoubleJump");
  ASSERT_NE(dj, nullptr);
  ASSERT_TRUE(w.Grounded());
  w.Tap(w.jump);  // the normal jump
  EXPECT_NEAR(w.Vel().y, 20, 1.5f);
  EXPECT_EQ(dj->m_DoubleJumpsLeft, 1);
  ASSERT_TRUE(w.StepUntil([&] { return w.Vel().y < -5; }));
  w.Tap(w.jump);
  EXPECT_EQ(dj->m_DoubleJumpsLeft, 0);
  // Falling fast, it starts from vertical speed 0 plus its own jump velocity.
  EXPECT_NEAR(w.Vel().y, 16, 0.01f);
  ASSERT_TRUE(w.StepUntil([&] { return w.Vel().y < -5; }));
  const float before = w.Vel().y;
  w.Tap(w.jump);
  EXPECT_LT(w.Vel().y, before) << "a second mid-air press does nothing";
  ASSERT_TRUE(w.StepUntil([&] { return w.Grounded(); }));
  w.Step();
  EXPECT_EQ(dj->m_DoubleJumpsLeft, 1);
}

TEST(DoubleJump, WhileRisingItAddsToTheUpwardSpeed) {
  OnGround w;
  w.c.controller->m_MinAllowedJumpCutVelocity = 0;  // letting go never cuts a rising jump
  w.Tap(w.jump);
  ASSERT_TRUE(w.StepUntil([&] { return !w.Grounded() && w.Vel().y < 15; }));
  // Past the grounded tolerance and the just-jumped window, still rising.
  w.Step(5);
  const float rising = w.Vel().y;
  ASSERT_GT(rising, 4);
  w.Tap(w.jump);
  EXPECT_NEAR(w.Vel().y, rising + 16, 1.2f);  // one step of gravity on either side
}

TEST(DoubleJump, APressJustAfterWalkingOffALedgeIsANormalJump) {
  JumpClimbWorld w;
  w.Box({-5, -0.5f, 0}, {10, 1, 4});  // a ledge ending at x = 0, a long drop beyond
  w.Spawn({-1, 1.05f, 0});
  w.Settle();
  auto* dj = w.Module<DoubleJumpModule>("DoubleJump");
  w.Hold(1, 0);
  ASSERT_TRUE(w.StepUntil([&] { return !w.Grounded(); }));
  w.Tap(w.jump);  // within the grounded tolerance
  EXPECT_NEAR(w.Vel().y, 20, 0.01f) << "the controller's jump, not the double jump's 16";
  EXPECT_EQ(dj->m_DoubleJumpsLeft, 1);
}

// An airborne character beside a wall whose top edge is at head height.
struct AtEdge : JumpClimbWorld {
  explicit AtEdge(bool ceiling) {
    Box({2, 1.5f, 0}, {2, 3, 4}, 0, "Wall");  // x 1..3, top at y 3
    if (ceiling) Box({0.75f, 3.6f, 0}, {0.6f, 0.2f, 4}, 0, "Ceiling");
    Spawn({0.74f, 2.2f, 0});
    c.controller->m_Gravity = 0;  // hangs beside the edge while the probes look
    Hold(1, 0);
    Step(8);  // past the opening just-jumped window
  }
};

TEST(EdgeJump, LiftsTheCapsuleClearOfTheEdgeAndJumpsUnlessTheLiftIsBlocked) {
  AtEdge w(false);
  auto* ej = w.Module<EdgeJumpModule>("EdgeJump");
  ASSERT_TRUE(w.c.collider->IsTouchingEdge());
  const Vec3 start = w.Pos();
  w.Tap(w.jump);
  const Vec3 proposed = ej->m_ProposedNewPosition;
  const CEdgeCastInfo& e = w.c.collider->GetEdgeCastInfo();
  const Vec3 expected = start + e.GetEdgeNormal() * 0.35f + e.GetWallNormal() * 0.015f;
  EXPECT_NEAR(proposed.x, expected.x, 0.02f);
  EXPECT_NEAR(proposed.y, expected.y, 0.02f);
  EXPECT_GT(w.Vel().y, 17);
  EXPECT_FALSE(w.Overlapping(*w.c.collider));

  AtEdge blocked(true);
  ASSERT_TRUE(blocked.c.collider->IsTouchingEdge());
  auto* bj = blocked.Module<EdgeJumpModule>("EdgeJump");
  blocked.Button(blocked.jump, true);
  blocked.Step();
  EXPECT_FALSE(bj->IsApplicable()) << "a ceiling over the lifted position refuses the edge jump";
  EXPECT_EQ(bj->m_ProposedNewPosition, Vec3());
}

TEST(EdgeJump, SteeringAwayFromTheWallOrDownLetsGo) {
  for (Vec2 stick : {Vec2(-1, 0), Vec2(0, -1)}) {
    AtEdge w(false);
    ASSERT_TRUE(w.c.collider->IsTouchingEdge());
    w.Hold(stick.x, stick.y);
    w.Button(w.jump, true);
    w.Step();
    EXPECT_FALSE(w.Module<EdgeJumpModule>("EdgeJump")->IsApplicable()) << stick.x << "," << stick.y;
  }
}

TEST(DropDown, DownAndJumpOnAOneWayPlatformFallsThroughItOntoTheNextOneAndStaysThere) {
  JumpClimbWorld w;
  w.Ground(0);
  auto low = w.MakeOneWay({0, 3, 0}, 4);
  auto high = w.MakeOneWay({0, 7.5f, 0}, 4);
  w.Spawn({0, 8.55f, 0});
  w.Settle();
  ASSERT_TRUE(w.Grounded());
  ASSERT_EQ(w.c.collider->GetGroundedInfo().GetGroundTransform(), &high.object->transform());
  w.Hold(0, -1);
  w.Tap(w.jump);
  EXPECT_TRUE(high.oneWay->IsIgnoringCollider(w.body));
  EXPECT_LT(w.Vel().y, 0) << "pushed down, not up";
  ASSERT_TRUE(w.StepUntil([&] { return w.Grounded(); }));
  w.Hold(0, 0);
  for (int i = 0; i < 200; ++i) {
    w.Step();
    ASSERT_NEAR(w.Pos().y, 4.0f, 0.1f) << "stands on the lower platform, step " << i;
    ASSERT_FALSE(w.Overlapping(*w.c.collider));
  }
  EXPECT_EQ(w.c.collider->GetGroundedInfo().GetGroundTransform(), &low.object->transform());
  EXPECT_FALSE(high.oneWay->IsIgnoringCollider(w.body)) << "left the upper trigger: solid again";
  EXPECT_EQ(high.solid->gameObject().layer(), 0);
}

TEST(DropDown, OnGroundWithoutAOneWayPlatformDownAndJumpIsANormalJump) {
  OnGround w;
  w.Hold(0, -1);
  w.Tap(w.jump);
  EXPECT_NEAR(w.Vel().y, 20, 0.01f);
  // Crouch held does the same job as Down.
  JumpClimbWorld p;
  p.Ground(0);
  auto plank = p.MakeOneWay({0, 3, 0}, 4);
  p.Spawn({0, 4.05f, 0});
  p.Settle();
  p.Button(p.crouch, true);
  p.Tap(p.jump);
  EXPECT_TRUE(plank.oneWay->IsIgnoringCollider(p.body));
  ASSERT_TRUE(p.StepUntil([&] { return p.Grounded(); }));
  EXPECT_NEAR(p.Pos().y, 1.0f, 0.1f);
}

// Airborne against a wall on the character's left (its normal is +X).
struct BesideWall : JumpClimbWorld {
  BesideWall() {
    Box({-1, 5, 0}, {1, 20, 4}, 0, "Wall");  // right face at x = -0.5
    Spawn({-0.24f, 9, 0});
    Hold(-1, 0);
    Step(8);  // falling along the wall, past the opening just-jumped window
  }
};

TEST(WallJump, HalfAlignedJumpsAtFortyFiveDegreesAndHandsAirControlBackAfterItsTime) {
  BesideWall w;
  auto* wj = w.Module<WallJumpModule>("WallJump");
  ASSERT_TRUE(w.c.collider->GetSideCastInfo().m_HasHitSide);
  ASSERT_TRUE(w.c.collider->IsPartiallyTouchingWall());
  w.Hold(0, 0);
  w.Tap(w.jump);
  const Vec2 d = w.Vel().Normalized();
  EXPECT_NEAR(d.x, 0.707f, 0.01f);
  EXPECT_NEAR(d.y, 0.707f, 0.01f);
  EXPECT_NEAR(w.Vel().Magnitude(), 18, 0.05f);
  EXPECT_TRUE(wj->m_isAirControlDisabled);
  EXPECT_FLOAT_EQ(w.c.controller->m_AirControl, 0.3f);
  EXPECT_FLOAT_EQ(wj->m_originalAirControlValue, 0.8f);
  w.Step(10);  // 0.2 s
  EXPECT_FLOAT_EQ(w.c.controller->m_AirControl, 0.3f);
  w.Step(6);
  EXPECT_FLOAT_EQ(w.c.controller->m_AirControl, 0.8f);
  EXPECT_FALSE(wj->m_isAirControlDisabled);
}

TEST(WallJump, WithoutATimeAirControlIsNeverTouchedAndALockedModuleStillHandsItBack) {
  BesideWall w;
  auto* wj = w.Module<WallJumpModule>("WallJump");
  wj->m_DisableAirControlTime = 0;
  w.Tap(w.jump);
  EXPECT_GT(w.Vel().x, 5);
  EXPECT_FLOAT_EQ(w.c.controller->m_AirControl, 0.8f);

  BesideWall l;
  l.Tap(l.jump);
  ASSERT_FLOAT_EQ(l.c.controller->m_AirControl, 0.3f);
  l.Module<WallJumpModule>("WallJump")->SetLocked(true);  // the manager stops asking it
  l.Step(20);
  EXPECT_FLOAT_EQ(l.c.controller->m_AirControl, 0.8f);
}

TEST(WallJump, ChainsUpAChimneyWithoutPassingThroughEitherWall) {
  JumpClimbWorld w;
  w.Ground(0);
  w.Box({-1.6f, 10, 0}, {2, 24, 4}, 0, "Left");   // inner face x = -0.6
  w.Box({1.6f, 10, 0}, {2, 24, 4}, 0, "Right");   // inner face x = 0.6
  w.Spawn({-0.3f, 1.05f, 0});
  w.Settle();
  w.Button(w.jump, true);  // held throughout: every press is a fresh one, never cut
  int jumps = 0;
  for (int i = 0; i < 600 && jumps < 8; ++i) {
    // A press each time it touches a wall, once the last jump's window is over.
    const bool touching = w.c.collider->GetSideCastInfo().m_HasHitSide && !w.Grounded();
    if (touching && !w.c.controller->DidJustJump()) {
      w.Button(w.jump, false);
      w.Button(w.jump, true);
      ++jumps;
    }
    w.Step();
    ASSERT_FALSE(w.Overlapping(*w.c.collider)) << "step " << i;
    ASSERT_GT(w.Pos().x, -0.6f + 0.2f);
    ASSERT_LT(w.Pos().x, 0.6f - 0.2f);
  }
  EXPECT_GE(jumps, 8);
  EXPECT_GT(w.Pos().y, 4.5f) << "the chain climbs";
}

// Jumping up through a one-way platform: straight, fast, and past either end.
TEST(OneWayPlatformPass, JumpsUpThroughAtAnySpeedAndFromAnySideAndLandOnTop) {
  struct Case {
    float x, jump, steer;
  } cases[] = {
      {0, 20, 0}, {0, 34, 0}, {0, 60, 0}, {-2.6f, 24, 1}, {2.6f, 24, -1}, {-1.95f, 22, 0}, {1.95f, 28, 0},
  };
  for (const Case& k : cases) {
    JumpClimbWorld w;
    w.Ground(0);
    auto p = w.MakeOneWay({0, 3, 0}, 4);  // x -2..2, top y 3
    w.Spawn({k.x, 1.05f, 0}, {});
    w.Settle();
    w.c.controller->m_JumpVelocity = k.jump;
    w.Hold(k.steer, 0);
    w.Button(w.jump, true);
    float top = 0;
    bool landed = false;
    for (int i = 0; i < 400 && !landed; ++i) {
      w.Step();
      top = std::max(top, w.Pos().y);
      // On the way down, steer back over the plank.
      if (w.Vel().y < 0) w.Hold(std::fabs(w.Pos().x) > 0.3f ? (w.Pos().x > 0 ? -1.0f : 1.0f) : 0.0f, 0);
      ASSERT_FALSE(w.Overlapping(*w.c.collider)) << "x " << k.x << " jump " << k.jump << " step " << i;
      landed = w.Grounded() && w.Pos().y > 3;
    }
    ASSERT_TRUE(landed) << "x " << k.x << " jump " << k.jump << " rose to " << top;
    EXPECT_NEAR(w.Pos().y, 4.0f, 0.08f);
    EXPECT_EQ(w.c.collider->GetGroundedInfo().GetGroundTransform(), &p.object->transform());
    w.Hold(0, 0);
    w.Button(w.jump, false);
    w.Step(100);
    EXPECT_NEAR(w.Pos().y, 4.0f, 0.08f) << "stays on top";
  }
}

// A drop through a platform turned round at once (a second jump) leaves the trigger, a
// little under the plank's top, with the feet still in the plank: the platform must not
// turn solid around them. Every turn-round ends on the plank or under it, never inside it.
TEST(OneWayPlatformPass, ADropTurnedRoundInsideThePlankNeverEndsInsideIt) {
  int onTop = 0, turnedInside = 0;
  for (int delay = 0; delay <= 8; ++delay) {
    JumpClimbWorld w;
    w.Ground(0);
    auto p = w.MakeOneWay({0, 3, 0}, 4);  // x -2..2, top y 3
    w.Spawn({0, 4.05f, 0}, {"DropDown", "DoubleJump"});
    // No grounded tolerance: the second jump is there from the first step of the drop.
    w.c.controller->m_GroundedToleranceTime = 0;
    w.Settle();
    ASSERT_TRUE(w.Grounded());
    w.Hold(0, -1);
    w.Tap(w.jump);  // the drop
    w.Hold(0, 0);
    ASSERT_TRUE(p.oneWay->IsIgnoringCollider(w.body));
    for (int i = 0; i < delay; ++i) w.Step();
    turnedInside += w.Pos().y - 1.0f < 3.0f && w.Pos().y - 1.0f > 2.7f;
    w.Tap(w.jump);  // the second jump, up again
    for (int i = 0; i < 200; ++i) {
      w.Step();
      ASSERT_FALSE(w.Overlapping(*w.c.collider)) << "second jump " << delay << " steps into the drop, step " << i;
    }
    ASSERT_TRUE(w.Grounded()) << delay;
    const float rest = w.Pos().y;
    EXPECT_TRUE(std::fabs(rest - 4.0f) < 0.08f || std::fabs(rest - 1.0f) < 0.08f) << delay << " rests at " << rest;
    if (std::fabs(rest - 4.0f) < 0.08f) {
      ++onTop;
      EXPECT_FALSE(p.oneWay->IsIgnoringCollider(w.body)) << "solid again under the feet, " << delay;
    }
  }
  EXPECT_GE(turnedInside, 2) << "some second jumps must start with the feet inside the plank";
  EXPECT_GT(onTop, 0);
}

TEST(OneWayPlatformPass, StandingOnOneCarriedByAMoverNeverFallsThrough) {
  JumpClimbWorld w;
  w.Ground(0);
  // A block the lift's trigger sweeps over at the top of its ride: fixed scenery in the
  // trigger must not switch the platform off under the character.
  w.Box({4.2f, 5.5f, 0}, {1, 1, 4}, 0, "Block");
  w.scene.BeginDeferredAwake();
  GameObject* lift = w.scene.CreateObject("Lift");
  lift->transform().SetPosition({0, 3, 0});
  auto* rb = lift->AddComponent<Rigidbody3D>();
  rb->isKinematic = true;
  auto* mover = test::AddPathMover(lift, {{0, 0, 0}, {0, 4, 0}, {3, 4, 0}}, 3, 0.2f);
  mover->SetEnabled(false);  // still until the character stands on it
  w.scene.EndDeferredAwake({lift});
  auto p = w.MakeOneWay({0, 3, 0}, 3, &lift->transform());
  p.object->transform().SetLocalPosition({0, -0.15f, 0});
  w.Spawn({0, 4.05f, 0}, test::kAllJumpClimbModules);
  w.Settle();
  mover->SetEnabled(true);
  for (int i = 0; i < 600; ++i) {
    w.Step();
    const float onTop = w.Pos().y - (lift->transform().position().y + 1.0f);
    ASSERT_NEAR(onTop, 0, 0.12f) << "step " << i;
    ASSERT_FALSE(p.oneWay->IsIgnoringCollider(w.body)) << "step " << i;
  }
}

}  // namespace
}  // namespace bw
