/*
 * Climbs up and down a wall, optionally restricted to objects with a given tag. IsApplicable
 * requires side contact and room to turn, and fills the wall frame that the base class uses at the
 * start. FixedUpdateModule renews the frame, aligns the capsule and moves it along the tangent. It
 * also records whether the step was climbing up, which EndModuleImpl uses to carry the character
 * over the top.
 */
#include "abilities/wall/wall_climb_module.h"

#include <cmath>

#include "abilities/ability_module_fields.h"
#include "character/controlled_capsule_collider.h"
#include "input/direction_input.h"

namespace bw {

BW_COMPONENT(WallClimbModule, order::Default) {
  DescribeAbilityModuleFields(t);
  BW_FIELDS(t, m_Speed, m_ClimbableTag, m_ClimbOverVelocity);
}

void WallClimbModule::ResetState() {
  WallAbilityModule::ResetState();
  m_WasClimbingUp = false;
}

bool WallClimbModule::IsApplicable() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c || c->IsGrounded()) return false;
  if (!c->GetSideCastInfo().m_HasHitSide || !c->IsPartiallyTouchingWall()) return false;
  // An empty tag makes every wall climbable.
  if (!m_ClimbableTag.empty()) {
    const Transform* wall = c->GetSideCastInfo().GetWallTransform();
    if (!wall || !wall->gameObject().CompareTag(m_ClimbableTag)) return false;
  }
  ComputeWallFrame();
  return c->CanAlignWithNormal(m_UpDirection, RotateMethod::FromBottom);
}

void WallClimbModule::FixedUpdateModule() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c) return;
  // The order matters: turning and snapping both use the frame computed here.
  ComputeWallFrame();
  RotateAlongWall();
  SnapToWall();
  Vec2 velocity;
  // Cleared on each step, so only the input of the last step decides about the climb over the top.
  m_WasClimbingUp = false;
  if (const DirectionInput* move = MoveInput()) {
    // A diagonal that reads Left or Right holds still: only a clear up or down climbs.
    const auto d = move->m_Direction;
    if (d == DirectionInput::Direction::Up || d == DirectionInput::Direction::Down)
      velocity = m_UpDirection.xy() * (move->m_ClampedInput.y * m_Speed);
    m_WasClimbingUp = d == DirectionInput::Direction::Up;
  }
  c->UpdateWithVelocity(velocity);
}

void WallClimbModule::EndModuleImpl() {
  // Example: a climb-over velocity of (2, 5) at wall normal (1, 0) gives (-2, 5), up and onto the
  // ledge. A zero vector turns this off.
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  // The wall ran out above a character climbing up: its top was reached.
  if (c && m_WasClimbingUp && !c->IsGrounded() && !c->IsPartiallyTouchingWall() && m_ClimbOverVelocity != Vec2())
    c->SetVelocity(-m_WallNormal.xy() * m_ClimbOverVelocity.x + Vec2(0, m_ClimbOverVelocity.y));
  m_WasClimbingUp = false;
  // Comes last because the base class turns the capsule and refreshes its contacts, which would
  // change the wall and ground answers tested above.
  WallAbilityModule::EndModuleImpl();
}

std::string WallClimbModule::GetSpriteState() {
  const DirectionInput* move = MoveInput();
  return move && std::fabs(move->m_ClampedInput.y) >= 0.05f ? "WallRun" : "LedgeHang";
}

}  // namespace bw
