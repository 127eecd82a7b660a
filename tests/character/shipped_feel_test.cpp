// The shipped character's feel, measured as a player meets it on a real Bullet world: how
// fast a long fall gets, how the air settles once Move is let go, how much a released jump
// keeps, the hang at the top, and the grace and buffer times of the jump. Well-tuned
// platformers (Celeste among them) cap the fall at about one and a half times the jump's
// speed, let the air settle within a fraction of a second, hang at the apex while Jump is
// held, and give about a tenth of a second of grace and buffer. The figures are printed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "support/character_rig.h"

namespace bw {
namespace {

constexpr float kStep = 0.02f;

// Fall speed on the last step before landing, from 58 units up.
float FallAfterADrop() {
  test::CharacterRig rig;
  rig.Ground(0);
  rig.Spawn({0, 58 + 1.01f, 0});
  float v = 0;
  for (int i = 0; i < 400 && !rig.Grounded(); ++i) {
    v = -rig.Velocity().y;
    rig.Step(1);
  }
  EXPECT_TRUE(rig.Grounded());
  return v;
}

// Sideways speed one second after running off a high ledge and letting go of Move there.
float AirSpeedASecondAfterLettingGo() {
  test::CharacterRig rig;
  rig.Ground(0);
  rig.Box({-20, 39.5f, 0}, {40, 1, 4});  // a ledge whose top is at 40, edge at x = 0
  rig.Spawn({-10, 41.01f, 0});
  rig.Step(5);
  rig.Move(1, 0);
  EXPECT_TRUE(rig.StepUntil([&] { return !rig.Grounded(); }, 200));
  rig.Move(0, 0);
  rig.Step(50);
  EXPECT_FALSE(rig.Grounded());
  return std::fabs(rig.Velocity().x);
}

struct Cut {
  float before = 0, after = 0;
};
// A standing jump let go while it still rises at about 13.4 units/s.
Cut JumpCut() {
  test::CharacterRig rig;
  rig.Ground(0);
  rig.Spawn({0, 1.01f, 0});
  rig.Step(5);
  rig.Hold("Jump");
  EXPECT_TRUE(rig.StepUntil([&] { return rig.Velocity().y > 15; }, 5));
  EXPECT_TRUE(rig.StepUntil([&] { return rig.Velocity().y < 14; }, 20));
  Cut c;
  c.before = rig.Velocity().y;
  rig.Release("Jump");
  rig.Step(1);
  c.after = rig.Velocity().y;
  return c;
}

struct Arc {
  float air = 0;   // seconds from take-off to landing
  float peak = 0;  // height of the feet at the top
  float hang = 0;  // seconds within a quarter unit of the top
};
// A standing jump with Jump held to the landing.
Arc HeldJump() {
  test::CharacterRig rig;
  rig.Ground(0);
  rig.Spawn({0, 1.01f, 0});
  rig.Step(5);
  const float ground = rig.Position().y;
  rig.Hold("Jump");
  std::vector<float> ys;
  rig.Step(1);
  for (int i = 0; i < 200 && (ys.empty() || !rig.Grounded()); ++i) {
    ys.push_back(rig.Position().y - ground);
    rig.Step(1);
  }
  Arc a;
  a.air = static_cast<float>(ys.size()) * kStep;
  for (float y : ys) a.peak = std::max(a.peak, y);
  for (float y : ys) a.hang += (y > a.peak - 0.25f) ? kStep : 0;
  return a;
}

// The latest a Jump pressed after walking off a ledge still jumps, in seconds.
float GraceTime() {
  float latest = -1;
  for (int k = 0; k < 15; ++k) {
    test::CharacterRig rig;
    rig.Ground(-20);
    rig.Box({-20, -0.5f, 0}, {40, 1, 4});
    rig.Spawn({-3, 1.01f, 0});
    rig.Step(5);
    rig.Move(1, 0);
    EXPECT_TRUE(rig.StepUntil([&] { return !rig.Grounded(); }, 100));
    rig.Step(k);
    rig.Press("Jump");
    rig.Step(1);
    if (rig.Velocity().y > 10) latest = static_cast<float>(k + 1) * kStep;
  }
  return latest;
}

// The earliest before landing a Jump press is kept and jumps on touching down, in seconds.
float BufferTime() {
  const auto fresh = [](test::CharacterRig& rig) {
    rig.Ground(0);
    rig.Spawn({0, 4 + 1.01f, 0});
  };
  int landing = 0;
  {
    test::CharacterRig rig;
    fresh(rig);
    while (!rig.Grounded() && landing < 200) {
      rig.Step(1);
      ++landing;
    }
  }
  float earliest = -1;
  for (int k = 1; k < 15; ++k) {
    test::CharacterRig rig;
    fresh(rig);
    rig.Step(landing - k);
    rig.Press("Jump");
    rig.Step(1);
    bool jumped = false;
    for (int i = 0; i < k + 3 && !jumped; ++i) {
      rig.Step(1);
      jumped = rig.Velocity().y > 10;
    }
    if (jumped) earliest = static_cast<float>(k) * kStep;
  }
  return earliest;
}

TEST(ShippedFeel, FallsAreCappedTheAirSettlesAndTheJumpHangsAtTheTop) {
  const float fall = FallAfterADrop();
  const float air = AirSpeedASecondAfterLettingGo();
  const Cut cut = JumpCut();
  const Arc held = HeldJump();
  const float grace = GraceTime(), buffer = BufferTime();
  std::printf("feel: fall after a 58-unit drop %.1f units/s\n", fall);
  std::printf("feel: sideways speed 1 s after letting go in the air %.2f units/s\n", air);
  std::printf("feel: jump cut %.1f -> %.1f units/s\n", cut.before, cut.after);
  std::printf("feel: held jump %.2f high, %.3f s in the air, %.3f s within 0.25 of the top\n", held.peak, held.air,
              held.hang);
  std::printf("feel: grace %.2f s, buffer %.2f s\n", grace, buffer);

  const nlohmann::json core = test::CharacterRig::ShippedCore();
  nlohmann::json controller;
  for (const auto& c : core.at("components"))
    if (c.at("type") == "GroundedCharacterController") controller = c;
  ASSERT_TRUE(controller.is_object());
  const float jump = controller.at("m_JumpVelocity").get<float>();
  const float gravity = controller.at("m_Gravity").get<float>();
  EXPECT_LT(fall, 1.6f * jump) << "a long fall stops speeding up";
  EXPECT_GT(fall, 1.2f * jump) << "yet falls faster than the jump rises";
  EXPECT_LT(air, 0.5f) << "the air settles once Move is let go";
  EXPECT_GT(cut.after, 0.4f * cut.before) << "a released jump keeps part of its rise";
  EXPECT_LT(cut.after, 0.6f * cut.before) << "and still comes down early";
  // Gravity alone leaves 2 * sqrt(2 * 0.25 / g) within a quarter unit of the top.
  const float plainHang = 2 * std::sqrt(0.5f / gravity), plainAir = 2 * jump / gravity;
  EXPECT_GT(held.hang, 1.3f * plainHang) << "a hang at the top while Jump is held";
  EXPECT_LT(held.air, 1.3f * plainAir) << "a short hang, not a float";
  EXPECT_NEAR(grace, 0.1f, 0.021f);
  EXPECT_NEAR(buffer, 0.1f, 0.041f);
}

}  // namespace
}  // namespace bw
