// The controller's feel options on top of its force model: a capped fall, air drag when
// not steering, a lower gravity near the apex while Jump is held. Their defaults change
// nothing; each is checked against the same run without it.
#include <gtest/gtest.h>

#include <cmath>

#include "support/character_rig.h"

namespace bw {
namespace {

struct Flight {
  float maxFall = 0;    // fastest downward speed seen
  float airSpeedX = 0;  // sideways speed 0.2 s after letting go in the air
  int apexSteps = 0;    // steps with |v.y| below 6 on the way over the top
  float peak = -1e9f;   // highest point
};

Flight Fly(const nlohmann::json& feel, bool holdJump) {
  test::CharacterSpec spec;
  spec.position = {0, 1.01f, 0};
  // The shipped character with its own feel options off, but for the ones the case sets.
  nlohmann::json fields = {{"m_MaxFallSpeed", 0}, {"m_AirDrag", 0}, {"m_ApexSpeed", 0}, {"m_ApexGravityScale", 1}};
  if (!feel.is_null())
    for (auto& [k, v] : feel.items()) fields[k] = v;
  spec.overrides = {{"GroundedCharacterController", fields}};
  test::CharacterRig rig;
  rig.Ground(0);
  rig.Spawn(spec);
  rig.Step(5);
  Flight r;
  // A running jump; Jump held (or not) to the top; Move let go at the top.
  rig.Move(1, 0);
  rig.Step(30);
  rig.Hold("Jump");
  rig.Step(1);
  if (!holdJump) rig.Release("Jump");
  bool rising = true;
  for (int i = 0; i < 200 && (rising || !rig.Grounded()); ++i) {
    rig.Step(1);
    const Vec2 v = rig.Velocity();
    r.peak = std::max(r.peak, rig.Position().y);
    if (!rig.Grounded() && std::fabs(v.y) < 6) ++r.apexSteps;
    if (rising && v.y < 0) {
      rising = false;
      rig.Move(0, 0);
      rig.Step(10);  // a fifth of a second of the fall without steering
      r.airSpeedX = std::fabs(rig.Velocity().x);
    }
  }
  // Then a long drop: the character teleported high above the ground.
  rig.Release("Jump");
  rig.c.collider->SetPosition({0, 80, 0});
  rig.Step(1);
  for (int i = 0; i < 150 && !rig.Grounded(); ++i) {
    rig.Step(1);
    r.maxFall = std::max(r.maxFall, -rig.Velocity().y);
  }
  return r;
}

TEST(ControllerFeel, EachOptionChangesOnlyWhatItIsFor) {
  const Flight plain = Fly(nlohmann::json::object(), true);
  EXPECT_GT(plain.maxFall, 40) << "no cap: a long drop keeps speeding up";
  EXPECT_GT(plain.airSpeedX, 3) << "no drag: the air keeps the run's speed";
  ASSERT_GT(plain.peak, 2) << "it jumped";

  struct Case {
    const char* what;
    nlohmann::json feel;
    bool holdJump;
  };
  const Case cases[] = {
      {"fall cap", {{"m_MaxFallSpeed", 24}}, true},
      {"air drag", {{"m_AirDrag", 4}}, true},
      {"apex hang", {{"m_ApexSpeed", 6}, {"m_ApexGravityScale", 0.5}}, true},
      {"apex hang, Jump let go", {{"m_ApexSpeed", 6}, {"m_ApexGravityScale", 0.5}}, false},
  };
  const Flight released = Fly(nlohmann::json::object(), false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Flight r = Fly(c.feel, c.holdJump);
    const Flight& base = c.holdJump ? plain : released;
    const std::string w = c.what;
    if (w == "fall cap") {
      EXPECT_NEAR(r.maxFall, 24, 1e-3);
    } else {
      EXPECT_NEAR(r.maxFall, base.maxFall, 1e-3);
    }
    if (w == "air drag") {
      // exp(-4 * 0.2) of the speed at the top, about 0.45 of it.
      EXPECT_LT(r.airSpeedX, base.airSpeedX * 0.5f);
      EXPECT_GT(r.airSpeedX, 0);
    } else {
      EXPECT_NEAR(r.airSpeedX, base.airSpeedX, 1e-3);
    }
    if (w == "apex hang") {
      EXPECT_GE(r.apexSteps, base.apexSteps + 4) << "a longer hang at the top";
      EXPECT_GT(r.peak, base.peak);
    } else {
      EXPECT_EQ(r.apexSteps, base.apexSteps);
      EXPECT_NEAR(r.peak, base.peak, 1e-4);
    }
  }
}

TEST(ControllerFeel, TheDefaultsLeaveTheFallAsItWas) {
  test::CharacterRig rig;
  rig.Ground(0);
  rig.Spawn(test::CharacterSpec::Plain({0, 60, 0}));
  float fastest = 0;
  for (int i = 0; i < 200 && !rig.Grounded(); ++i) {
    rig.Step(1);
    fastest = std::max(fastest, -rig.Velocity().y);
  }
  EXPECT_TRUE(rig.Grounded());
  EXPECT_GT(fastest, 45) << "a 59-unit drop under the defaults' gravity of 50, uncapped";
  EXPECT_EQ(rig.c.controller->m_MaxFallSpeed, 0);
  EXPECT_EQ(rig.c.controller->m_AirDrag, 0);
  EXPECT_EQ(rig.c.controller->m_ApexGravityScale, 1);
}

}  // namespace
}  // namespace bw
