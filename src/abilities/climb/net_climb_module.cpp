/*
 * Runs a climb on a net, where the character moves freely in two directions. IsApplicable governs
 * the grab and whether the climb may go on, StartModuleImpl snaps the capsule to the net, and
 * FixedUpdateModule moves it and keeps it within the closed edges. The net is queried afresh by
 * each method that needs it, and the end time stamped by EndModuleImpl feeds the cooldown.
 */
#include "abilities/climb/net_climb_module.h"

#include "abilities/ability_module_fields.h"
#include "abilities/climb/climb_support.h"
#include "abilities/jump/module_inputs.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"
#include "level_objects/climb/net.h"

namespace bw {

BW_COMPONENT(NetClimbModule, order::Default) {
  DescribeAbilityModuleFields(t);
  BW_FIELDS(t, m_NetReachRadius, m_Speed, m_NetMask, m_NetClimbCoolDown, m_CanPassThroughOneWayPlatforms,
               m_CanExitTopOfNet, m_CanExitSidesOfNet, m_CanExitBottomOfNet, m_CanReleaseNetWithButton,
               m_CanJumpFromNet, m_VerticalJumpVelocity, m_HorizontalJumpVelocity,
               m_UseNormalVerticalJumpVelocity);
}

using Dir = DirectionInput::Direction;

void NetClimbModule::ResetState() {
  GroundedControllerAbilityModule::ResetState();
  m_LastNetClimbTime = 0;
}

Net* NetClimbModule::FindNet() const {
  return climb::FindAround<Net>(scene(), m_ControlledCollider ? m_ControlledCollider->transform().position()
                                                              : transform().position(),
                                m_NetReachRadius, m_NetMask);
}

bool NetClimbModule::IsApplicable() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c || !m_CharacterController) return false;
  const bool running = GetIsActive();
  // The cooldown binds only a new grab; without it, a character that just let go while holding Up
  // or Down could grab the net again at once.
  if (!running && Now() - m_LastNetClimbTime < m_NetClimbCoolDown) return false;
  const Dir dir = module_inputs::MoveDirection(*this);
  // On the ground only Down is refused, so a climber whose feet touch the floor can still move
  // sideways or up. On a one-way platform Down is allowed, to drop through it.
  if (c->IsGrounded() && dir == Dir::Down && !(m_CanPassThroughOneWayPlatforms && climb::StandsOnOneWayPlatform(*this)))
    return false;
  // Not climbing, only Up or Down grabs: the query is skipped for every other step.
  if (!running && dir != Dir::Up && dir != Dir::Down) return false;
  Net* net = FindNet();
  if (!net) return false;
  // Direction does not end a running climb here; leaving by an edge is settled in
  // FixedUpdateModule.
  if (running) return true;
  const CapsuleTransform& t = c->GetCapsuleTransform();
  // The snap in StartModuleImpl makes no test of its own, so the free way is checked before the
  // grab.
  return t.CanMove(climb::AtDepthOf(net->GetClosestPointOnNet(t.GetPosition()), t.GetPosition()) - t.GetPosition(), false);
}

void NetClimbModule::StartModuleImpl() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c) return;
  if (m_CanPassThroughOneWayPlatforms) climb::TryDisablingPlatforms(*this);
  if (Net* net = FindNet()) {
    CapsuleTransform& t = c->GetCapsuleTransform();
    t.SetPosition(climb::AtDepthOf(net->GetClosestPointOnNet(t.GetPosition()), t.GetPosition()));
  }
}

void NetClimbModule::EndModuleImpl() { m_LastNetClimbTime = Now(); }

void NetClimbModule::FixedUpdateModule() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c) return;
  if (climb::TryLeave(*this, m_CanJumpFromNet, m_CanReleaseNetWithButton, m_HorizontalJumpVelocity, m_VerticalJumpVelocity,
                      m_UseNormalVerticalJumpVelocity))
    return;
  Net* net = FindNet();
  if (!net) return;
  // Comes after TryLeave, so a step that jumps off or lets go does not switch the platform off.
  if (m_CanPassThroughOneWayPlatforms) climb::TryDisablingPlatforms(*this);
  // Uses the stick itself, not the four-way direction, so diagonals work: (0.6, -0.8) at m_Speed 5
  // gives (3, -4).
  c->UpdateWithVelocity(module_inputs::MoveClamped(*this) * m_Speed);
  const Vec3 p = c->GetCapsuleTransform().GetPosition();
  // One open edge is enough: beyond a closed top and an open side at once, the capsule is not
  // pulled back. The climb then ends when FindNet no longer reaches the net.
  const bool leftThroughOpenSide = (m_CanExitTopOfNet && net->HasExceededUpperBound(p)) ||
                                   (m_CanExitBottomOfNet && net->HasExceededLowerBound(p)) ||
                                   (m_CanExitSidesOfNet && net->HasExceededHorizontalBounds(p));
  if (!leftThroughOpenSide) climb::HoldAt(*this, net->GetClosestPointOnNet(p));
}

void NetClimbModule::PlaceMovingColPoint() {
  if (Net* net = FindNet()) climb::RideOn(*this, net->transform(), net->GetUpDirection());
}

std::string NetClimbModule::GetSpriteState() {
  // Takes the length of the input, so moving sideways also shows "Climb", unlike on a ladder.
  return module_inputs::MoveClamped(*this).Magnitude() >= 0.05f ? "Climb" : "ClimbIdle";
}

}  // namespace bw
