// The jetpack on the real controller and collider: thrust trimmed to the top speed, fuel
// kept in its range and refilled only under its contact conditions, and ceilings.
#include <gtest/gtest.h>

#include <cmath>

#include "level_objects/effects/jetpack_visuals.h"
#include "platform/render/render_components.h"
#include "zipline_world.h"

namespace bw::test {
namespace {

constexpr float kDt = 0.02f;
constexpr float kGravityStep = 55 * kDt;  // the test character's gravity over one step

TEST(JetpackModule, ThrustIsTrimmedToReachTheTopSpeedExactlyAndIsZeroAtOrAboveIt) {
  ZiplineWorld w;
  w.SpawnRider({0, 5, 0});
  JetpackModule* jet = w.Jet();
  ASSERT_NE(jet, nullptr);
  struct Case {
    float vy, thrust;
  };
  const float full = 95 * kDt;
  for (const Case c : {Case{-3, full}, Case{0, full}, Case{5.1f, 7 - 5.1f}, Case{6.5f, 0.5f}, Case{7, 0}, Case{9, 0}}) {
    SCOPED_TRACE(c.vy);
    EXPECT_NEAR(jet->ThrustFor(c.vy, kDt), c.thrust, 1e-5f);
  }
}

TEST(JetpackModule, FlightFromAFallStartsAtZeroAndNeverRisesFasterThanTheTop) {
  ZiplineWorld w;
  w.Ground(-50);
  w.SpawnRider({0, 5, 0});
  w.c.collider->SetVelocity({0, -10});
  w.Button(w.jump, true);
  w.Step();
  ASSERT_EQ(w.Running(), "Jetpack");
  EXPECT_NEAR(w.Vel().y, 95 * kDt - kGravityStep, 1e-4f);  // the fall was cut to 0 first
  for (int i = 0; i < 40; ++i) {
    w.Step();
    ASSERT_EQ(w.Running(), "Jetpack");
    // Trimmed thrust brings the rise to the top, then gravity acts on it.
    EXPECT_LE(w.Vel().y, 7 - kGravityStep + 1e-4f);
  }
  EXPECT_NEAR(w.Vel().y, 7 - kGravityStep, 1e-4f);
}

TEST(JetpackModule, FuelDrainsOnlyInFlightToExactlyZeroAndRefillsOnTheGroundToExactlyFull) {
  ZiplineWorld w;
  w.Ground(0);
  w.SpawnRider({0, 3, 0});
  JetpackModule* jet = w.Jet();
  EXPECT_EQ(jet->m_Fuel, 1);
  EXPECT_EQ(jet->GetFuelAs01Factor(), 1);
  w.Button(w.jump, true);
  float last = jet->m_Fuel;
  int flew = 0;
  for (int i = 0; i < 100 && jet->m_Fuel > 0; ++i) {
    w.Step();
    // The step that burns the last fuel also ends the flight.
    ASSERT_EQ(w.Running() == "Jetpack", jet->m_Fuel > 0);
    EXPECT_LT(jet->m_Fuel, last);
    EXPECT_GE(jet->m_Fuel, 0);
    last = jet->m_Fuel;
    ++flew;
  }
  EXPECT_EQ(jet->m_Fuel, 0);
  EXPECT_NEAR(flew, 1 / (0.8f * kDt), 1.01f);
  // Out of fuel the flight stays over though the button is still held, and nothing
  // refills in the air.
  w.Step(5);
  EXPECT_NE(w.Running(), "Jetpack");
  EXPECT_EQ(jet->m_Fuel, 0);
  const float peak = w.Pos().y;
  ASSERT_TRUE(w.StepUntil([&] { return w.Grounded(); }, 200));
  EXPECT_LT(w.Pos().y, peak);
  w.Button(w.jump, false);
  float prev = jet->m_Fuel;
  for (int i = 0; i < 60; ++i) {
    w.Step();
    EXPECT_GE(jet->m_Fuel, prev);
    EXPECT_LE(jet->m_Fuel, 1);
    prev = jet->m_Fuel;
  }
  EXPECT_EQ(jet->m_Fuel, 1);
  EXPECT_EQ(jet->GetFuelAs01Factor(), 1);
}

TEST(JetpackModule, RefuelConditionsAndUnlimitedFuel) {
  struct Case {
    const char* what;
    bool always, ground, unlimited;
    bool refillsInTheAir;
  };
  const Case cases[] = {
      {"ground only", false, true, false, false},
      {"always", true, false, false, true},
      {"unlimited", false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZiplineWorld w;
    w.Ground(-80);
    w.SpawnRider({0, 5, 0});
    JetpackModule* jet = w.Jet();
    jet->m_AlwaysRefuel = c.always;
    jet->m_RefuelWhileTouchingGround = c.ground;
    jet->m_UnlimitedFuel = c.unlimited;
    w.Button(w.jump, true);
    w.Step(20);
    ASSERT_EQ(w.Running(), "Jetpack");
    const float afterFlight = jet->m_Fuel;
    EXPECT_EQ(afterFlight < 1, !c.unlimited);
    EXPECT_EQ(jet->GetFuelAs01Factor() < 1, !c.unlimited);
    w.Button(w.jump, false);
    w.Step(10);  // falling, not flying
    EXPECT_NE(w.Running(), "Jetpack");
    if (c.refillsInTheAir)
      EXPECT_GT(jet->m_Fuel, afterFlight);
    else
      EXPECT_EQ(jet->m_Fuel, afterFlight);
  }
}

TEST(JetpackModule, StartingWhileRisingOnlyWhenAllowedAndTheJumpIsNeverCutByTheFlight) {
  for (const bool allow : {false, true}) {
    SCOPED_TRACE(allow);
    ZiplineWorld w;
    w.Ground(0);
    w.SpawnRider({0, 1.01f, 0});
    w.Settle();
    ASSERT_TRUE(w.Grounded());
    w.Jet()->m_AllowStartWhileMovingUpwards = allow;
    w.Button(w.jump, true);
    w.Step(3);  // jumped and left the ground
    ASSERT_FALSE(w.Grounded());
    ASSERT_GT(w.Vel().y, 0);
    EXPECT_EQ(w.Running() == "Jetpack", allow);
    if (!allow) {
      // Taken over at the top: the selection before or after the step that saw the rise
      // end.
      float before = w.Vel().y;
      for (int i = 0; i < 100 && w.Running() != "Jetpack"; ++i) {
        before = w.Vel().y;
        w.Step();
      }
      ASSERT_EQ(w.Running(), "Jetpack");
      EXPECT_LE(std::fmin(before, w.Vel().y), 0);
    }
    EXPECT_FALSE(w.c.controller->m_JumpCutPossible);
  }
}

TEST(JetpackModule, FlightIntoACeilingNeitherSticksNorPassesThrough) {
  ZiplineWorld w;
  w.Ground(0);
  w.Box({0, 5.5f, 0}, {6, 1, 2});  // its underside at y = 5
  w.SpawnRider({0, 1.01f, 0});
  w.Jet()->m_UnlimitedFuel = true;
  w.Settle();
  w.Button(w.jump, true);
  for (int i = 0; i < 150; ++i) {
    w.Step();
    EXPECT_FALSE(w.Overlapping(*w.c.collider)) << "step " << i;
    EXPECT_LE(w.c.collider->GetUpCenter().y + 0.25f, 5 + 0.01f);
  }
  EXPECT_EQ(w.Running(), "Jetpack");
  EXPECT_GT(w.c.collider->GetUpCenter().y + 0.25f, 5 - 0.1f);  // pressed against it
  w.Button(w.jump, false);
  w.Step(5);
  EXPECT_NE(w.Running(), "Jetpack");
  EXPECT_LT(w.Vel().y, 0);
  EXPECT_LT(w.c.collider->GetUpCenter().y + 0.25f, 5 - 0.1f);
  ASSERT_TRUE(w.StepUntil([&] { return w.Grounded(); }, 100));
  EXPECT_FALSE(w.Overlapping(*w.c.collider));
}

}  // namespace
}  // namespace bw::test

namespace bw::test {
namespace {

// The fuel bar went over to the jetpack's visuals (level_objects/effects): the same flight,
// read through the bar's scaler and its fade.
TEST(JetpackFuelBar, ShowsTheFuelLeftOnlyWhileTheTankIsNotFull) {
  ZiplineWorld w;
  w.Ground(0);
  w.SpawnRider({0, 1.01f, 0});
  w.scene.BeginDeferredAwake();
  GameObject* fx = w.scene.CreateObject("Effects");
  GameObject* o = w.scene.CreateObject("Fuel Bar", &fx->transform());
  GameObject* scaler = w.scene.CreateObject("Scaler", &o->transform());
  GameObject* fillObject = w.scene.CreateObject("Fill", &scaler->transform());
  auto* outline = o->AddComponent<SpriteRenderer>();
  auto* fill = fillObject->AddComponent<SpriteRenderer>();
  auto* bar = fx->AddComponent<JetpackVisuals>();
  bar->m_Character.Reset(w.c.controller);
  bar->m_UIBarOutline.Reset(outline);
  bar->m_UIBarFill.Reset(fill);
  bar->m_UIBarScaler.Reset(&scaler->transform());
  bar->m_UITransform.Reset(&o->transform());
  w.scene.EndDeferredAwake({fx, o, scaler, fillObject});
  w.Settle();
  w.scene.RunUpdate();
  EXPECT_FLOAT_EQ(bar->barAlpha(), 0);
  EXPECT_FLOAT_EQ(fill->color.a, 0);
  w.Button(w.jump, true);
  ASSERT_TRUE(w.StepUntil([&] { return w.Running() == "Jetpack"; }, 60));
  w.Step(20);
  w.scene.RunUpdate();
  const float fuel = w.Jet()->GetFuelAs01Factor();
  ASSERT_LT(fuel, 0.9f);
  EXPECT_NEAR(scaler->transform().localScale().x, fuel, 1e-6f);
  EXPECT_FLOAT_EQ(fill->color.a, 1);
  EXPECT_FLOAT_EQ(outline->color.a, 1);
  EXPECT_TRUE(o->activeSelf());
  // Locked, the jetpack shows nothing, whatever its tank holds.
  w.Jet()->m_IsLocked = true;
  w.scene.RunUpdate();
  EXPECT_FALSE(o->activeSelf());
}

}  // namespace
}  // namespace bw::test
