// Riding ziplines and skate lines with the real controller, collider, solver and Bullet
// world, input through PlayerInput.
#include <gtest/gtest.h>

#include <cmath>

#include "zipline_world.h"

namespace bw::test {
namespace {

constexpr float kDt = 0.02f;

TEST(ZiplineModule, FallingOntoASlopeGrabsRidesDownhillUnderTheCapAndLetsGoBeforeTheEnd) {
  ZiplineWorld w;
  w.Ground(-20);
  LineParts p = w.MakeLine({0, 6, 0}, {20, 2, 0}, {}, false, 1.5f);
  w.SpawnRider({2, 5.85f, 0});  // the upper sphere starts 1 above the line
  ASSERT_TRUE(w.StepUntil([&] { return w.Running() == "Zipline"; }, 30));
  EXPECT_LE(w.OffLine(*p.line), 1e-3f);
  EXPECT_EQ(w.c.controller->GetCurrentSpriteState(), "Zipline");
  const Vec2 up = w.c.controller->GetCurrentVisualUp();
  EXPECT_NEAR(up.x, p.line->GetLinearUpDirection().x, 1e-5f);
  EXPECT_GT(up.y, 0.9f);
  float lastX = w.Pos().x, fastest = 0, distAtRelease = -1;
  for (int i = 0; i < 400 && w.Running() == "Zipline"; ++i) {
    const float left = p.line->GetDistToEnd(w.Zip()->GetAttachPoint(), {1, -0.2f, 0});
    w.Step();
    if (w.Running() != "Zipline") {
      distAtRelease = left;
      break;
    }
    EXPECT_LE(w.OffLine(*p.line), 1e-3f);
    EXPECT_GE(w.Pos().x, lastX);  // always downhill
    lastX = w.Pos().x;
    fastest = std::fmax(fastest, w.Vel().Magnitude());
  }
  EXPECT_NEAR(fastest, 11, 22 * kDt + 0.01f);  // reaches the cap, overshoots by a step at most
  // Let go with 1.5 or less left, having ridden to within a step of that.
  ASSERT_GE(distAtRelease, 0);
  EXPECT_LT(distAtRelease, 1.5f + 11 * kDt + 0.05f);
  EXPECT_GE(w.Zip()->m_LastZiplineClimbTime, w.scene.time().fixedTime - kDt);
}

TEST(ZiplineModule, LetGoCountsOnlyTowardsTheEndTheRideHeadsFor) {
  struct Case {
    float vx;
    bool keepsRiding;
  };
  for (const Case c : {Case{3, true}, Case{-3, false}}) {
    SCOPED_TRACE(c.vx);
    ZiplineWorld w;
    w.MakeLine({0, 5, 0}, {10, 5, 0}, {}, false, 1.5f);
    w.SpawnRider({1, 4.35f, 0});  // 1 from Anchor1: inside the let-go distance of that end
    w.c.collider->SetVelocity({c.vx, -1});
    w.Step();
    // Either way the line was caught (grabbing does not look at the end) ...
    EXPECT_NEAR(w.Zip()->m_LastZiplineClimbTime, c.keepsRiding ? 0 : w.scene.time().fixedTime, 1e-6f);
    // ... but heading for the near end lets go in the same step.
    EXPECT_EQ(w.Running() == "Zipline", c.keepsRiding);
    w.Step(5);
    EXPECT_EQ(w.Running() == "Zipline", c.keepsRiding);
  }
}

TEST(ZiplineModule, RisingThroughALineNeverGrabsItAndFallingBackDoes) {
  ZiplineWorld w;
  w.Ground(0);
  LineParts p = w.MakeLine({-6, 2.6f, 0}, {6, 2.6f, 0});
  w.SpawnRider({0, 1.01f, 0}, {"Zipline"});
  w.Settle();
  ASSERT_TRUE(w.Grounded());
  w.Button(w.jump, true);  // a full jump: the upper sphere passes the line on the way up
  float highest = 0;
  bool grabbed = false;
  for (int i = 0; i < 120 && !grabbed; ++i) {
    w.Step();
    const float up = w.c.collider->GetUpCenter().y;
    grabbed = w.Running() == "Zipline";
    if (!grabbed) highest = std::fmax(highest, up);
  }
  EXPECT_GT(highest, 2.6f + 2);
  ASSERT_TRUE(grabbed);
  EXPECT_LE(w.OffLine(*p.line), 1e-3f);
  EXPECT_LE(w.Vel().y, 0);
}

TEST(ZiplineModule, SkateLineIsChosenOnlyWhenAtLeastAsCloseAsTheBestNormalLine) {
  // The capsule's spheres sit at y 10.75 (upper) and 9.25 (lower); distances are exact in
  // binary so "as close" is exactly equal.
  struct Case {
    const char* what;
    float normalGap, skateGap;  // 0: no such line
    const char* expected;       // "normal", "skate" or "none"
  };
  const Case cases[] = {
      {"skate closer", 0.25f, 0.125f, "skate"},
      {"equally close", 0.25f, 0.25f, "skate"},
      {"normal closer", 0.125f, 0.25f, "normal"},
      {"only a skate line", 0, 0.5f, "skate"},
      {"normal line out of reach", 0.75f, 0, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZiplineWorld w;
    w.SpawnRider({0, 10, 0});
    ASSERT_NEAR(w.c.collider->GetUpCenter().y, 10.75f, 1e-6f);
    ASSERT_NEAR(w.c.collider->GetDownCenter().y, 9.25f, 1e-6f);
    Zipline* normal = nullptr;
    Zipline* skate = nullptr;
    if (c.normalGap > 0) normal = w.MakeLine({-4, 10.75f + c.normalGap, 0}, {4, 10.75f + c.normalGap, 0}).line;
    if (c.skateGap > 0) skate = w.MakeLine({-4, 9.25f - c.skateGap, 0}, {4, 9.25f - c.skateGap, 0}, {}, true).line;
    for (Zipline* l : {normal, skate})
      if (l) l->UpdateCollider();
    Zipline* found = w.Zip()->FindZipline();
    const std::string got = !found ? "none" : found == skate ? "skate" : "normal";
    EXPECT_EQ(got, c.expected);
  }
}

TEST(ZiplineModule, SkateLineCarriesTheCharacterOnItsFeet) {
  ZiplineWorld w;
  LineParts p = w.MakeLine({0, 4, 0}, {14, 2, 0}, {}, true, 1);
  w.SpawnRider({2, 4.96f, 0});
  ASSERT_TRUE(w.StepUntil([&] { return w.Running() == "Zipline"; }, 40));
  EXPECT_EQ(w.c.controller->GetCurrentSpriteState(), "Skateline");
  EXPECT_TRUE(w.Zip()->m_IsSkating);
  w.Step(20);
  EXPECT_LE(Vec3::Distance(w.c.collider->GetDownCenter(), p.line->GetClosestPointOnZipline(w.c.collider->GetDownCenter())),
            1e-3f);
  EXPECT_GT(w.Pos().y, p.line->GetClosestPointOnZipline(w.Pos()).y);  // standing on it, not hanging
}

TEST(ZiplineModule, MoveDownOrClimbReleaseLetsGo) {
  {
    ZiplineWorld w;
    w.MakeLine({-6, 5, 0}, {6, 5, 0});
    w.SpawnRider({0, 4.35f, 0});
    w.Hold(0, -1);
    for (int i = 0; i < 40; ++i) {
      w.Step();
      EXPECT_NE(w.Running(), "Zipline");
    }
    EXPECT_LT(w.c.collider->GetUpCenter().y, 4);  // fell past it
  }
  {
    ZiplineWorld w;
    w.MakeLine({-6, 5, 0}, {6, 5, 0});
    w.SpawnRider({0, 4.35f, 0});
    ASSERT_TRUE(w.StepUntil([&] { return w.Running() == "Zipline"; }, 30));
    w.Button(w.release, true);
    w.Step(2);
    EXPECT_NE(w.Running(), "Zipline");
    w.Step(10);
    EXPECT_LT(w.c.collider->GetUpCenter().y, 4.5f);
  }
}

TEST(ZiplineModule, BlockedRideStepStopsOnTheLine) {
  ZiplineWorld w;
  LineParts p = w.MakeLine({0, 5, 0}, {12, 5, 0});
  w.Box({2.5f, 3.5f, 0}, {1, 1, 2});  // hangs in the rider's way, below the line
  w.SpawnRider({8, 4.35f, 0});
  w.c.collider->SetVelocity({-4, -1});
  ASSERT_TRUE(w.StepUntil([&] { return w.Running() == "Zipline"; }, 5));
  // Each blocked step waits on the line at speed 0; from there the ride creeps up to the
  // box in ever shorter steps until no step fits.
  int stillFor = 0, stops = 0;
  for (int i = 0; i < 300 && stillFor < 30; ++i) {
    w.Step();
    ASSERT_EQ(w.Running(), "Zipline");
    EXPECT_LE(w.OffLine(*p.line), 1e-3f);
    EXPECT_FALSE(w.Overlapping(*w.c.collider));
    EXPECT_GE(w.Pos().x, 3 + 0.25f - 0.01f);
    const bool still = w.Vel().SqrMagnitude() == 0;
    stops += still && stillFor == 0;
    stillFor = still ? stillFor + 1 : 0;
  }
  EXPECT_EQ(stillFor, 30);
  EXPECT_GE(stops, 1);
  EXPECT_LT(w.Pos().x, 3 + 0.25f + 0.02f);
}

TEST(ZiplineModule, JumpLeavesTheLineWithTheJumpVelocityAndTheCoolDownKeepsItOff) {
  ZiplineWorld w;
  LineParts p = w.MakeLine({-10, 5, 0}, {10, 4, 0});
  w.SpawnRider({-8, 4.25f, 0}, {"Zipline"});
  ASSERT_TRUE(w.StepUntil([&] { return w.Running() == "Zipline"; }, 30));
  w.Step(10);
  const float vx = w.Vel().x;
  w.Button(w.jump, true);  // held: a full jump, not cut short
  w.Step();
  EXPECT_NE(w.Running(), "Zipline");
  EXPECT_NEAR(w.Vel().y, w.c.controller->m_JumpVelocity, 1e-4f);
  EXPECT_NEAR(w.Vel().x, vx, 1.5f);
  for (int i = 0; i < 15; ++i) {  // 0.3 s of cool-down
    w.Step();
    EXPECT_NE(w.Running(), "Zipline");
  }
  EXPECT_GT(w.c.collider->GetUpCenter().y, p.line->GetClosestPointOnZipline(w.Pos()).y + 1);
}

TEST(ZiplineModule, CurvedRideFollowsTheBendAndTurnsTheVisualUp) {
  ZiplineWorld w;
  LineParts p = w.MakeLine({0, 8, 0}, {14, 8, 0}, {{4, 1, 0}, {10, 1, 0}}, false, 0.5f);
  w.SpawnRider({0.6f, 6.75f, 0});
  ASSERT_TRUE(w.StepUntil([&] { return w.Running() == "Zipline"; }, 30));
  float lowest = 100;
  bool turned = false;
  for (int i = 0; i < 300 && w.Running() == "Zipline"; ++i) {
    w.Step();
    if (w.Running() != "Zipline") break;
    const Vec3 a = w.Zip()->GetAttachPoint();
    EXPECT_LE(w.OffLine(*p.line), 1e-3f);
    const Vec3 lineUp = p.line->GetUpDirection(a);
    const Vec2 up = w.c.controller->GetCurrentVisualUp();
    EXPECT_NEAR(up.x, lineUp.x, 1e-5f);
    EXPECT_NEAR(up.y, lineUp.y, 1e-5f);
    turned |= std::fabs(up.x) > 0.3f;
    lowest = std::fmin(lowest, a.y);
  }
  EXPECT_TRUE(turned);
  EXPECT_LT(lowest, p.line->GetPositionAtUnitLength(0.5f).y + 0.05f);  // rode through the bottom
  EXPECT_GT(w.Pos().x, 12);  // and up the far side to near its end
}

TEST(ZiplineModule, LinesOnFastMoversCarryTheRiderAndNeverPushItIntoGeometry) {
  struct Case {
    const char* what;
    Vec3 offset;
    float speed;
    bool bothAnchors;
  };
  const Case cases[] = {
      {"sideways, both anchors", {6, 0, 0}, 9, true},
      {"down into the floor, both anchors", {0, -5, 0}, 7, true},
      {"one end bobbing", {0, 3, 0}, 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZiplineWorld w;
    w.Ground(1.25f);
    w.Box({-16, 6, 0}, {1, 10, 2});  // walls at both sides of the ride
    w.Box({16, 6, 0}, {1, 10, 2});
    RunnerDemoPathMover* mover = w.MakeMover({0, 0, 0}, c.offset, c.speed);
    LineParts p = w.MakeLine({-12, 6.5f, 0}, {12, 5.5f, 0}, {}, false, 0.5f, &mover->transform());
    if (!c.bothAnchors) p.anchor2->transform().SetParent(nullptr);
    w.SpawnRider({-10, 5.97f, 0});
    int ridden = 0;
    for (int i = 0; i < 400; ++i) {
      w.Step();
      const Vec3 pos = w.Pos();
      ASSERT_TRUE(std::isfinite(pos.x) && std::isfinite(pos.y));
      EXPECT_FALSE(w.Overlapping(*w.c.collider)) << "step " << i;
      EXPECT_GT(pos.y, 1.25f + 1 - 0.01f);  // the feet never sink into the floor
      if (w.Running() == "Zipline") {
        ++ridden;
        // Off the line only where something stopped the carry, which ends the ride.
        if (!w.Grounded() && !w.c.collider->IsPartiallyTouchingWall()) {
          EXPECT_LE(w.OffLine(*p.line), c.bothAnchors ? 0.01f : 0.15f) << "step " << i;
        }
      }
    }
    EXPECT_GT(ridden, 20);
  }
}

TEST(ZiplineModule, LettingGoOrJumpingAtTheEndNextToAWallNeverEndsInsideIt) {
  struct Case {
    const char* what;
    float letGo;
    bool jumpAtEnd;
  };
  for (const Case c : {Case{"let go", 0.5f, false}, Case{"ride to the end and jump", 0, true}}) {
    SCOPED_TRACE(c.what);
    ZiplineWorld w;
    w.Ground(0);
    w.Box({10.6f, 5, 0}, {0.8f, 10, 2});  // a wall whose face is 0.2 past the line's end
    LineParts p = w.MakeLine({-6, 6, 0}, {10, 5, 0}, {}, false, c.letGo);
    w.SpawnRider({-5, 5.29f, 0});
    w.c.collider->SetVelocity({3, -1});  // caught heading for the wall
    ASSERT_TRUE(w.StepUntil([&] { return w.Running() == "Zipline"; }, 30));
    bool jumped = false;
    for (int i = 0; i < 300; ++i) {
      if (c.jumpAtEnd && !jumped && w.Running() == "Zipline" &&
          p.line->GetDistToEnd(w.Zip()->GetAttachPoint(), {1, 0, 0}) < 0.3f) {
        w.Tap(w.jump);
        jumped = true;
      } else {
        w.Step();
      }
      EXPECT_FALSE(w.Overlapping(*w.c.collider)) << "step " << i;
      EXPECT_LT(w.Pos().x, 10.2f - 0.25f + 0.01f);
    }
    EXPECT_EQ(jumped, c.jumpAtEnd);
    // A short hop falls back onto a line that has no let-go distance and hangs at its end.
    EXPECT_TRUE(c.jumpAtEnd ? w.Running() == "Zipline" : w.Grounded());
  }
}

}  // namespace
}  // namespace bw::test
