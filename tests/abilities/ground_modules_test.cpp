// The ground modules on a real character: crouching (chosen and forced by a low
// ceiling), sliding, sprinting and the dash with its re-arming and cool-down.
#include <gtest/gtest.h>

#include <cmath>

#include "abilities/ground/crouching_module.h"
#include "abilities/ground/dash_module.h"
#include "abilities/ground/sliding_module.h"
#include "abilities/ground/sprint_module.h"
#include "abilities/ability_sounds.h"
#include "platform/base/log.h"
#include "platform/io/audio.h"
#include "wallground_world.h"

namespace bw {
namespace {

using test::WallGroundWorld;

constexpr float kStandLength = 1.5f;

// A floor at y = 0 and, from x = 4 to x = 10, a ceiling whose underside is at `gap`.
struct Tunnel : WallGroundWorld {
  explicit Tunnel(float gap = 1.3f, const std::vector<std::string>& modules = test::AllWallGroundModules(),
                  float startX = 0) {
    Floor(0);
    Box({7, gap + 1, 0}, {6, 2, 4}, nullptr, "Ceiling");
    Character({startX, StandY(0), 0}, modules);
    Step(10);
  }
  float Length() const { return collider->GetLength(); }
};

TEST(Crouch, CrouchesWhileHeldAndStandsOnRelease) {
  for (const char* how : {"button", "down"}) {
    Tunnel w;
    if (std::string(how) == "button") w.Hold("Crouch");
    else w.Move(0, -1);
    w.Step(2);
    EXPECT_EQ(w.Running(), "Crouch") << how;
    EXPECT_FLOAT_EQ(w.Length(), 0.5f);
    EXPECT_NEAR(w.collider->GetDownCenter(false).y, 0.25f, 0.02f) << "shrunk from the bottom";
    EXPECT_EQ(w.Module<AbilityModule>("Crouch")->GetSpriteState(), "CrouchIdle");
    w.Let("Crouch");
    w.Move(0, 0);
    w.Step(2);
    EXPECT_EQ(w.Running(), "") << how;
    EXPECT_FLOAT_EQ(w.Length(), kStandLength);
  }
}

TEST(Crouch, ForcedUnderALowCeilingAndStandsOnlyOnceThereIsRoom) {
  Tunnel w;
  w.Hold("Crouch");
  w.Move(1, 0);
  w.Step(2);
  ASSERT_EQ(w.Running(), "Crouch");
  EXPECT_EQ(w.Module<AbilityModule>("Crouch")->GetSpriteState(), "Crouch");
  // Crouch-walk in under the ceiling, then let go of the button there.
  ASSERT_GT(w.StepUntil([&] { return w.Pos().x > 6; }, 300), 0);
  EXPECT_LE(std::fabs(w.Vel().x), 3.0f + 1e-3f) << "crouch speed limit";
  w.Let("Crouch");
  bool stoodInside = false;
  while (w.Pos().x < 11) {
    w.Step();
    ASSERT_FALSE(w.Overlapping()) << w.Pos().x;
    const bool underCeiling = w.Pos().x + 0.25f > 4 && w.Pos().x - 0.25f < 10;
    if (underCeiling) {
      stoodInside |= w.Length() != 0.5f || w.Running() != "Crouch";
    }
    ASSERT_LT(w.scene.time().frameCount, 800);
  }
  EXPECT_FALSE(stoodInside) << "never stands up into the ceiling";
  w.Step(2);
  EXPECT_EQ(w.Running(), "");
  EXPECT_FLOAT_EQ(w.Length(), kStandLength) << "stood up past the ceiling's end";
  // A buffered jump under the ceiling is refused: the crouch cannot end there.
  Tunnel u;
  u.Hold("Crouch");
  u.Move(1, 0);
  u.StepUntil([&] { return u.Pos().x > 6; }, 300);
  u.Let("Crouch");
  u.Move(0, 0);
  u.Tap("Jump");
  u.Step(3);
  EXPECT_TRUE(u.Grounded());
  EXPECT_EQ(u.Running(), "Crouch");
  EXPECT_FALSE(u.Overlapping());
}

TEST(Crouch, ALoweringCeilingSquishesTheCrouchedCharacter) {
  WallGroundWorld w;
  w.Floor(0);
  // A crusher block whose underside starts at 1.3 and sinks to 0.6 (crouched, the
  // capsule's top is at 1.0).
  w.Mover({0, 2.3f, 0}, {4, 2, 4}, {{0, 0, 0}, {0, -0.7f, 0}}, 0.5f);
  w.Character({0, w.StandY(0), 0}, test::AllWallGroundModules(), true);
  w.Hold("Crouch");
  w.Step(2);
  ASSERT_EQ(w.Running(), "Crouch");
  const int squished = w.StepUntil([&] { return w.integrity->IsBeingSquished(); }, 200);
  EXPECT_GT(squished, 0) << "the volume check sees the crush (the level then restarts)";
  EXPECT_EQ(w.Running(), "Crouch");
  EXPECT_FLOAT_EQ(w.collider->GetLength(), 0.5f) << "never grown into the crusher";
}

// Sprinting along a long floor up to speed, then down into a slide.
struct SlideRun : Tunnel {
  explicit SlideRun(float gap = 0.9f, const std::vector<std::string>& modules = test::AllWallGroundModules())
      : Tunnel(gap, modules, -6) {}
  void RunUpAndSlide() {
    Hold("Sprint");
    Move(1, 0);
    StepUntil([&] { return Vel().x > 11; }, 200);
    Let("Sprint");
    Move(0, 0);
    Hold("Crouch");
    Step(2);
  }
};

TEST(Slide, SlidesUnderALowGapEndsBelowItsSpeedAndHandsOverToTheCrouch) {
  SlideRun w;
  w.RunUpAndSlide();
  ASSERT_EQ(w.Running(), "Slide");
  EXPECT_FLOAT_EQ(w.collider->GetLength(), 0.3f);
  float v = w.Vel().x;
  while (w.Running() == "Slide") {
    w.Step();
    ASSERT_FALSE(w.Overlapping());
    if (w.Running() == "Slide") {
      EXPECT_LE(w.Vel().x, v + 1e-4f) << "only friction works on a flat slide";
      v = w.Vel().x;
    }
    ASSERT_LT(w.scene.time().frameCount, 600);
  }
  EXPECT_GT(w.Pos().x, 4.5f) << "slid in under the 0.9 gap a standing or crouching body cannot enter";
  EXPECT_LT(w.Vel().x, 2.0f + 1e-3f) << "ended below the lowest slide speed";
  EXPECT_EQ(w.Running(), "Crouch") << "under the gap the crouch takes over";
  EXPECT_LE(w.collider->GetLength(), 0.5f);
  EXPECT_FALSE(w.Overlapping());
}

TEST(Slide, StartsAtExactlyItsStartingSpeedAndEndsWithoutACrouchOnlyWhereItCanStand) {
  struct Case {
    float speed;
    bool starts;
  } cases[] = {{4.99f, false}, {5.0f, true}, {7.0f, true}};
  for (const Case& k : cases) {
    Tunnel w(1.3f, {"SlideModule"});
    w.Hold("Crouch");
    w.Step(2);
    w.collider->SetVelocity({k.speed, 0});
    EXPECT_EQ(w.Module<AbilityModule>("Slide")->IsApplicable(), k.starts) << k.speed;
  }
  // Without a crouch module, a slide that runs out of speed under the gap keeps going
  // (short) until it is out from under it.
  SlideRun w(0.9f, {"SlideModule", "SprintModule"});
  w.RunUpAndSlide();
  ASSERT_EQ(w.Running(), "Slide");
  for (int i = 0; i < 300; ++i) {
    w.Step();
    ASSERT_FALSE(w.Overlapping());
    if (w.Pos().x > 4.3f && w.Pos().x < 9.7f) {
      ASSERT_EQ(w.Running(), "Slide") << w.Pos().x;
    }
  }
}

TEST(Slide, ARespawnUnderTheGapLeavesNoShortCapsuleBehind) {
  SlideRun w(0.9f, {"SlideModule", "SprintModule"});
  w.RunUpAndSlide();
  ASSERT_GT(w.StepUntil([&] { return w.Pos().x > 6; }, 200), 0);
  ASSERT_EQ(w.Running(), "Slide");
  w.Let("Crouch");
  // A restart while under the beam: the slide is ended where the full height cannot grow.
  w.controller->SpawnAndResetAtPosition({-6, WallGroundWorld::StandY(0), 0});
  EXPECT_FALSE(w.Overlapping()) << "never grown into the beam";
  w.Step(2);
  EXPECT_EQ(w.Running(), "");
  EXPECT_FLOAT_EQ(w.collider->GetLength(), kStandLength) << "grown back once there was room";
  EXPECT_FALSE(w.Overlapping());
}

TEST(Sprint, FasterThanWalkingAndItsSpriteStates) {
  Tunnel w(5);
  w.Hold("Sprint");
  w.Move(1, 0);
  w.Step(60);
  EXPECT_EQ(w.Running(), "Sprint");
  // The limit stops the push once passed, so the speed settles within one push of 12;
  // walking tops out at 7.
  EXPECT_GT(w.Vel().x, 11.5f);
  EXPECT_LT(w.Vel().x, 12 + 90 * 0.02f + 1e-3f);
  auto* sprint = w.Module<SprintModule>("Sprint");
  EXPECT_EQ(sprint->GetSpriteState(), "Sprint");
  w.Move(-1, 0);
  w.Step(2);
  EXPECT_EQ(sprint->GetSpriteState(), "BrakeRun") << "input against the motion";
  // No input: below 5 it reads Idle, from 5 on BrakeRun.
  w.Move(0, 0);
  w.Step(2);
  w.collider->SetVelocity({4.9f, 0});
  EXPECT_EQ(sprint->GetSpriteState(), "Idle");
  w.collider->SetVelocity({5.0f, 0});
  EXPECT_EQ(sprint->GetSpriteState(), "BrakeRun");
  // Jumping out of a sprint keeps the speed.
  w.Move(1, 0);
  w.Step(30);
  w.Tap("Jump");
  w.Step(3);
  EXPECT_FALSE(w.Grounded());
  EXPECT_GT(w.Vel().x, 10);
}

TEST(GroundModules, MissingSprintOrDashInputsAreReportedAndNeverApplicable) {
  struct Case {
    const char* omit;
    const char* module;
  } cases[] = {{"Sprint", "Sprint"}, {"Dash", "Dash"}, {"Aim", "Dash"}};
  for (const Case& k : cases) {
    CapturingLogSink sink;
    WallGroundWorld w;
    w.Floor(0);
    w.Character({0, w.StandY(0), 0}, {"SprintModule", "DashModule"}, false, {k.omit});
    w.Hold("Sprint");
    w.Hold("Dash");
    w.Aim(1, 0);
    w.Step(5);
    EXPECT_NE(w.Running(), k.module) << k.omit;
    EXPECT_TRUE(sink.Contains(LogLevel::Error, std::string("Input for module ") + k.module + " not set up")) << k.omit;
  }
}

// A character standing on a floor at y = 0 with room above.
struct DashWorld : WallGroundWorld {
  explicit DashWorld(bool overrideSpeed = true) {
    Floor(0);
    Character({0, StandY(0), 0}, {"DashModule"});
    Module<DashModule>("Dash")->m_OverridePreviousSpeed = overrideSpeed;
    Step(10);
  }
  DashModule* Dash() { return Module<DashModule>("Dash"); }
  // Presses Dash with the aim held; true when the dash ran on one of the next steps (its
  // step ends with the post-step selection letting it go, so it is seen by its start).
  bool TryDash(Vec2 aim) {
    Aim(aim.x, aim.y);
    Hold("Dash");
    const float before = Dash()->m_LastDashTime;
    Step(2);
    Let("Dash");
    Step();
    return Dash()->m_LastDashTime != before;
  }
};

TEST(Dash, OnePerGroundContactAndTheCooldown) {
  DashWorld w;
  ASSERT_TRUE(w.TryDash({0, 1}));
  EXPECT_NEAR(w.Vel().y, 16 - 55 * 0.02f, 0.01f) << "carried on by the default movement";
  EXPECT_EQ(w.Running(), "") << "a dash lasts one step";
  // Still in the air and the cool-down (0.4 s) over: refused until landing.
  w.Step(20);
  ASSERT_FALSE(w.Grounded());
  EXPECT_FALSE(w.Dash()->CanStartDash());
  EXPECT_FALSE(w.TryDash({1, 0}));
  ASSERT_GT(w.StepUntil([&] { return w.Grounded(); }), 0);
  w.Step();
  EXPECT_TRUE(w.TryDash({1, 0})) << "landing re-arms it";
  // On the ground the re-arm is immediate, the cool-down (0.4 s) is not.
  w.Step(5);
  EXPECT_FALSE(w.TryDash({-1, 0}));
  w.Step(20);
  EXPECT_TRUE(w.TryDash({-1, 0}));
}

TEST(Dash, AWallRearmsItWhenAskedTo) {
  for (bool rearm : {true, false}) {
    WallGroundWorld w;
    w.Floor(0);
    w.Box({3, 10, 0}, {2, 20, 4}, nullptr, "Wall");  // left face at x = 2
    w.Character({0.5f, w.StandY(0), 0}, {"DashModule"});
    auto* dash = w.Module<DashModule>("Dash");
    dash->m_ResetDashsAfterTouchingWall = rearm;
    dash->m_ResetDashsAfterTouchingEdge = false;
    w.Step(10);
    // Up and towards the wall: the dash ends against it, high above the floor.
    const float before = dash->m_LastDashTime;
    w.Aim(0.6f, 0.8f);
    w.Hold("Dash");
    w.Step(2);
    w.Let("Dash");
    ASSERT_NE(dash->m_LastDashTime, before) << "dashed";
    ASSERT_GT(w.StepUntil([&] { return w.collider->IsPartiallyTouchingWall(); }, 30), 0) << rearm;
    w.Step();
    ASSERT_FALSE(w.Grounded());
    EXPECT_EQ(dash->m_HasDashedAndNotTouchedGroundYet, !rearm) << rearm;
  }
}

TEST(Dash, AimBelowItsThresholdDoesNothingAndStartsNoCooldown) {
  DashWorld w;
  const float before = w.Dash()->m_LastDashTime;
  EXPECT_FALSE(w.TryDash({0.3f, 0.2f}));
  EXPECT_EQ(w.Dash()->m_LastDashTime, before);
  EXPECT_TRUE(w.TryDash({0.5f, 0}));
}

TEST(Dash, WithoutOverridingTheSpeedADashAgainstTheMotionSlowsIt) {
  DashWorld w(false);
  w.Move(1, 0);
  w.Step(40);
  const float v = w.Vel().x;
  ASSERT_GT(v, 6);
  w.Move(0, 0);
  ASSERT_TRUE(w.TryDash({-1, 0}));
  EXPECT_LT(w.Vel().x, v - 10);
  EXPECT_GT(w.Vel().x, v - 16 - 2);
}

TEST(Dash, IntoAConcaveCornerAtFullSpeedNeitherPassesThroughNorSticks) {
  WallGroundWorld w;
  w.Floor(0);
  // A thin wall with a thin ceiling over it: a corner up and to the right.
  w.Box({2.1f, 2, 0}, {0.2f, 4, 4}, nullptr, "Wall");
  w.Box({0, 3.1f, 0}, {4, 0.2f, 4}, nullptr, "Ceiling");
  w.Character({1.0f, 1.5f, 0}, {"DashModule"});
  w.Module<DashModule>("Dash")->m_DashStrength = 60;
  w.Step(10);
  w.Aim(1, 1);
  w.Hold("Dash");
  w.Step(2);
  w.Let("Dash");
  ASSERT_GT(w.Vel().Magnitude(), 30) << "dashed";
  for (int i = 0; i < 60; ++i) {
    w.Step();
    ASSERT_FALSE(w.Overlapping()) << i;
    ASSERT_LT(w.Pos().x, 2.0f - 0.2f) << "through the wall";
    ASSERT_LT(w.Pos().y, 3.0f - 0.9f) << "through the ceiling";
  }
  EXPECT_TRUE(w.Grounded()) << "fell back down instead of sticking in the corner";
}

TEST(Dash, EachDashPlaysItsSoundOnce) {
  DashWorld w;
  auto* sounds = w.core->AddComponent<AbilitySounds>();
  sounds->m_AbilityManager.Reset(w.manager);
  sounds->m_Sounds = {{"Dash", "dash", 1, 1}};
  Audio& audio = Audio::Of(w.scene);
  std::vector<float> buf(2048);
  auto loudness = [&] {
    audio.Mix(buf.data(), static_cast<int>(buf.size()));
    float peak = 0;
    for (float v : buf) peak = std::fmax(peak, std::fabs(v));
    return peak;
  };
  w.Step(3);
  EXPECT_EQ(loudness(), 0) << "nothing plays before the dash";
  ASSERT_TRUE(w.TryDash({1, 0}));
  EXPECT_GT(loudness(), 0.01f) << "the dash's whoosh";
  // The clip is a quarter of a second: mix it out, then nothing new starts without a dash.
  for (int i = 0; i < 8; ++i) loudness();
  w.Step(5);
  EXPECT_EQ(loudness(), 0);
}

// The selection passes over a module whose named need (air, ground, a side contact) the
// contacts do not meet, without asking it: each such module must say no there, whatever
// the input asks for.
TEST(ModuleNeeds, AModuleSaysNoWheneverItsNamedNeedIsUnmet) {
  struct Case {
    const char* name;
    float y;  // the capsule's centre
    bool wall;  // a wall touching its right side
    bool grounded;
  };
  const float stand = WallGroundWorld::StandY(0);
  for (const Case& c : {Case{"on the ground", stand, false, true}, Case{"against a wall", stand, true, true},
                        Case{"in the air", 4, false, false}, Case{"in the air against a wall", 4, true, false}}) {
    WallGroundWorld w;
    w.Floor(0);
    if (c.wall) w.Box({0.25f + 0.02f + 0.5f, 4, 0}, {1, 8, 4}, "Climbable", "Wall");
    w.Character({0, c.y, 0});
    for (const Ref<AbilityModule>& m : w.manager->m_AbilityModules) m->SetLocked(false);
    w.Move(c.wall ? 1.0f : 0.0f, 0);
    for (const char* held : {"Crouch", "Sprint", "Dash"}) w.Hold(held);
    w.Step(2);  // the input reaches the character a step after it is set
    ASSERT_EQ(w.collider->IsGrounded(), c.grounded) << c.name;
    ASSERT_EQ(w.collider->GetSideCastInfo().m_HasHitSide, c.wall) << c.name;
    const uint8_t unmet = static_cast<uint8_t>((c.grounded ? AbilityModule::kNeedsAir : AbilityModule::kNeedsGround) |
                                               (c.wall ? 0 : AbilityModule::kNeedsSideContact));
    int asked = 0;
    for (const Ref<AbilityModule>& r : w.manager->m_AbilityModules) {
      AbilityModule* m = r.get();
      if ((m->Needs() & unmet) == 0) continue;
      ++asked;
      EXPECT_FALSE(m->IsApplicable()) << m->GetName() << " " << c.name;
    }
    EXPECT_GT(asked, 0) << c.name;
  }
}

}  // namespace
}  // namespace bw
