/*
 * Jumps off a touched wall and weakens air control for a short time afterwards. IsApplicable
 * stores the side normal that FixedUpdateModule later builds the launch from. The controller's
 * m_AirControl is overwritten on the jump and handed back by RestoreAirControlWhenDue, which runs
 * from both IsApplicable and InactiveUpdateModule.
 */
#include "abilities/jump/wall_jump_module.h"

#include <algorithm>
#include <cmath>

#include "abilities/ability_module_fields.h"
#include "character/cc_state.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"

namespace bw {

BW_COMPONENT(WallJumpModule, order::Default) {
  DescribeAbilityModuleFields(t);
  BW_FIELDS(t, m_JumpVelocity, m_JumpAlignedToWallFactor, m_UseWallUpDirection, m_ResetVerticalSpeedIfFalling,
               m_VerticalVelocityInheritanceFactor, m_HorizontalVelocityInheritanceFactor,
               m_DisableAirControlTime, m_NewAirControlValue);
}

void WallJumpModule::ResetState() {
  GroundedControllerAbilityModule::ResetState();
  m_SideNormal = Vec2();
}

void WallJumpModule::RevertAirControl() {
  m_isAirControlDisabled = false;
  if (GroundedCharacterController* cc = m_CharacterController.get()) cc->m_AirControl = m_originalAirControlValue;
}

void WallJumpModule::RestoreAirControlWhenDue() {
  const ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!m_isAirControlDisabled || !c) return;
  if (Now() - m_lastWallJumpTime > m_DisableAirControlTime || c->IsGrounded() || c->GetSideCastInfo().m_HasHitSide)
    RevertAirControl();
}

// The manager stops asking this module while a higher one is applicable or while it is
// locked; the hand-back must not wait for that.
void WallJumpModule::InactiveUpdateModule() { RestoreAirControlWhenDue(); }

bool WallJumpModule::IsApplicable() {
  RestoreAirControlWhenDue();
  const ControlledCapsuleCollider* c = m_ControlledCollider.get();
  const GroundedCharacterController* cc = m_CharacterController.get();
  if (!c || !cc) return false;
  if (c->IsGrounded()) return false;
  if (!c->GetSideCastInfo().m_HasHitSide) return false;
  if (!c->IsPartiallyTouchingWall()) return false;
  if (!cc->GetJumpIsCached()) return false;
  // The last surface contact may be slightly old: a cached jump still counts within the
  // controller's grounded tolerance time.
  if (Now() - cc->GetLastTouchingSurfaceTime() > cc->GetGroundedToleranceTime()) return false;
  if (cc->DidJustJump()) return false;
  m_SideNormal = c->GetSideCastInfo().GetSideNormal();
  return true;
}

void WallJumpModule::FixedUpdateModule() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  GroundedCharacterController* cc = m_CharacterController.get();
  if (!c || !cc) return;
  const Vec2 v = c->GetVelocity();
  // The whole speed is turned along the wall, not projected: a velocity of (3, 4) contributes 5
  // along the surface. The two inheritance factors then scale it, and at their default of 0
  // nothing is inherited.
  Vec2 inherited = CState::GetDirectionAlongNormal(v, m_SideNormal) * v.Magnitude();
  if (m_ResetVerticalSpeedIfFalling) inherited.y = std::max(inherited.y, 0.0f);
  inherited.y *= m_VerticalVelocityInheritanceFactor;
  inherited.x *= m_HorizontalVelocityInheritanceFactor;
  const Vec2 up = m_UseWallUpDirection ? CState::GetDirectionAlongNormal(Vec2(0, 1), m_SideNormal) : Vec2(0, 1);
  // With up (0, 1), normal (1, 0) and factor 0.5 the blend is (0.5, 0.5), normalised to about
  // (0.71, 0.71); at 18 that launches at about (12.7, 12.7).
  const Vec2 d = Vec2::Lerp(up, m_SideNormal, m_JumpAlignedToWallFactor).Normalized();
  cc->Jump(inherited + d * m_JumpVelocity, true, true, true);
  c->UpdateWithVelocity(c->GetVelocity());
  if (m_DisableAirControlTime > 0) {
    m_isAirControlDisabled = true;
    m_lastWallJumpTime = Now();
    // IsApplicable must have run first: it needs a side hit, and its restore call reverts on a
    // side hit, so the value saved here is the full one and not the weakened one of an earlier
    // jump.
    m_originalAirControlValue = cc->m_AirControl;
    cc->m_AirControl = m_NewAirControlValue;
  }
}

}  // namespace bw
