/*
 * Keeps the capsule hanging at an edge and stops it from moving until the hang no longer applies.
 * IsApplicable is stricter for a new hang, which must pass the cool-down and a fit test, than for
 * a running one, which only needs the edge besides the shared checks. HoldAtLedge sets the pose at
 * the start and again on each fixed update, so the capsule follows the probe's head point.
 * EndModuleImpl stamps the time that the cool-down is measured from.
 */
#include "abilities/ledge/ledge_hang_module.h"

#include <cmath>

#include "abilities/ability_module_fields.h"
#include "abilities/jump/module_inputs.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"

namespace bw {

BW_COMPONENT(LedgeHangModule, order::Default) {
  DescribeAbilityModuleFields(t);
  BW_FIELDS(t, m_DisableWhenGoingUpwards, m_LedgeHangCoolDown);
}

using Dir = DirectionInput::Direction;

void LedgeHangModule::ResetState() {
  GroundedControllerAbilityModule::ResetState();
  m_LastLedgeHangTime = 0;
}

bool LedgeHangModule::IsApplicable() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c || !m_CharacterController) return false;
  if (c->IsGrounded()) return false;
  if (module_inputs::CrouchHeld(*this)) return false;
  if (module_inputs::MoveDirection(*this) == Dir::Down) return false;
  if (m_DisableWhenGoingUpwards && c->GetVelocity().y > 0) return false;
  // The fit test applies to new hangs only; during a hang HoldAtLedge repeats it and leaves the
  // pose alone when it fails.
  if (!GetIsActive()) {
    if (Now() - m_LastLedgeHangTime < m_LedgeHangCoolDown) return false;
    if (!c->IsTouchingEdge()) return false;
    // A hanging pose that cannot exist (the ledge sits under an overhang) is no ledge.
    std::shared_ptr<CapsuleTransform> copy = c->GetCapsuleTransformCopy();
    const CEdgeCastInfo& e = c->GetEdgeCastInfo();
    copy->SetUpCenter(e.GetProposedHeadPoint());
    copy->Rotate(e.GetUpDirection(), RotateMethod::FromTop);
    return copy->CanExistHere();
  }
  return c->IsTouchingEdge();
}

// Tries the pose on a copy, so a failed fit leaves the real capsule untouched. The collider is not
// checked for null here; both callers do that first.
bool LedgeHangModule::HoldAtLedge() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  const CEdgeCastInfo& e = c->GetEdgeCastInfo();
  std::shared_ptr<CapsuleTransform> copy = c->GetCapsuleTransformCopy();
  copy->SetUpCenter(e.GetProposedHeadPoint());
  copy->Rotate(e.GetUpDirection(), RotateMethod::FromTop);
  if (!copy->CanExistHere()) return false;
  c->SetUpCenter(e.GetProposedHeadPoint());
  c->RotateToAlignWithNormal(e.GetUpDirection(), RotateMethod::FromTop);
  return true;
}

void LedgeHangModule::StartModuleImpl() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c) return;
  HoldAtLedge();
  // The capsule has just been moved, so the contact data is refreshed for the new pose.
  c->UpdateContextInfo();
}

void LedgeHangModule::FixedUpdateModule() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c) return;
  if (c->IsTouchingEdge()) HoldAtLedge();
  const CSideCastInfo& side = c->GetSideCastInfo();
  // One ray alone may have met a corner or a slope below the ledge, not the wall face.
  if (side.m_WallCastCount >= 2) {
    const Vec2 n = side.GetSideNormal();
    // With normal (1, 0) and distance 0.1 the capsule moves by (-0.1, 0). A negative distance
    // counts as 0, so this never pushes it away from the wall.
    c->GetCapsuleTransform().Move(Vec3(-n.x, -n.y, 0) * std::fmax(0.0f, side.GetDistance()));
  }
  // Zero velocity on every step keeps earlier speed from carrying the capsule off the ledge.
  c->UpdateWithVelocity(Vec2(0, 0));
}

void LedgeHangModule::EndModuleImpl() { m_LastLedgeHangTime = Now(); }

void LedgeHangModule::PlaceMovingColPoint() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c || !c->IsTouchingEdge()) return;
  const CEdgeCastInfo& e = c->GetEdgeCastInfo();
  c->AddColPoint(e.GetEdgeTransform(), e.GetEdgePoint(), e.GetEdgeNormal());
}

std::string LedgeHangModule::GetSpriteState() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  auto move = GetDirInput("Move");
  if (c && move && c->IsPartiallyTouchingWall()) {
    const Vec3 n = c->GetEdgeCastInfo().GetWallNormal();
    // Steering along the wall normal, away from the wall, shows the reaching pose.
    if (move->IsInThisDirection(Vec2(n.x, n.y))) return "LedgeHangSideReach";
  }
  return "LedgeHang";
}

}  // namespace bw
