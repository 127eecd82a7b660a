/*
 * Gives the collider a velocity along the aim and then holds further dashes back with two separate
 * locks, a timer and a spent flag. StartModuleImpl sets both. InactiveUpdateModule clears only the
 * flag, so touching the ground early does not shorten the cool-down.
 */
#include "abilities/ground/dash_module.h"

#include "abilities/ability_module_fields.h"
#include "character/controlled_collider.h"
#include "input/button_input.h"
#include "input/direction_input.h"
#include "platform/base/log.h"

namespace bw {

BW_COMPONENT(DashModule, order::Default) {
  DescribeAbilityModuleFields(t);
  BW_FIELDS(t, m_DashStrength, m_DashCooldown, m_ResetDashsAfterTouchingWall, m_ResetDashsAfterTouchingEdge,
               m_OverridePreviousSpeed);
}

void DashModule::ResetState() {
  GroundedControllerAbilityModule::ResetState();
  m_HasDashedAndNotTouchedGroundYet = false;
  // Backdated by a whole cool-down so that the first dash after a reset need not wait for the
  // timer.
  m_LastDashTime = Now() - m_DashCooldown;
}

bool DashModule::IsCoolingDownOrSpent() const {
  return Now() - m_LastDashTime < m_DashCooldown || m_HasDashedAndNotTouchedGroundYet;
}

bool DashModule::CanStartDash() {
  if (IsCoolingDownOrSpent()) return false;
  const DirectionInput* aim = m_Aim.Get(*this);
  // Leaves the button out and stays silent about a missing input, unlike IsApplicable.
  return aim && aim->m_ClampedInput.Magnitude() >= aim->m_DirectionThreshold;
}

bool DashModule::IsApplicable() {
  if (IsCoolingDownOrSpent()) return false;
  const DirectionInput* aim = m_Aim.Get(*this);
  const ButtonInput* dash = m_Dash.Get(*this);
  if (!aim || !dash) {
    log::Error("Input for module " + m_ModuleName + " not set up");
    return false;
  }
  return aim->m_ClampedInput.Magnitude() >= aim->m_DirectionThreshold && dash->m_WasJustPressed;
}

void DashModule::StartModuleImpl() {
  m_LastDashTime = Now();
  m_HasDashedAndNotTouchedGroundYet = true;
}

void DashModule::FixedUpdateModule() {
  ControlledCollider* c = m_ControlledColliderBase.get();
  const DirectionInput* aim = m_Aim.Get(*this);
  if (!c || !aim) return;
  // With the override a dash of strength 16 gives exactly 16; without it, moving at 3 in the aimed
  // direction gives 19. The aim is normalized, so tilting further adds nothing.
  const Vec2 base = m_OverridePreviousSpeed ? Vec2() : c->GetVelocity();
  c->UpdateWithVelocity(base + aim->m_ClampedInput.Normalized() * m_DashStrength);
}

void DashModule::InactiveUpdateModule() {
  const ControlledCollider* c = m_ControlledColliderBase.get();
  if (!c) return;
  if (c->IsGrounded() || (m_ResetDashsAfterTouchingWall && c->IsPartiallyTouchingWall()) ||
      (m_ResetDashsAfterTouchingEdge && c->IsTouchingEdge()))
    m_HasDashedAndNotTouchedGroundYet = false;
}

}  // namespace bw
