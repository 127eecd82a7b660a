// The wall modules on a real character against real walls: when each one takes the
// character and lets it go, what it does to the motion, and the robustness cases (stacked
// boxes, climbing over the top, a moving wall, an overhang).
#include <gtest/gtest.h>

#include <cmath>

#include "abilities/wall/wall_climb_module.h"
#include "abilities/wall/wall_run_module.h"
#include "abilities/wall/wall_sliding_module.h"
#include "abilities/wall/wall_stick_module.h"
#include "wallground_world.h"

namespace bw {
namespace {

using test::WallGroundWorld;

// A floor at y = 0 and a tall wall whose left face is at x = 2.
struct Shaft : WallGroundWorld {
  explicit Shaft(const std::vector<std::string>& modules, const char* wallTag = "Climbable", float wallTop = 20) {
    Floor(0);
    Box({3, wallTop / 2, 0}, {2, wallTop, 4}, wallTag, "Wall");
    Character({1.72f, 6, 0}, modules);
    Step();
  }
};

TEST(WallSlide, TakesAFallingCharacterBrakesItAndLetsGoJustAboveTheFloor) {
  Shaft w({"WallSlideModule"});
  w.Move(1, 0);  // into the wall, as a player would
  w.Step();
  w.Move(0, 0);
  EXPECT_EQ(w.Running(), "WallSlide");
  float lowest = 0;
  bool letGo = false;
  float letGoHeight = 0;
  for (int i = 0; i < 200 && !w.Grounded(); ++i) {
    w.Step();
    ASSERT_FALSE(w.Overlapping()) << i;
    if (w.Running() == "WallSlide") {
      lowest = std::fmin(lowest, w.Vel().y);
      EXPECT_NEAR(w.Pos().x, 1.75f, 0.03f) << "pulled flush against the wall";
    } else if (!letGo) {
      letGo = true;
      letGoHeight = w.collider->GetDownCenter(false).y;
    }
  }
  EXPECT_TRUE(w.Grounded());
  // Gravity 40 against friction 34 per second: free fall (55) would reach about 20 units
  // per second from this height, the slide creeps up to about 5.
  EXPECT_GT(lowest, -8.0f);
  EXPECT_LT(lowest, -1.0f);
  ASSERT_TRUE(letGo);
  // Let go once the floor is within radius + 0.5 below the lower sphere's centre.
  EXPECT_LE(letGoHeight, 0.25f + 0.5f + 0.2f);
  EXPECT_GT(letGoHeight, 0.25f);
}

TEST(WallSlide, PushingAwayLeavesTheWallAndAGroundedCharacterNeverSlides) {
  Shaft w({"WallSlideModule"});
  w.Move(1, 0);
  w.Step(3);
  ASSERT_EQ(w.Running(), "WallSlide");
  w.Move(-1, 0);
  const int off = w.StepUntil([&] { return w.Running().empty(); }, 30);
  EXPECT_GT(off, 0);
  w.Step(5);
  EXPECT_LT(w.Pos().x, 1.6f) << "the escape carries the character away from the wall";
  w.Move(1, 0);
  w.StepUntil([&] { return w.Grounded(); });
  w.Step(20);
  EXPECT_TRUE(w.Grounded());
  EXPECT_EQ(w.Running(), "") << "standing against the wall is walking, not sliding";
}

TEST(WallSlide, FrictionSlowerThanOneStepStopsTheMotionAlongTheWallExactly) {
  Shaft w({"WallSlideModule"});
  auto* slide = w.Module<WallSlidingModule>("WallSlide");
  ASSERT_NE(slide, nullptr);
  slide->m_WallNormal = Vec3(-1, 0, 0);
  // 34 per second over 0.02 s is 0.68: a slower slide stops dead, a faster one loses 0.68.
  EXPECT_EQ(Vec2(0.3f, -0.1f) + slide->GetFrictionAlongWall({0.3f, -0.1f}), Vec2(0.3f, 0));
  const Vec2 fast = Vec2(0, -3) + slide->GetFrictionAlongWall({0, -3});
  EXPECT_NEAR(fast.y, -2.32f, 1e-5f);
  // Upward motion is left alone unless asked for.
  EXPECT_EQ(slide->GetFrictionAlongWall({0, 3}), Vec2(0, 0));
  slide->m_ApplyFrictionIfGoingUpwards = true;
  EXPECT_NEAR(slide->GetFrictionAlongWall({0, 3}).y, -0.68f, 1e-5f);
}

TEST(WallSlide, SlidesDownAWallOfStackedBoxesWithoutSnagging) {
  WallGroundWorld w;
  w.Floor(0);
  // Twelve boxes of one unit stacked into one flat wall face at x = 2.
  for (int i = 0; i < 12; ++i) w.Box({2.5f, i + 0.5f, 0}, {1, 1, 4}, nullptr, "Brick");
  w.Character({1.72f, 10, 0}, {"WallSlideModule"});
  w.Move(1, 0);
  w.Step();
  w.Move(0, 0);
  ASSERT_EQ(w.Running(), "WallSlide");
  float prevY = w.Pos().y;
  int stalls = 0;
  while (w.Running() == "WallSlide") {
    w.Step();
    ASSERT_FALSE(w.Overlapping());
    const float y = w.Pos().y;
    if (y >= prevY - 1e-4f) ++stalls;  // a seam would catch the capsule and stop it
    prevY = y;
    ASSERT_LT(w.scene.time().frameCount, 600);
  }
  EXPECT_EQ(stalls, 0);
  EXPECT_LT(w.Pos().y, 2.5f) << "slid all the way down to the floor's escape height";
}

TEST(WallClimb, ClimbsOnlyWithAClearUpOrDownReading) {
  Shaft w({"WallClimbModule"});
  w.Move(1, 0);
  w.Step();
  ASSERT_EQ(w.Running(), "WallClimb");
  w.Move(0, 0);
  w.Step(5);
  const float hang = w.Pos().y;
  w.Step(10);
  EXPECT_NEAR(w.Pos().y, hang, 1e-3f) << "neutral input hangs on the wall";
  EXPECT_EQ(w.Module<AbilityModule>("WallClimb")->GetSpriteState(), "LedgeHang");

  struct Case {
    Vec2 stick;
    float dy;  // over 25 steps (0.5 s) at speed 4
  } cases[] = {{{0, 1}, 2.0f}, {{0, -1}, -2.0f}, {{-0.9f, 0.5f}, 0}, {{0.9f, 0.5f}, 0}, {{0.5f, 0.9f}, 0.9f * 2}};
  for (const Case& k : cases) {
    w.Move(k.stick.x, k.stick.y);
    w.Step();  // sampled at the end of this frame, read by the next step
    const float y0 = w.Pos().y;
    w.Step(25);
    EXPECT_EQ(w.Running(), "WallClimb") << k.stick.x << "," << k.stick.y;
    EXPECT_NEAR(w.Pos().y - y0, k.dy, 0.06f) << k.stick.x << "," << k.stick.y;
  }
  w.Move(0, 1);
  w.Step();
  EXPECT_EQ(w.Module<AbilityModule>("WallClimb")->GetSpriteState(), "WallRun");
}

TEST(WallClimb, EndsOnTheFloorAndIgnoresWallsWithoutItsTag) {
  {
    Shaft w({"WallClimbModule"});
    w.Move(0, -1);
    w.Step();
    ASSERT_EQ(w.Running(), "WallClimb");
    EXPECT_GT(w.StepUntil([&] { return w.Grounded(); }), 0);
    w.Step();
    EXPECT_EQ(w.Running(), "") << "climbed down onto the floor";
    EXPECT_FALSE(w.Overlapping());
  }
  {
    Shaft w({"WallClimbModule"}, "Untagged");
    w.Move(1, 0);
    w.Step(3);
    EXPECT_EQ(w.Running(), "") << "a wall without the Climbable tag is not climbed";
  }
}

TEST(WallClimb, ClimbingOverTheTopLeavesTheCapsuleUprightOnTheUpperFace) {
  Shaft w({"WallClimbModule"}, "Climbable", 8);
  w.Move(0.5f, 1);  // up, and a little towards the wall
  w.Step();
  ASSERT_EQ(w.Running(), "WallClimb");
  bool ended = false;
  for (int i = 0; i < 300 && !(w.Grounded() && w.Pos().x > 2.3f); ++i) {
    w.Step();
    ASSERT_FALSE(w.Overlapping()) << i;
    ended |= w.Running().empty();
  }
  EXPECT_TRUE(ended);
  EXPECT_TRUE(w.Grounded());
  EXPECT_GT(w.Pos().x, 2.3f);
  EXPECT_NEAR(w.Pos().y, w.StandY(8), 0.05f) << "standing on the wall's upper face";
  EXPECT_NEAR(w.Up().y, 1, 1e-4f);
}

TEST(WallClimb, UnderAnOverhangTurnsAboutTheHeadAndBackUprightAtTheEnd) {
  WallGroundWorld w;
  w.Floor(0);
  // A wall leaning over the character by 12 degrees: its face looks down-left.
  GameObject* o = w.Box({3, 6, 0}, {2, 12, 4}, "Climbable", "Overhang");
  o->transform().SetRotation(Quat::Euler(0, 0, 12));
  w.Character({0.8f, 6, 0}, {"WallClimbModule"});
  w.Move(1, 0);
  const int grabbed = w.StepUntil([&] { return w.Running() == "WallClimb"; }, 60);
  ASSERT_GT(grabbed, 0);
  auto* climb = w.Module<WallClimbModule>("WallClimb");
  EXPECT_LT(climb->m_WallNormal.y, 0);
  EXPECT_EQ(climb->m_RotateMethod, RotateMethod::FromTop);
  w.Move(0, 0);
  w.Step(3);
  EXPECT_GT(Vec3::Dot(w.Up(), Vec3(0, 1, 0)), 0.9f);
  EXPECT_LT(w.Up().x, -0.2f) << "the capsule lies along the leaning wall";
  const Vec3 head = w.collider->GetUpCenter(false);
  climb->EndModule();
  EXPECT_NEAR(w.Up().y, 1, 1e-4f);
  EXPECT_LT((w.collider->GetUpCenter(false) - head).Magnitude(), 1e-3f) << "turned about the head";
  EXPECT_FALSE(w.Overlapping());
}

TEST(WallClimb, AMovingWallCarriesAClingingCharacterWithoutJitter) {
  WallGroundWorld w;
  w.Floor(-20);
  // A wall that glides right and up and back, face at x = 2 at the start.
  GameObject* wall = w.Mover({3, 6, 0}, {2, 12, 4}, {{0, 0, 0}, {4, 2, 0}}, 1.5f, "Climbable");
  w.Character({1.72f, 6, 0}, {"WallClimbModule"});
  w.Move(1, 0);
  w.Step();
  w.Move(0, 0);
  ASSERT_EQ(w.Running(), "WallClimb");
  Vec3 offset = w.Pos() - wall->transform().position();
  for (int i = 0; i < 200; ++i) {
    w.Step();
    ASSERT_EQ(w.Running(), "WallClimb") << i;
    ASSERT_FALSE(w.Overlapping()) << i;
    const Vec3 now = w.Pos() - wall->transform().position();
    // Carried with the wall: the offset to it drifts by less than a hair per step.
    EXPECT_LT((now - offset).Magnitude(), 0.02f) << i;
    offset = now;
  }
  EXPECT_GT(wall->transform().position().x, 4.5f) << "the wall did move";
}

TEST(WallStick, OnlyWhilePushingIntoTheWall) {
  Shaft w({"WallStickModule"});
  struct Case {
    Vec2 stick;
    bool sticks;
  } cases[] = {{{1, 0}, true}, {{0, 0}, false}, {{-1, 0}, false}, {{0, 1}, false}, {{0.7f, -0.7f}, true}};
  for (const Case& k : cases) {
    Shaft s({"WallStickModule"});
    s.Move(k.stick.x, k.stick.y);
    s.Step(2);
    EXPECT_EQ(s.Running() == "WallStick", k.sticks) << k.stick.x << "," << k.stick.y;
    if (k.sticks) {
      const float y = s.Pos().y;
      s.Step(20);
      EXPECT_NEAR(s.Pos().y, y, 1e-3f) << "holds still";
      EXPECT_EQ(s.Module<AbilityModule>("WallStick")->GetSpriteState(), "WallSlide");
    }
  }
}

// A character jumping at the wall from the floor, 0.75 units away from it (the jump held,
// so it is not cut short).
struct RunUp : WallGroundWorld {
  explicit RunUp(const std::vector<std::string>& modules = {"WallRunModule"}) {
    Floor(0);
    Box({3, 10, 0}, {2, 20, 4}, nullptr, "Wall");
    Character({1.0f, StandY(0), 0}, modules);
    Step(30);  // settle; the start counts as a fresh jump for a moment
  }
  void JumpAtWall() {
    Move(1, 0);
    Hold("Jump");
  }
};

TEST(WallRun, StartsOnTheFirstContactAfterAJumpAndRunsOutOfUpwardSpeed) {
  RunUp w;
  w.JumpAtWall();
  const int started = w.StepUntil([&] { return w.Running() == "WallRun"; }, 40);
  ASSERT_GT(started, 0);
  const float vStart = w.Vel().y;
  EXPECT_GT(vStart, 4.0f);
  float prev = vStart;
  while (w.Running() == "WallRun") {
    w.Step();
    ASSERT_FALSE(w.Overlapping());
    if (w.Running() == "WallRun") {
      // 40 per second along a vertical wall: 0.8 a step.
      EXPECT_NEAR(w.Vel().y, prev - 0.8f, 0.05f);
      prev = w.Vel().y;
    }
    ASSERT_LT(w.scene.time().frameCount, 400);
  }
  EXPECT_LE(prev, 0.8f + 1e-3f) << "ends once the speed up the wall is used up";
  // The same contact does not run again while the character keeps touching the wall.
  w.StepUntil([&] { return w.Grounded(); });
  EXPECT_EQ(w.Running(), "");
}

TEST(WallRun, OneRunPerContactRearmedByAJumpOrByLeavingTheWall) {
  RunUp w;
  auto* run = w.Module<WallRunModule>("WallRun");
  w.JumpAtWall();
  ASSERT_GT(w.StepUntil([&] { return w.Running() == "WallRun"; }, 40), 0);
  // Cut the run short while still rising: the contact is spent.
  w.Hold("Crouch");
  EXPECT_GT(w.StepUntil([&] { return w.Running().empty(); }, 3), 0);
  w.Let("Crouch");
  ASSERT_GT(w.Vel().y, 0);
  w.Step(3);
  EXPECT_EQ(w.Running(), "") << "the wall already used does not run again";
  EXPECT_TRUE(run->m_IsAlreadyTouchingWall);
  // Leaving the wall clears it.
  w.Move(-1, 0);
  w.StepUntil([&] { return !w.collider->IsCompletelyTouchingWall(); }, 30);
  w.Step();
  EXPECT_FALSE(run->m_IsAlreadyTouchingWall);

  // A character that lands against the wall without ever leaving it keeps the contact
  // spent; the next jump re-arms it.
  RunUp again;
  again.JumpAtWall();
  ASSERT_GT(again.StepUntil([&] { return again.Running() == "WallRun"; }, 40), 0);
  again.Let("Jump");
  ASSERT_GT(again.StepUntil([&] { return again.Grounded(); }, 200), 0);
  ASSERT_TRUE(again.collider->IsCompletelyTouchingWall());
  auto* spent = again.Module<WallRunModule>("WallRun");
  EXPECT_TRUE(spent->m_IsAlreadyTouchingWall) << "the ground does not clear it";
  again.Step(5);
  again.Hold("Jump");
  EXPECT_GT(again.StepUntil([&] { return again.Running() == "WallRun"; }, 10), 0) << "the jump re-arms the run";
}

TEST(WallRun, HoldingDownOrCrouchRefusesTheRun) {
  for (int k = 0; k < 2; ++k) {
    RunUp w;
    if (k == 0) w.Hold("Crouch");
    w.JumpAtWall();
    if (k == 1) w.Move(0.3f, -0.9f);
    bool ran = false;
    for (int i = 0; i < 40; ++i) {
      w.Step();
      ran |= w.Running() == "WallRun";
    }
    EXPECT_FALSE(ran) << k;
  }
}

TEST(WallModules, GroundedOrJumpingAwayEndsThemAndAllFourShareOneWallTogether) {
  RunUp w(test::AllWallGroundModules());
  w.JumpAtWall();
  ASSERT_GT(w.StepUntil([&] { return w.Running() == "WallRun"; }, 40), 0);
  // Pushing into the wall after the run: clinging.
  const int stuck = w.StepUntil([&] { return w.Running() == "WallStick"; }, 80);
  EXPECT_GT(stuck, 0);
  // Letting go: sliding down.
  w.Move(0, 0);
  EXPECT_GT(w.StepUntil([&] { return w.Running() == "WallSlide"; }, 10), 0);
  // Down to the floor: nothing runs there.
  EXPECT_GT(w.StepUntil([&] { return w.Grounded(); }, 200), 0);
  w.Step();
  EXPECT_EQ(w.Running(), "");
  EXPECT_NEAR(w.Up().y, 1, 1e-4f);
  EXPECT_FALSE(w.Overlapping());
}

}  // namespace
}  // namespace bw
