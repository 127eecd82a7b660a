/*
 * Provides the wall handling that derived modules build their movement on. ComputeWallFrame turns
 * the side probe into a normal, an upward tangent and a pivot, and the snap and rotation helpers
 * work from those stored fields. It therefore has to succeed before the module starts, since
 * StartModuleImpl turns the capsule without reading the probe itself.
 */
#include "abilities/wall/wall_ability_module.h"

#include "character/cc_state.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"

namespace bw {

void WallAbilityModule::ResetState() {
  GroundedControllerAbilityModule::ResetState();
  m_WallNormal = Vec3();
  m_UpDirection = Vec3();
  m_RotateMethod = RotateMethod::FromBottom;
}

// On failure the fields keep their last values, so a caller that ignores the result goes on with
// the previous wall frame.
bool WallAbilityModule::ComputeWallFrame() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c) return false;
  const CSideCastInfo& side = c->GetSideCastInfo();
  if (!side.m_HasHitSide) return false;
  const Vec2 n = side.GetSideNormal();
  m_WallNormal = Vec3(n.x, n.y, 0);
  // Under an overhang the head is the end that must stay put while turning.
  m_RotateMethod = m_WallNormal.y < 0 ? RotateMethod::FromTop : RotateMethod::FromBottom;
  m_UpDirection = CState::GetDirectionAlongNormal(Vec3::Up(), m_WallNormal);
  return true;
}

void WallAbilityModule::SnapToWall() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c) return;
  const CSideCastInfo& side = c->GetSideCastInfo();
  if (!side.m_HasHitSide) return;
  const float gap = side.GetDistance();
  // A negative gap would push the capsule out of the wall sideways; the sweep handles that.
  if (gap <= 0) return;
  // With normal (1, 0, 0) and a gap of 0.2 the move is (-0.2, 0, 0). The direction is the stored
  // normal while the gap is read fresh, so the frame should be computed just before.
  c->GetCapsuleTransform().Move(-m_WallNormal * gap);
}

void WallAbilityModule::RotateAlongWall() {
  if (ControlledCapsuleCollider* c = m_ControlledCollider.get()) c->RotateToAlignWithNormal(m_UpDirection, m_RotateMethod);
}

const DirectionInput* WallAbilityModule::MoveInput() const {
  const CharacterControllerBase* controller = m_CharacterControllerBase.get();
  return controller ? controller->m_MovementInput.get() : nullptr;
}

void WallAbilityModule::StartModuleImpl() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c) return;
  c->RotateToAlignWithNormal(m_UpDirection, m_RotateMethod);
  c->UpdateContextInfo();
}

void WallAbilityModule::EndModuleImpl() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c) return;
  // Turns back about the same pivot that CanEnd tested, then refreshes the contacts for the
  // upright pose.
  c->RotateToAlignWithNormal(Vec3::Up(), m_RotateMethod);
  c->UpdateContextInfo();
}

bool WallAbilityModule::CanEnd() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  // Without room to stand upright the module may not end; a lost collider does not hold it open.
  return !c || c->CanAlignWithNormal(Vec3::Up(), m_RotateMethod);
}

void WallAbilityModule::PlaceMovingColPoint() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c) return;
  const CSideCastInfo& side = c->GetSideCastInfo();
  // A side hit can come without a transform, and then there is nothing to ride on.
  if (!side.m_HasHitSide || !side.GetWallTransform()) return;
  const Vec2 n = side.GetSideNormal();
  c->AddColPoint(side.GetWallTransform(), side.GetSidePoint(), Vec3(n.x, n.y, 0));
}

}  // namespace bw
