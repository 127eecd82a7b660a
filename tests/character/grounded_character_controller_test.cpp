/*
 * Runs the character controllers through whole scene steps: a test sets input with Press, Hold or
 * Move, steps, then reads velocity, ground state and sprite state. Input has to be set before the
 * step that should see it. A jump is decided from the ground state the step starts with, so one
 * buffered in the air fires on the step after landing. In free flight gravity takes 50 * 0.02 = 1
 * off the upward speed per default step, which the expected velocities below build on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "character/hover_character_controller.h"
#include "support/character_rig.h"
#include "input/player_input.h"
#include "platform/base/log.h"

namespace bw::test {
namespace {

constexpr float kStand = 1.0f;  // centre height of a capsule resting on y = 0

// A character at rest on flat ground, ready to jump. The step length is set before anything runs;
// at 0.02 the constructor takes 15 steps.
struct Standing {
  CharacterRig w;
  Character c;
  explicit Standing(float dt = 0.02f) {
    w.scene.time().fixedDeltaTime = dt;
    w.Ground(0);
    c = w.Spawn(CharacterSpec::Plain({0, kStand, 0}));
    w.Step(static_cast<int>(0.3f / dt));  // past the opening window in which no jump can fire
  }
  float Now() const { return w.scene.time().fixedTime; }
  float NextStepTime() const { return w.scene.time().fixedTime + w.scene.time().fixedDeltaTime; }
};

TEST(GroundedCharacterController, ResetDefaults) {
  CharacterRig w;
  auto* g = w.scene.CreateObject("c")->AddComponent<GroundedCharacterController>();
  EXPECT_FLOAT_EQ(g->m_WalkForce, 90);
  EXPECT_FLOAT_EQ(g->m_WalkForceApplyLimit, 18);
  EXPECT_FLOAT_EQ(g->m_StoppingForce, 100);
  EXPECT_FLOAT_EQ(g->m_AirControl, 0.6f);
  EXPECT_FLOAT_EQ(g->m_Gravity, 50);
  EXPECT_FLOAT_EQ(g->m_FrictionConstant, 8);
  EXPECT_FLOAT_EQ(g->m_JumpVelocity, 32);
  EXPECT_FLOAT_EQ(g->m_MinAllowedJumpCutVelocity, 30);
  EXPECT_FLOAT_EQ(g->m_GroundedToleranceTime, 0.1f);
  EXPECT_FLOAT_EQ(g->m_JumpCacheTime, 0.1f);
  EXPECT_TRUE(g->m_ResetVerticalSpeedOnJumpIfMovingDown);
}

TEST(GroundedCharacterController, MissingPiecesAreReported) {
  CharacterRig w;
  CapturingLogSink sink;
  GameObject* o = w.scene.CreateObject("c");
  auto* g = o->AddComponent<GroundedCharacterController>();
  EXPECT_TRUE(sink.Contains(LogLevel::Error, "Controlled collider not set up"));
  w.Step(3);  // every step is skipped, nothing crashes

  auto* input = o->AddComponent<PlayerInput>();
  input->m_Inputs.clear();
  // Emptied so that the messages checked next can only come from SetPlayerInput.
  sink.Clear();
  g->SetPlayerInput(input);
  EXPECT_TRUE(sink.Contains(LogLevel::Error, "Move input not set up in character input"));
  EXPECT_TRUE(sink.Contains(LogLevel::Error, "Jump input not set up in character input"));
  // The input stays attached despite both errors, and movement then reads as zero.
  EXPECT_EQ(g->GetPlayerInput(), input);
  EXPECT_EQ(g->GetInputMovement(), Vec2(0, 0));
}

TEST(GroundedCharacterController, PlayerInputAttachesMoveAndJump) {
  CharacterRig w;
  GameObject* o = w.scene.CreateObject("c");
  auto* g = o->AddComponent<GroundedCharacterController>();
  auto* input = o->AddComponent<PlayerInput>();
  input->EnsureJumpAndMoveInputsAreSet();
  input->SetCharacterControllerBase(g);
  EXPECT_EQ(g->m_MovementInput, input->GetDirectionInput("Move"));
  EXPECT_EQ(g->m_JumpInput, input->GetButton("Jump"));
}

// The step on which a character dropped from 3 units first stands on the ground.
int LandingStep() {
  // The landing step is measured, not computed, so the buffering test keeps its timing if the fall
  // changes. It returns -1 when no landing comes within 199 steps, which the caller's assertion
  // rejects.
  CharacterRig w;
  w.Ground(0);
  auto c = w.Spawn(CharacterSpec::Plain({0, kStand + 3, 0}));
  for (int i = 1; i < 200; ++i) {
    w.Step();
    if (c.collider->IsGrounded()) return i;
  }
  return -1;
}

TEST(GroundedCharacterController, JumpPressedShortlyBeforeLandingIsBuffered) {
  const int landing = LandingStep();
  ASSERT_GT(landing, 10);
  struct Case {
    int stepsEarly;  // 0.02 s each
    bool jumps;
  } cases[] = {{4, true}, {6, false}};
  for (const Case& k : cases) {
    CharacterRig w;
    w.Ground(0);
    auto c = w.Spawn(CharacterSpec::Plain({0, kStand + 3, 0}));
    bool jumped = false;
    // The jump can fire on the step after landing, the first that starts grounded.
    for (int i = 1; i <= landing + 1; ++i) {
      // Counted back from the step where the jump can fire. If landing were step 20, that is step
      // 21: a press on 17 is 0.08 s old by then and within the 0.1 s cache, one on 15 is 0.12 s
      // old and has expired.
      if (i == landing + 1 - k.stepsEarly) w.Press("Jump");
      w.Step();
      if (i <= landing) {
        EXPECT_LE(c.collider->GetVelocity().y, 0) << i;
      }
      if (i == landing + 1) jumped = c.collider->GetVelocity().y > 30;
    }
    EXPECT_EQ(jumped, k.jumps) << k.stepsEarly;
  }
}

TEST(GroundedCharacterController, GraceTimeAfterLeavingTheGround) {
  struct Case {
    float late;
    bool jumps;
  } cases[] = {{0.09f, true}, {0.11f, false}};
  for (const Case& k : cases) {
    CharacterRig w;
    w.scene.time().fixedDeltaTime = 0.01f;
    GameObject* ledge = w.Box({0, -0.5f, 0}, {4, 1, 4});
    w.Ground(-30);
    auto c = w.Spawn(CharacterSpec::Plain({0, kStand, 0}));
    w.Step(30);
    ASSERT_TRUE(c.collider->IsGrounded());
    ledge->SetActive(false);
    // Read after the ledge is gone but before the next step, so it still holds the last time on
    // the ground.
    const float lastGrounded = c.controller->GetLastGroundedTime();
    bool jumped = false;
    for (int i = 0; i < 30 && !jumped; ++i) {
      const float next = w.scene.time().fixedTime + w.scene.time().fixedDeltaTime;
      // The margin of 0.004 is under half a 0.01 step, so at most one step matches and the press
      // comes once, either just inside or just outside the 0.1 s tolerance.
      if (std::fabs(next - lastGrounded - k.late) < 0.004f) w.Press("Jump");
      w.Step();
      jumped = c.collider->GetVelocity().y > 0;
    }
    EXPECT_EQ(jumped, k.jumps) << k.late;
    EXPECT_FLOAT_EQ(c.controller->GetLastGroundedTime(), lastGrounded);
  }
}

TEST(GroundedCharacterController, ZeroCacheTimeDropsEveryPress) {
  Standing s;
  s.c.controller->m_JumpCacheTime = 0;
  for (int i = 0; i < 10; ++i) {
    s.w.Press("Jump");
    s.w.Step();
    // Even on the ground, where a jump would otherwise be allowed, a press isn't kept long enough
    // to be used.
    EXPECT_FALSE(s.c.controller->GetJumpIsCached());
    EXPECT_LE(s.c.collider->GetVelocity().y, 0);
  }
}

TEST(GroundedCharacterController, NoSecondJumpInsideTheWindow) {
  Standing s;
  // A hop so small the character stays on the ground.
  s.c.controller->m_JumpVelocity = 0.5f;
  s.w.Press("Jump");
  s.w.Step();
  const float first = s.c.controller->m_LastJumpTime;
  ASSERT_FLOAT_EQ(first, s.Now());
  // With the default tolerance this is 0.1 + 0.02 = 0.12 s; the loop below covers 0.24 s, enough
  // to see the second jump.
  const float window = s.c.controller->GetGroundedToleranceTime() + 0.02f;
  bool jumpedAgain = false;
  for (int i = 0; i < 12 && !jumpedAgain; ++i) {
    s.w.Press("Jump");
    s.w.Step();
    // Staying grounded throughout means that the delay comes from the time window and not from
    // being in the air.
    ASSERT_TRUE(s.c.collider->IsGrounded());
    if (s.c.controller->m_LastJumpTime != first) {
      jumpedAgain = true;
      EXPECT_GT(s.Now() - first, window);
    }
  }
  EXPECT_TRUE(jumpedAgain);
}

TEST(GroundedCharacterController, ReleasedJumpIsCutAtThirty) {
  auto run = [](bool hold) {
    Standing s;
    if (hold) s.w.Hold("Jump");
    else s.w.Press("Jump");
    std::vector<float> vy;
    for (int i = 0; i < 6; ++i) {
      s.w.Step();
      vy.push_back(s.c.collider->GetVelocity().y);
    }
    return vy;
  };
  // The third step starts at 31, above the cut limit of 30, so only gravity acts and leaves 30.
  // The fourth starts at 30, is cut to 0 and ends at -1. While Jump is held the same step gives
  // 29.
  const std::vector<float> released = run(false);
  EXPECT_NEAR(released[0], 32, 1e-3f);
  EXPECT_NEAR(released[1], 31, 1e-3f);
  EXPECT_NEAR(released[2], 30, 1e-3f);
  EXPECT_NEAR(released[3], -1, 1e-3f);  // clamped to 0, then one step of gravity
  const std::vector<float> held = run(true);
  EXPECT_NEAR(held[3], 29, 1e-3f);
  EXPECT_NEAR(held[5], 27, 1e-3f);
}

TEST(GroundedCharacterController, RunsToTheLimitAndBrakesWithoutOvershoot) {
  Standing s;
  s.w.Move(1);
  float top = 0;
  for (int i = 0; i < 100; ++i) {
    s.w.Step();
    top = std::fmax(top, s.c.collider->GetVelocity().x);
    EXPECT_EQ(s.c.controller->GetCurrentSpriteState(), "Run");
  }
  EXPECT_GT(top, 17.0f);
  // One step of walk force, 90 * 0.02 = 1.8, may carry the speed past the limit of 18.
  EXPECT_LE(top, 18 + 90 * 0.02f);
  EXPECT_NEAR(s.c.collider->GetVelocity().y, 0, 1e-3f);
  s.w.Move(0);
  float prev = s.c.collider->GetVelocity().x;
  for (int i = 0; i < 60; ++i) {
    s.w.Step();
    const float vx = s.c.collider->GetVelocity().x;
    // The stopping force takes up to 100 * 0.02 = 2 per step, so a speed of 1 would turn into -1
    // if the last step weren't limited to reaching zero.
    EXPECT_GE(vx, 0) << i;
    EXPECT_LE(vx, prev) << i;
    prev = vx;
  }
  EXPECT_EQ(s.c.collider->GetVelocity().x, 0);
  EXPECT_EQ(s.c.controller->GetCurrentSpriteState(), "Idle");
}

TEST(GroundedCharacterController, StandsStillOnAThirtyDegreeSlope) {
  CharacterRig w;
  w.Slope(30);
  const float r = 30 * kDeg2Rad;
  const Vec3 n(-std::sin(r), std::cos(r), 0);
  const Vec3 contact(-2 * std::cos(r), -2 * std::sin(r), 0);
  auto c = w.Spawn(CharacterSpec::Plain(contact + n * 0.25f + Vec3(0, 0.75f, 0)));
  w.Step(5);
  ASSERT_TRUE(c.collider->IsGrounded());
  const Vec3 start = c.object->transform().position();
  w.Step(200);
  // Gravity pulls along the slope with 50 * sin 30 = 25, so even a small part left uncancelled
  // would show over 200 steps.
  EXPECT_NEAR(Vec3::Distance(c.object->transform().position(), start), 0, 1e-3f);
  EXPECT_TRUE(c.collider->IsGrounded());
}

TEST(GroundedCharacterController, SpriteStatesInTheAir) {
  Standing s;
  s.w.Hold("Jump");  // full jump
  s.w.Step(2);
  EXPECT_EQ(s.c.controller->GetCurrentSpriteState(), "JumpStraight");
  s.w.Move(1);
  s.w.Step();
  EXPECT_EQ(s.c.controller->GetCurrentSpriteState(), "JumpSide");
  // Thirteen steps into the jump the upward speed is 32 - 12 = 20: still rising, but already in a
  // FallUp state. Forty steps later it is -20 and the character is still in the air.
  s.w.Step(10);
  EXPECT_EQ(s.c.controller->GetCurrentSpriteState(), "FallUpSide");
  s.w.Step(40);
  EXPECT_EQ(s.c.controller->GetCurrentSpriteState(), "FallSide");
}

TEST(GroundedCharacterController, LockedControllerNeitherMovesNorProbes) {
  CharacterRig w;
  w.Ground(0);
  auto c = w.Spawn(CharacterSpec::Plain({0, kStand + 2, 0}));
  c.collider->m_Velocity = {3, 4};
  c.controller->LockMovement(true);
  w.Step(10);
  EXPECT_EQ(c.collider->GetVelocity(), Vec2(3, 4));
  EXPECT_EQ(c.object->transform().position(), Vec3(0, kStand + 2, 0));
  // Works while the lock is still set, and reruns the probes itself: the character is grounded at
  // the new place without a step in between.
  c.controller->SpawnAndResetAtPosition({5, kStand, 0});
  EXPECT_EQ(c.collider->GetVelocity(), Vec2(0, 0));
  EXPECT_EQ(c.object->transform().position(), Vec3(5, kStand, 0));
  EXPECT_TRUE(c.collider->IsGrounded());
  EXPECT_TRUE(c.solver->m_ColPoints.empty());
}

TEST(HoverCharacterController, FliesWithoutGravityAndStopsExactly) {
  CharacterRig w;
  w.scene.BeginDeferredAwake();
  GameObject* o = w.scene.CreateObject("Hover");
  auto* collider = o->AddComponent<ControlledCapsuleCollider>();
  auto* hover = o->AddComponent<HoverCharacterController>();
  hover->m_ControlledCollider.Reset(collider);
  hover->m_InputModifier = 40;
  hover->m_StoppingPower = 30;
  auto move = std::make_shared<DirectionInput>("Horizontal", "Vertical", 0.5f);
  hover->m_MovementInput = move;
  w.scene.EndDeferredAwake({o});
  w.Step(10);
  EXPECT_EQ(o->transform().position(), Vec3(0, 0, 0));
  move->SetRaw({0, 1});
  w.Step(10);
  // 40 * 10 * 0.02 = 8, so the stopping power doesn't act while there is input.
  EXPECT_NEAR(collider->GetVelocity().y, 8, 1e-3f);
  move->SetRaw({0, 0});
  // Braking takes 30 * 0.02 = 0.6 per step. After 13 steps 0.2 is left, and a full 14th would
  // reverse the motion to -0.4.
  for (int i = 0; i < 30; ++i) {
    w.Step();
    EXPECT_GE(collider->GetVelocity().y, 0);
  }
  EXPECT_EQ(collider->GetVelocity(), Vec2(0, 0));
  EXPECT_EQ(hover->GetCurrentSpriteState(), "");
}

}  // namespace
}  // namespace bw::test
