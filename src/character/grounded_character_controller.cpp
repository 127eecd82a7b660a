/*
 * Turns steering and jump input into the velocity that the collider is given for each fixed step.
 * UpdateController records when ground was last touched and when Jump was last pressed, and the
 * jump code reads those times, so it has to run earlier in the same step. DefaultUpdateMovement
 * then either launches a jump or adds up forces, braking and air options, and passes the result to
 * UpdateWithVelocity. The velocity itself lives in the collider, so launches and jump cuts are
 * plain writes that take effect with the next move.
 */
#include "character/grounded_character_controller.h"

#include <cmath>

#include "character/capsule_transform.h"
#include "character/cc_state.h"
#include "character/character_input.h"
#include "character/controlled_capsule_collider.h"
#include "platform/base/log.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

#include "abilities/ability_module_manager.h"

namespace bw {

// Before moving level objects and the moving-point solver (see the solver).
BW_COMPONENT(GroundedCharacterController, order::Character) {
  BW_FIELDS(t, m_MovementIsLocked, m_ControlledCollider, m_AbilityManager, m_WalkForce, m_WalkForceApplyLimit,
               m_StoppingForce, m_ApplyStoppingForceWhenActivelyBraking, m_AirControl, m_AirForceApplyLimit,
               m_DragConstant);
  t.Field("m_Gravity", &GroundedCharacterController::m_Gravity).Range(-1e4, 1e4);
  BW_FIELDS(t, m_ApplyGravityOnGround, m_ApplyGravityIntoGroundNormal, m_FrictionConstant,
               m_AlignRotationToGroundedNormal, m_JumpVelocity, m_JumpCutVelocity,
               m_MinAllowedJumpCutVelocity, m_GroundedToleranceTime, m_JumpCacheTime,
               m_JumpAlignedToGroundFactor, m_HorizontalJumpBoostFactor,
               m_ResetVerticalSpeedOnJumpIfMovingDown);
  t.Field("m_MaxFallSpeed", &GroundedCharacterController::m_MaxFallSpeed).Range(0, 1e4);
  t.Field("m_AirDrag", &GroundedCharacterController::m_AirDrag).Range(0, 1e3);
  t.Field("m_ApexSpeed", &GroundedCharacterController::m_ApexSpeed).Range(0, 1e4);
  t.Field("m_ApexGravityScale", &GroundedCharacterController::m_ApexGravityScale).Range(0, 10);
}

void GroundedCharacterController::SetPlayerInput(PlayerInput* a_PlayerInput) {
  CharacterControllerBase::SetPlayerInput(a_PlayerInput);
  // The lookup goes into a local first: a failed one logs and leaves the earlier m_JumpInput in
  // place.
  auto jump = character_input::FindButton(a_PlayerInput, "Jump");
  if (!jump) {
    log::Error("Jump input not set up in character input");
    return;
  }
  m_JumpInput = std::move(jump);
}

bool GroundedCharacterController::IsGroundedNow() const {
  const ControlledCollider* c = GetCollider();
  return c && c->IsGrounded();
}

void GroundedCharacterController::UpdateController() {
  ControlledCollider* c = GetCollider();
  const float now = time().fixedTime;
  // Time and normal stay frozen once the character is airborne; the grace-period jump in
  // TryDefaultJump relies on both.
  if (c->IsGrounded()) {
    m_LastGroundedTime = now;
    m_LastGroundedNormal = c->GetGroundedInfo().GetNormal();
  }
  if (c->GetSideCastInfo().m_HasHitSide) m_LastTouchingSurfaceTime = now;
  if (m_JumpInput) {
    if (character_input::WasJustPressed(m_JumpInput.get())) {
      character_input::ConsumeJustPressed(m_JumpInput.get());
      m_JumpInputIsCached = true;
      m_LastJumpPressedTime = now;
    }
    // With m_JumpCacheTime 0.1, a press at 2.00 still counts at 2.08 and is dropped at about 2.10.
    // A cache time of 0 drops the press in the same call.
    if (m_JumpInputIsCached && now - m_LastJumpPressedTime >= m_JumpCacheTime) m_JumpInputIsCached = false;
  }
}

void GroundedCharacterController::DefaultUpdateMovement() {
  ControlledCollider* c = GetCollider();
  UpdateJumpCut();
  // A jump replaces the force model for this step, so its launch velocity reaches the collider
  // without gravity, drag or braking.
  if (TryDefaultJump()) {
    c->UpdateWithVelocity(c->GetVelocity());
    return;
  }
  const float dt = time().fixedDeltaTime;
  // Read before the move, because UpdateWithVelocity refreshes the contacts and StickToGround is
  // meant only for a character that started the step on the ground.
  const bool wasGrounded = c->IsGrounded();
  const Vec2 v = c->GetVelocity();
  Vec2 input = GetDirectedInputMovement() * GetInputForce();
  input = ClampInputVelocity(input, v, GetInputForceApplyLimit());
  const Vec2 drag = v.Normalized() * (-0.5f * v.SqrMagnitude() * m_DragConstant);
  const Vec2 gravity = GetGravity();
  Vec2 next = v + (input + gravity + drag) * dt;
  // Both brakes work on the velocity after the forces, and friction on what the stopping force
  // left, so each is limited by the speed that really remains.
  if (c->IsGrounded()) {
    next += GetStoppingForce(next, m_StoppingForce);
    next += GetFriction(next, Vec2(), m_FrictionConstant);
  }
  next = ApplyAirFeel(next, gravity, c->IsGrounded());
  c->UpdateWithVelocity(next);
  if (wasGrounded) StickToGround();
  TryAligningWithGround();
}

// Walking over a crest or onto a steeper downhill would otherwise launch the character
// for a few steps: the grounded flag flickers and the run animation stutters. A
// character that walked off the ground this step without being launched away from it is
// put back down on walkable ground within one step's reach, and keeps its speed along it.
void GroundedCharacterController::StickToGround() {
  auto* c = dynamic_cast<ControlledCapsuleCollider*>(GetCollider());
  if (!c || c->IsGrounded() || DidJustJump()) return;
  const Vec2 v = c->GetVelocity();
  const float steepest = std::tan(c->GetMaxGroundedAngle() * kDeg2Rad);
  // Rising faster than any walkable slope allows means something launched the character.
  if (v.y > std::fabs(v.x) * steepest + 0.5f) return;
  const float dt = time().fixedDeltaTime;
  // The farthest the ground can drop away in one step on the steepest walkable slope, plus a small
  // slack. At speed 10, a 0.02 step and 45.5 degrees this is 0.2 * 1.018 + 0.05, about 0.25.
  const float reach = std::fabs(v.x) * dt * steepest + 0.05f;
  if (!c->SnapToGround(std::fmin(reach, 1.0f))) return;
  const Vec2 along = c->GetGroundedInfo().GetWalkDirection(v);
  if (along.SqrMagnitude() > 0) c->SetVelocity(along * v.Magnitude());
}

std::string GroundedCharacterController::GetCurrentSpriteStateForDefault() const {
  const ControlledCollider* c = GetCollider();
  if (!c) return "Idle";
  if (c->IsGrounded()) {
    // Pushing into a wall stops the character; running on the spot would look broken.
    if (std::fabs(GetDirectedInputMovement().x) >= 0.05f && std::fabs(c->GetVelocity().x) >= 0.1f) return "Run";
    if (c->GetGroundedInfo().IsDangling()) return "Dangling";
    return "Idle";
  }
  const Vec2 v = c->GetVelocity();
  const bool straight = std::fabs(v.x) < 0.0001f;
  // Falling is tested before the jump window, so the jump sprites show only while rising. A rise
  // that outlasts the window changes to the FallUp pair.
  if (v.y <= 0) return straight ? "FallStraight" : "FallSide";
  if (DidJustJump()) return straight ? "JumpStraight" : "JumpSide";
  return straight ? "FallUpStraight" : "FallUpSide";
}

// Nothing moves here; the launch is only stored as velocity. OnJump is raised last, so subscribers
// already see the new velocity and jump time. Passing false for a_AllowLowJumps leaves the cut
// flag as it was; StopJumpCut clears it.
void GroundedCharacterController::Jump(Vec2 a_Velocity, bool a_OverridePreviousVelocity, bool a_AllowLowJumps,
                                       bool a_ConsumeJumpInput) {
  if (a_AllowLowJumps) m_JumpCutPossible = true;
  if (a_ConsumeJumpInput) m_JumpInputIsCached = false;
  m_LastJumpTime = time().fixedTime;
  LaunchCharacter(a_Velocity, a_OverridePreviousVelocity);
  OnJump.Raise();
}

void GroundedCharacterController::LaunchCharacter(Vec2 a_LaunchVelocity, bool a_OverridePreviousVelocity) {
  ControlledCollider* c = GetCollider();
  if (!c) return;
  c->SetVelocity((a_OverridePreviousVelocity ? Vec2() : c->GetVelocity()) + a_LaunchVelocity);
}

bool GroundedCharacterController::TryDefaultJump() {
  ControlledCollider* c = GetCollider();
  const float now = time().fixedTime;
  if (!m_JumpInputIsCached) return false;
  if (!c->IsGrounded() && now - m_LastGroundedTime > m_GroundedToleranceTime) return false;
  // Blocks a second jump for slightly longer than the grace period. Without it, a new press just
  // after takeoff would still pass the test above and jump again in mid-air.
  if (now - m_LastJumpTime <= m_GroundedToleranceTime + 0.02f) return false;
  Vec2 v = c->GetVelocity();
  // Walking off a ledge and falling at 4 would otherwise leave only 28 of a 32 jump.
  if (m_ResetVerticalSpeedOnJumpIfMovingDown) v.y = std::fmax(0.0f, v.y);
  const Vec2 dir = Vec2::Lerp(Vec2(0, 1), m_LastGroundedNormal, m_JumpAlignedToGroundFactor).Normalized();
  const Vec2 w = c->GetGroundedInfo().GetWalkDirection(v).Normalized();
  // w appears twice, so its sign cancels and the boost follows the motion: v (10, 0), w (1, 0) and
  // factor 0.2 add (2, 0).
  const Vec2 boost = w * (Vec2::Dot(v, w) * m_HorizontalJumpBoostFactor);
  // v is already part of the sum, hence the override; adding to the old velocity would count it
  // twice.
  Jump(v + dir * m_JumpVelocity + boost, true, true, true);
  return true;
}

// a_Gravity must be the same vector that was added to a_Next, since the hang subtracts a share of
// it: gravity 50, scale 0.5 and a 0.02 step give back 0.5 of the 1.0 just taken. The fall cap
// comes last so that it bounds the final result.
Vec2 GroundedCharacterController::ApplyAirFeel(Vec2 a_Next, Vec2 a_Gravity, bool a_Grounded) const {
  if (a_Grounded) return a_Next;
  const float dt = time().fixedDeltaTime;
  // The hang: give back part of this step's gravity while Jump is held at the apex.
  if (m_ApexSpeed > 0 && m_ApexGravityScale != 1 && std::fabs(a_Next.y) < m_ApexSpeed &&
      character_input::IsPressed(m_JumpInput.get()))
    a_Next -= a_Gravity * ((1.0f - m_ApexGravityScale) * dt);
  // Exponential decay makes the fade independent of step length: a drag of 2 keeps about 96% per
  // 0.02 step and about 13.5% after one second.
  if (m_AirDrag > 0 && std::fabs(GetDirectedInputMovement().x) < 0.05f)
    a_Next.x *= std::exp(-m_AirDrag * dt);
  if (m_MaxFallSpeed > 0 && a_Next.y < -m_MaxFallSpeed) a_Next.y = -m_MaxFallSpeed;
  return a_Next;
}

void GroundedCharacterController::UpdateJumpCut() {
  ControlledCollider* c = GetCollider();
  Vec2 v = c->GetVelocity();
  const float cut = m_JumpCutVelocity;
  // Once the speed has dropped through the cut velocity there is nothing left to cut, so the
  // chance ends.
  if (v.y <= cut && c->GetPreviousVelocity().y > cut) m_JumpCutPossible = false;
  // An early release waits until the rise has slowed to m_MinAllowedJumpCutVelocity. With the
  // defaults, a jump at 32 released at once keeps rising until its speed is 30 or less, then drops
  // to 0.
  if (m_JumpCutPossible && !character_input::IsPressed(m_JumpInput.get()) && v.y <= m_MinAllowedJumpCutVelocity) {
    m_JumpCutPossible = false;
    if (v.y > cut) v.y = cut;
  }
  c->SetVelocity(v);
}

void GroundedCharacterController::TryAligningWithGround() {
  ControlledCollider* c = GetCollider();
  if (m_AlignRotationToGroundedNormal && c->IsGrounded()) {
    const Vec2 n = c->GetGroundedInfo().GetNormal();
    c->RotateToAlignWithNormal(Vec3(n.x, n.y, 0), RotateMethod::FromBottom);
  } else {
    // Also turns the character upright again after it leaves a slope it was aligned to.
    c->RotateToAlignWithNormal(Vec3::Up(), RotateMethod::FromBottom);
  }
}

bool GroundedCharacterController::DidJustJump() const {
  return time().fixedTime - m_LastJumpTime <= m_GroundedToleranceTime + 0.02f;
}

bool GroundedCharacterController::TakeBackJumpOffTheGround() {
  auto* c = dynamic_cast<ControlledCapsuleCollider*>(GetCollider());
  if (!c || c->IsGrounded()) return false;
  const float now = time().fixedTime, dt = time().fixedDeltaTime;
  const float eps = 1e-4f;
  // Accepts a jump at most two steps old whose ground contact was recorded in the jump's own step
  // or later. A grace-period jump fails the second test, since its last contact is older. The
  // epsilon absorbs float rounding.
  if (now - m_LastJumpTime > 2 * dt + eps || m_LastGroundedTime < m_LastJumpTime - eps) return false;
  // Two steps of the strongest jump rise well under a unit.
  if (!c->SnapToGround(1.0f)) return false;
  c->SetVelocity(Vec2());
  // Puts the last jump far in the past, so DidJustJump is false and TryDefaultJump is not held
  // back by the jump just undone.
  m_LastJumpTime = -1e9f;
  m_JumpCutPossible = false;
  return true;
}

bool GroundedCharacterController::WasJustGrounded() const { return time().fixedTime - m_LastGroundedTime <= 0.02f; }

float GroundedCharacterController::GetInputForce() const {
  return IsGroundedNow() ? m_WalkForce : m_WalkForce * m_AirControl;
}

float GroundedCharacterController::GetInputForceApplyLimit() const {
  return IsGroundedNow() ? m_WalkForceApplyLimit : m_AirForceApplyLimit;
}

Vec2 GroundedCharacterController::GetDirectedInputMovement() const {
  const Vec2 input = GetInputMovement();
  const ControlledCollider* c = GetCollider();
  if (c && c->IsGrounded()) {
    const Vec3 right3 = transform().right();
    const Vec2 right(right3.x, right3.y);
    const Vec2 w = c->GetGroundedInfo().GetWalkDirection(right * input.x);
    const float k = Vec2::Dot(w, input);
    // The input is projected on the walk direction, capped at its full length. For w (0.71, 0.71)
    // and input (1, 0), k is 0.71 and the result (0.5, 0.5).
    return k * k < 1 ? w * k : w;
  }
  return Vec2(input.x, 0);
}

Vec2 GroundedCharacterController::ClampInputVelocity(Vec2 a_InputMovement, Vec2 a_Velocity, float a_Limit) const {
  // This is a gate, not a clamp: below the limit the full force applies, so one step may carry the
  // speed slightly past it. Steering against the motion gives a negative dot product and passes
  // for any limit of zero or more.
  if (Vec2::Dot(a_InputMovement.Normalized(), a_Velocity) > a_Limit) return Vec2();
  return a_InputMovement;
}

Vec2 GroundedCharacterController::GetGravity() const {
  const ControlledCollider* c = GetCollider();
  Vec2 g(0, -m_Gravity);
  // Pulling against the ground normal has no component along a slope, so gravity does not drag a
  // standing character downhill.
  if (m_ApplyGravityIntoGroundNormal && c) g = -c->GetGroundedInfo().GetNormal() * m_Gravity;
  if (c && c->IsGrounded() && !m_ApplyGravityOnGround) return Vec2();
  return g;
}

// Returns a change of velocity, already multiplied by the time step, so callers add it directly.
// It is the smaller of a_Force * dt and the speed along the ground: force 100 at 0.02 takes 2 from
// a speed of 5, but only 1.2 from 1.2, which stops without reversing.
Vec2 GroundedCharacterController::BrakeAlongGround(Vec2 a_Velocity, float a_Force) const {
  const ControlledCollider* c = GetCollider();
  if (!c) return Vec2();
  const Vec2 d = -c->GetGroundedInfo().GetWalkDirection(a_Velocity);
  const Vec2 cap = d * (a_Force * time().fixedDeltaTime);
  const Vec2 full = d * std::fabs(Vec2::Dot(a_Velocity, d));
  return full.Magnitude() > cap.Magnitude() ? cap : full;
}

Vec2 GroundedCharacterController::GetStoppingForce(Vec2 a_Velocity, float a_StoppingForce) const {
  const Vec2 input = GetDirectedInputMovement();
  // Steering along the motion is never braked; m_ApplyStoppingForceWhenActivelyBraking decides
  // whether steering against it is.
  if (Vec2::Dot(input, a_Velocity) > 0) return Vec2();
  if (!m_ApplyStoppingForceWhenActivelyBraking && input.Magnitude() >= 0.05f) return Vec2();
  return BrakeAlongGround(a_Velocity, a_StoppingForce);
}

// Unlike the stopping force, this applies whatever the input, so it also slows a character that is
// walking. a_CurrentForce has no effect.
Vec2 GroundedCharacterController::GetFriction(Vec2 a_Velocity, Vec2 /*a_CurrentForce*/, float a_FrictionConstant) const {
  if (!IsGroundedNow()) return Vec2();
  return BrakeAlongGround(a_Velocity, a_FrictionConstant);
}

}  // namespace bw
