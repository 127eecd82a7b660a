/*
 * Pins the character to a wall while the input points into it. The check needs the wall frame
 * before it can compare the input with the normal; each step then realigns, snaps and moves with
 * zero velocity, so no earlier speed survives.
 */
#include "abilities/wall/wall_stick_module.h"

#include "abilities/ability_module_fields.h"
#include "character/controlled_capsule_collider.h"
#include "input/direction_input.h"

namespace bw {

BW_COMPONENT(WallStickModule, order::Default) { DescribeAbilityModuleFields(t); }

bool WallStickModule::IsApplicable() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c || c->IsGrounded()) return false;
  if (!c->GetSideCastInfo().m_HasHitSide || !c->IsPartiallyTouchingWall()) return false;
  ComputeWallFrame();
  const DirectionInput* move = MoveInput();
  // The normal points away from the wall, so only a negative product is a push into it; neutral
  // input gives 0 and lets go.
  if (!move || Vec2::Dot(move->m_ClampedInput, m_WallNormal.xy()) >= 0) return false;
  return c->CanAlignWithNormal(m_UpDirection, RotateMethod::FromBottom);
}

void WallStickModule::FixedUpdateModule() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c) return;
  ComputeWallFrame();
  RotateAlongWall();
  SnapToWall();
  c->UpdateWithVelocity(Vec2());
}

}  // namespace bw
