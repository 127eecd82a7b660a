/*
 * Runs a ladder climb from grab to release. IsApplicable decides whether to grab or keep climbing,
 * StartModuleImpl snaps the capsule to the ladder, FixedUpdateModule moves it, and EndModuleImpl
 * stamps the time from which the cooldown counts. No ladder is stored: each method queries for it
 * again, so a climb lasts only while one is within reach.
 */
#include "abilities/climb/ladder_climb_module.h"

#include <cmath>

#include "abilities/ability_module_fields.h"
#include "abilities/climb/climb_support.h"
#include "abilities/jump/module_inputs.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"
#include "level_objects/climb/ladder.h"

namespace bw {

BW_COMPONENT(LadderClimbModule, order::Default) {
  DescribeAbilityModuleFields(t);
  BW_FIELDS(t, m_LadderReachRadius, m_Speed, m_LadderMask, m_LadderClimbCoolDown,
               m_CanPassThroughOneWayPlatforms, m_CanExitTopOfLadder, m_CanExitSidesOfLadder,
               m_CanExitBottomOfLadder, m_CanReleaseLadderWithButton, m_CanJumpFromLadder,
               m_VerticalJumpVelocity, m_HorizontalJumpVelocity, m_UseNormalVerticalJumpVelocity);
}

using Dir = DirectionInput::Direction;

void LadderClimbModule::ResetState() {
  GroundedControllerAbilityModule::ResetState();
  // Counts as a climb that ended at time 0, so a grab is possible once Now() reaches the cooldown.
  m_LastLadderClimbTime = 0;
}

Ladder* LadderClimbModule::FindLadder() const {
  return climb::FindAround<Ladder>(scene(), m_ControlledCollider ? m_ControlledCollider->transform().position()
                                                                 : transform().position(),
                                   m_LadderReachRadius, m_LadderMask);
}

bool LadderClimbModule::IsApplicable() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c || !m_CharacterController) return false;
  const bool running = GetIsActive();
  if (!running && Now() - m_LastLadderClimbTime < m_LadderClimbCoolDown) return false;
  const Dir dir = module_inputs::MoveDirection(*this);
  // On the ground only Up holds, so climbing down onto the floor ends the climb. A one-way
  // platform is the exception, as Down is meant to pass through it.
  if (c->IsGrounded() && dir != Dir::Up && !(m_CanPassThroughOneWayPlatforms && climb::StandsOnOneWayPlatform(*this)))
    return false;
  // Not climbing, only Up or Down grabs: the query is skipped for every other step.
  if (!running && dir != Dir::Up && dir != Dir::Down) return false;
  Ladder* ladder = FindLadder();
  if (!ladder) return false;
  // Once climbing, a sideways press ends it if the sides are open; otherwise the ladder in reach
  // is enough.
  if (running) return !(m_CanExitSidesOfLadder && (dir == Dir::Left || dir == Dir::Right));
  const CapsuleTransform& t = c->GetCapsuleTransform();
  // StartModuleImpl sets the position without a test of its own, so a blocked way to the ladder
  // must be refused here.
  return t.CanMove(climb::AtDepthOf(ladder->GetClosestPointOnLadder(t.GetPosition()), t.GetPosition()) - t.GetPosition(),
                   false);
}

void LadderClimbModule::StartModuleImpl() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c) return;
  if (m_CanPassThroughOneWayPlatforms) climb::TryDisablingPlatforms(*this);
  if (Ladder* ladder = FindLadder()) {
    CapsuleTransform& t = c->GetCapsuleTransform();
    t.SetPosition(climb::AtDepthOf(ladder->GetClosestPointOnLadder(t.GetPosition()), t.GetPosition()));
  }
}

void LadderClimbModule::EndModuleImpl() { m_LastLadderClimbTime = Now(); }

void LadderClimbModule::FixedUpdateModule() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c) return;
  if (m_CanPassThroughOneWayPlatforms) climb::TryDisablingPlatforms(*this);
  if (climb::TryLeave(*this, m_CanJumpFromLadder, m_CanReleaseLadderWithButton, m_HorizontalJumpVelocity, m_VerticalJumpVelocity,
                      m_UseNormalVerticalJumpVelocity))
    return;
  Ladder* ladder = FindLadder();
  if (!ladder) return;
  const Dir dir = module_inputs::MoveDirection(*this);
  // Stays zero for Left, Right or no direction, which holds the character still. With Down at y =
  // -0.5 and m_Speed 4, the velocity is -2 along the ladder's up direction.
  Vec2 velocity;
  if (dir == Dir::Up || dir == Dir::Down)
    velocity = ladder->GetUpDirection().xy() * (module_inputs::MoveClamped(*this).y * m_Speed);
  c->UpdateWithVelocity(velocity);
  const Vec3 p = c->GetCapsuleTransform().GetPosition();
  // Tested after the move, on the position it led to: past a closed end the capsule is put back on
  // the ladder. Past an open end it is left alone, and the climb ends once no ladder is in reach.
  if (!m_CanExitTopOfLadder && ladder->HasExceededUpperBound(p)) climb::HoldAt(*this, ladder->GetClosestPointOnLadder(p));
  if (!m_CanExitBottomOfLadder && ladder->HasExceededLowerBound(p)) climb::HoldAt(*this, ladder->GetClosestPointOnLadder(p));
}

void LadderClimbModule::PlaceMovingColPoint() {
  if (Ladder* ladder = FindLadder()) climb::RideOn(*this, ladder->transform(), ladder->GetUpDirection());
}

std::string LadderClimbModule::GetSpriteState() {
  // Only the vertical input counts, so pressing sideways on the ladder shows "ClimbIdle".
  return std::fabs(module_inputs::MoveClamped(*this).y) >= 0.05f ? "Climb" : "ClimbIdle";
}

}  // namespace bw
