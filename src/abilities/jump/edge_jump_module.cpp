/*
 * Lifts the airborne capsule over an edge it touches and jumps from there. IsApplicable checks
 * input and contact, tries the lift on a copy of the capsule and keeps the result in
 * m_ProposedNewPosition. StartModuleImpl moves the real capsule to that position, so it depends on
 * an IsApplicable that has just returned true. FixedUpdateModule then makes the jump from the edge
 * data of that moment.
 */
#include "abilities/jump/edge_jump_module.h"

#include "abilities/ability_module_fields.h"
#include "abilities/jump/module_inputs.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"

namespace bw {

BW_COMPONENT(EdgeJumpModule, order::Default) {
  DescribeAbilityModuleFields(t);
  t.Field("m_JumpVelocity", &EdgeJumpModule::m_JumpVelocity);
}

void EdgeJumpModule::ResetState() {
  GroundedControllerAbilityModule::ResetState();
  m_ProposedNewPosition = Vec3();
}

bool EdgeJumpModule::IsApplicable() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  const GroundedCharacterController* cc = m_CharacterController.get();
  if (!c || !cc) return false;
  if (c->IsGrounded()) return false;
  if (module_inputs::CrouchHeld(*this)) return false;
  auto move = GetDirInput("Move");
  if (!move) return false;
  if (move->m_Direction == DirectionInput::Direction::Down) return false;
  if (cc->DidJustJump()) return false;
  const CEdgeCastInfo& edge = c->GetEdgeCastInfo();
  // Steering away from the wall lets go of the edge.
  if (move->IsInThisDirection(edge.GetWallNormal().xy())) return false;
  if (!cc->GetJumpIsCached()) return false;
  if (!c->IsTouchingEdge()) return false;
  std::shared_ptr<CapsuleTransform> copy = c->GetCapsuleTransformCopy();
  // With a radius of 0.5 this is 0.6 along the edge normal, plus 0.015 off the wall so the capsule
  // does not start flush with its face.
  const Vec3 offset = edge.GetEdgeNormal() * (c->GetRadius() + 0.1f) + edge.GetWallNormal() * 0.015f;
  // A blocked lift refuses the jump here, before the real capsule has moved.
  if (!copy->CanMove(offset, true)) return false;
  copy->Move(offset);
  m_ProposedNewPosition = copy->GetPosition();
  return true;
}

void EdgeJumpModule::StartModuleImpl() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c) return;
  c->CheckForUpdatedPosition();
  c->GetCapsuleTransform().SetPosition(m_ProposedNewPosition);
}

void EdgeJumpModule::FixedUpdateModule() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  GroundedCharacterController* cc = m_CharacterController.get();
  if (!c || !cc) return;
  cc->Jump(c->GetEdgeCastInfo().GetUpDirection().xy() * m_JumpVelocity, true, true, true);
  c->UpdateWithVelocity(c->GetVelocity());
}

}  // namespace bw
