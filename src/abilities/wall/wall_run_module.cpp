/*
 * Starts a run with one push up the wall, then lets gravity along the wall, and optionally drag,
 * wear the speed down on each fixed step. IsApplicable decides both whether a run may start and
 * whether it may go on. StartModuleImpl reads m_UpDirection without computing it, so it depends on
 * the check having run first. The contact flag carries over between checks and keeps one contact
 * from starting run after run.
 */
#include "abilities/wall/wall_run_module.h"

#include "abilities/ability_module_fields.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"
#include "input/button_input.h"
#include "input/direction_input.h"

namespace bw {

BW_COMPONENT(WallRunModule, order::Default) {
  DescribeAbilityModuleFields(t);
  BW_FIELDS(t, m_WallRunGravity, m_WallRunForce, m_DisableWhenBelowVelocity, m_MinimumUpVelocityOnStart,
               m_AllowOnlyWhenJustTouchingWall, m_ResetVelocityOnStart, m_ApplyDrag);
}

void WallRunModule::ResetState() {
  WallAbilityModule::ResetState();
  m_IsAlreadyTouchingWall = false;
}

bool WallRunModule::IsApplicable() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  GroundedCharacterController* controller = m_CharacterController.get();
  if (!c || !controller || c->IsGrounded()) return false;
  // A fresh jump re-arms the run, so a character already against the wall can run again without
  // first losing contact.
  if (controller->DidJustJump()) m_IsAlreadyTouchingWall = false;
  if (const ButtonInput* crouch = m_Crouch.Get(*this); crouch && crouch->m_IsPressed) return false;
  if (const DirectionInput* move = MoveInput(); move && move->m_Direction == DirectionInput::Direction::Down) return false;
  const CSideCastInfo& side = c->GetSideCastInfo();
  // Within 0.02 s of leaving the ground this block is skipped, so jumping while pressed against a
  // wall can still start a run.
  if (!GetIsActive() && m_AllowOnlyWhenJustTouchingWall && Now() - controller->GetLastGroundedTime() >= 0.02f) {
    if (!side.m_HasHitSide || !c->IsCompletelyTouchingWall()) {
      m_IsAlreadyTouchingWall = false;
      return false;
    }
    if (m_IsAlreadyTouchingWall) return false;
    // The contact counts as used from here on, even if a later test, such as the one on speed,
    // refuses the run.
    m_IsAlreadyTouchingWall = true;
  }
  if (!side.m_HasHitSide) return false;
  // Starting takes full contact but staying takes only partial contact, so a small gap does not
  // end the run.
  if (!(GetIsActive() ? c->IsPartiallyTouchingWall() : c->IsCompletelyTouchingWall())) return false;
  ComputeWallFrame();
  // This also ends an active run: with a minimum of 0 it stops once the speed up the wall has
  // dropped to 0.
  if (m_DisableWhenBelowVelocity && Vec2::Dot(m_UpDirection.xy(), c->GetVelocity()) <= m_MinimumUpVelocityOnStart)
    return false;
  return c->CanAlignWithNormal(m_UpDirection, RotateMethod::FromBottom);
}

void WallRunModule::StartModuleImpl() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c) return;
  c->RotateToAlignWithNormal(m_UpDirection, m_RotateMethod);
  const Vec2 base = m_ResetVelocityOnStart ? Vec2() : c->GetVelocity();
  // With a push of 6, a rise of 3 along the wall becomes 9; after a velocity reset it is exactly
  // 6.
  c->SetVelocity(base + m_UpDirection.xy() * m_WallRunForce);
  c->UpdateContextInfo();
}

void WallRunModule::FixedUpdateModule() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  GroundedCharacterController* controller = m_CharacterController.get();
  if (!c || !controller) return;
  if (!c->GetSideCastInfo().m_HasHitSide || !c->IsPartiallyTouchingWall()) return;
  const Vec2 n = c->GetSideCastInfo().GetSideNormal();
  m_WallNormal = Vec3(n.x, n.y, 0);
  SnapToWall();
  ComputeWallFrame();
  RotateAlongWall();
  const Vec2 v = c->GetVelocity();
  const Vec2 up = m_UpDirection.xy();
  // Scaled by how vertical the wall is: a leaning wall pulls less along itself.
  const Vec2 g = -up * (m_WallRunGravity * Vec2::Dot(-up, Vec2(0, -1)));
  // Drag grows with the square of the speed: at speed 4 and a drag constant of 0.1 it is 0.5 * 16
  // * 0.1 = 0.8 against the motion.
  const Vec2 k = m_ApplyDrag ? v.Normalized() * (-0.5f * v.SqrMagnitude() * controller->GetDragConstant()) : Vec2();
  c->UpdateWithVelocity(v + (g + k) * time().fixedDeltaTime);
}

}  // namespace bw
