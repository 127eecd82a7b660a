// Ladder and net climbing on a real character.
#include <gtest/gtest.h>

#include <cmath>

#include "jump_climb_world.h"

namespace bw {
namespace {

using test::JumpClimbWorld;

// Flat ground at y 0 with a ladder whose segment of capsule centres starts one unit up
// (where a standing character's centre is) at x = 2; the character stands left of it.
struct LadderWorld : JumpClimbWorld {
  Ladder* ladder = nullptr;
  // The default x of 1.8 stands the character 0.2 left of the ladder, near enough to grab it yet
  // far enough for the snap onto x = 2 to show. The ladder runs from y 1 to 1 + height.
  explicit LadderWorld(float height = 6, float x = 1.8f) {
    Ground(0);
    ladder = MakeLadder({2, 1.0f, 0}, height);
    Spawn({x, 1.05f, 0});
    Settle(20);  // also past the opening cool-down
  }
  LadderClimbModule* Climb() { return Module<LadderClimbModule>("LadderClimb"); }
};

TEST(LadderClimb, AtTheFootNeutralAndDownDoNotGrabAndUpDoes) {
  LadderWorld w;
  for (Vec2 stick : {Vec2(0, 0), Vec2(0, -1)}) {
    w.Hold(stick.x, stick.y);
    w.Step(5);
    EXPECT_EQ(w.Running(), "") << stick.y;
  }
  w.Hold(0, 1);
  w.Step();
  EXPECT_EQ(w.Running(), "LadderClimb");
  EXPECT_NEAR(w.Pos().x, 2, 1e-4f) << "snapped onto the ladder";
  // Read after the grabbing step, so the snap is not counted: ten steps of 0.02 s at climb speed 4
  // must then add 0.8.
  const float y0 = w.Pos().y;
  w.Step(10);
  EXPECT_NEAR(w.Pos().y - y0, 4 * 0.2f, 0.05f);
  EXPECT_EQ(w.Climb()->GetSpriteState(), "Climb");
  w.Hold(0, 0);
  w.Step();
  EXPECT_EQ(w.Climb()->GetSpriteState(), "ClimbIdle");
  EXPECT_EQ(w.Running(), "LadderClimb") << "hangs on without input";
}

TEST(LadderClimb, ADiagonalDoesNotMoveOnALadderButDoesOnANet) {
  LadderWorld w;
  // With side exits closed, a stick read as Right cannot end the climb, which leaves only the
  // movement to check.
  w.Climb()->m_CanExitSidesOfLadder = false;
  w.Hold(0, 1);
  w.Step(10);
  ASSERT_EQ(w.Running(), "LadderClimb");
  const Vec3 at = w.Pos();
  w.Hold(0.8f, 0.6f);  // reads Right
  w.Step(10);
  EXPECT_EQ(w.Running(), "LadderClimb");
  EXPECT_NEAR(Vec3::Distance(w.Pos(), at), 0, 1e-3f);

  JumpClimbWorld n;
  n.Ground(0);
  n.MakeNet({2, 3, 0}, 4, 4);  // x 0..4, y 1..5
  n.Spawn({1.5f, 1.05f, 0});
  n.Settle(20);
  n.Hold(0, 1);
  n.Step(10);
  ASSERT_EQ(n.Running(), "NetClimb");
  const Vec3 from = n.Pos();
  n.Hold(0.8f, 0.6f);
  n.Step(10);
  // On a net each axis of the stick scales the speed of 3.5 by itself: 0.2 s at (0.8, 0.6) gives
  // 0.56 across and 0.42 up.
  EXPECT_NEAR(n.Pos().x - from.x, 0.8f * 3.5f * 0.2f, 0.02f);
  EXPECT_NEAR(n.Pos().y - from.y, 0.6f * 3.5f * 0.2f, 0.02f);
}

TEST(LadderClimb, PastAClosedTopItStopsAtTheHighestPoint) {
  LadderWorld w(3);
  w.Hold(0, 1);
  // 80 steps at speed 4 would cover 6.4 units, over twice this ladder's 3, so Up is still pushing
  // long after the top at y 1 + 3 = 4.
  w.Step(80);
  EXPECT_EQ(w.Running(), "LadderClimb");
  EXPECT_NEAR(w.Pos().y, 4.0f, 1e-3f);
  EXPECT_NEAR(w.Pos().x, 2.0f, 1e-3f);
}

TEST(LadderClimb, ReleaseHeldBeforeGrabbingDoesNotLetGoAndAPressDuringTheClimbDoes) {
  LadderWorld w;
  w.Button(w.release, true);
  w.Step(3);
  w.Hold(0, 1);
  w.Step(10);
  EXPECT_EQ(w.Running(), "LadderClimb");
  // The button has to come up first, so that the tap below counts as a new press made during the
  // climb.
  w.Button(w.release, false);
  w.Step();
  w.Hold(0, 0);
  w.Step(2);
  const float y = w.Pos().y;
  w.Tap(w.release);
  EXPECT_EQ(w.Running(), "");
  w.Step(5);
  EXPECT_LT(w.Pos().y, y) << "let go: falls";
}

TEST(LadderClimb, AfterAJumpOffTheSameLadderCannotBeRegrabbedUntilTheCoolDownPasses) {
  LadderWorld w(8);
  auto* climb = w.Climb();
  climb->m_LadderClimbCoolDown = 0.5f;
  w.Hold(0, 1);
  // 0.8 s of climbing gains about 3.2 units, which leaves well over 4 units of ladder above the
  // character for the jump to stay alongside.
  w.Step(40);
  ASSERT_EQ(w.Running(), "LadderClimb");
  w.Tap(w.jump);  // straight up: still beside the ladder
  EXPECT_EQ(w.Running(), "");
  EXPECT_NEAR(w.Vel().y, 14, 1.2f);
  const float jumpedAt = climb->m_LastLadderClimbTime;
  // Up is held all along; the ladder is in reach the whole time.
  ASSERT_TRUE(w.StepUntil([&] { return w.Running() == "LadderClimb"; }, 100));
  EXPECT_GE(w.scene.time().fixedTime - jumpedAt, 0.5f - 1e-3f);
  ASSERT_NE(climb->FindLadder(), nullptr);
}

TEST(LadderClimb, DownOnAOneWayPlatformDropsThroughItOntoTheLadderBelowOnlyWithPassThrough) {
  for (bool pass : {true, false}) {
    JumpClimbWorld w;
    w.Ground(0);
    auto p = w.MakeOneWay({2, 4, 0}, 3);
    w.MakeLadder({2, 1.0f, 0}, 5);  // runs up through the plank, 2 above its top
    w.Spawn({2.2f, 5.05f, 0});
    w.Settle(20);
    ASSERT_TRUE(w.Grounded());
    w.Module<LadderClimbModule>("LadderClimb")->m_CanPassThroughOneWayPlatforms = pass;
    w.Hold(0, -1);
    // 0.8 s at speed 4 is up to 3.2 units down from the standing centre at 5, enough to get below
    // the plank.
    w.Step(40);
    if (pass) {
      EXPECT_EQ(w.Running(), "LadderClimb");
      EXPECT_LT(w.Pos().y, 4.0f) << "climbed down through the plank";
      // The plank may block again only once the capsule is clear: with its centre at 2.9 its top
      // is at 3.9, below the plank's top at 4.
      EXPECT_TRUE(p.oneWay->IsIgnoringCollider(w.body) || w.Pos().y < 2.9f);
    } else {
      EXPECT_EQ(w.Running(), "");
      EXPECT_NEAR(w.Pos().y, 5.0f, 0.08f);
    }
  }
}

TEST(LadderClimb, ClimbingOffTheTopOntoTheFloorBesideItNeverLeavesTheCapsuleInTheFloor) {
  JumpClimbWorld w;
  w.Ground(0);
  w.Box({5, 2, 0}, {4, 4, 4}, 0, "Ledge");  // x 3..7, top y 4
  w.MakeLadder({2.7f, 1.0f, 0}, 4.6f);      // top 5.6: half a unit over a standing centre
  w.Spawn({2.4f, 1.05f, 0});
  w.Settle(20);
  w.Hold(0, 1);
  // Overlap is checked after every step, since a brief push into the ledge could be resolved again
  // before the loop ends.
  for (int i = 0; i < 100; ++i) {
    w.Step();
    ASSERT_FALSE(w.Overlapping(*w.c.collider)) << "climbing, step " << i;
  }
  ASSERT_EQ(w.Running(), "LadderClimb");
  w.Hold(1, 0.2f);  // step off sideways onto the ledge
  for (int i = 0; i < 100; ++i) {
    // Letting go of the stick after 0.3 s lets the character come to rest on the ledge, which ends
    // at x 7.
    if (i == 15) w.Hold(0, 0);
    w.Step();
    ASSERT_FALSE(w.Overlapping(*w.c.collider)) << "stepping off, step " << i;
  }
  EXPECT_TRUE(w.Grounded());
  EXPECT_GT(w.Pos().x, 3.2f);
  EXPECT_NEAR(w.Pos().y, 5.0f, 0.08f);
}

struct NetWorld : JumpClimbWorld {
  Net* net = nullptr;
  // The net's lowest capsule centre, 0.95, lies just under the standing centre of 1, so a climber
  // can touch the floor while still on the net.
  NetWorld() {
    Ground(0);
    net = MakeNet({2, 2.95f, 0}, 4, 4);  // x 0..4, capsule centres y 0.95..4.95
    Spawn({1.5f, 1.05f, 0});
    Settle(20);
  }
};

TEST(NetClimb, ReachingTheGroundKeepsClimbingAndDownOnPlainGroundEndsIt) {
  NetWorld w;
  w.Hold(0, 1);
  w.Step(20);
  ASSERT_EQ(w.Running(), "NetClimb");
  w.Module<NetClimbModule>("NetClimb")->m_CanExitSidesOfNet = false;
  w.Hold(1, 0);  // across, held at the closed side
  w.Step(80);
  EXPECT_EQ(w.Running(), "NetClimb");
  EXPECT_NEAR(w.Pos().x, 4.0f, 1e-3f);
  // The sideways part outweighs the downward one, so this is not the plain Down that ends the
  // climb further below.
  w.Hold(-1, -0.5f);  // left and a little down: along the bottom edge, on the floor
  ASSERT_TRUE(w.StepUntil([&] { return w.Grounded(); }, 200));
  w.Step(10);
  EXPECT_TRUE(w.Grounded());
  EXPECT_EQ(w.Running(), "NetClimb") << "the ground alone does not end a net climb";
  w.Hold(0, -1);
  w.Step(2);
  EXPECT_EQ(w.Running(), "");
  EXPECT_FALSE(w.Overlapping(*w.c.collider));
}

TEST(NetClimb, JumpOffAndReleaseEndItAndStartTheCoolDown) {
  NetWorld w;
  auto* climb = w.Module<NetClimbModule>("NetClimb");
  w.Hold(0, 1);
  w.Step(20);
  ASSERT_EQ(w.Running(), "NetClimb");
  w.Hold(1, 0);
  w.Tap(w.jump);
  EXPECT_EQ(w.Running(), "");
  EXPECT_NEAR(w.Vel().x, 6, 0.5f);
  EXPECT_GT(w.Vel().y, 12);
  // The tolerance is just over one 0.02 s step, so the cool-down must have started with the jump.
  EXPECT_NEAR(climb->m_LastNetClimbTime, w.scene.time().fixedTime, 0.021f);
  w.Hold(0, 1);
  w.Step(5);
  EXPECT_EQ(w.Running(), "") << "in the cool-down";
  ASSERT_TRUE(w.StepUntil([&] { return w.Running() == "NetClimb"; }, 60));
  w.Tap(w.release);
  EXPECT_EQ(w.Running(), "");
}

}  // namespace
}  // namespace bw
