/*
 * Spends a buffered jump press in mid-air while the counter lasts. IsApplicable only reads the
 * counter, FixedUpdateModule takes one off for each jump it makes, and InactiveUpdateModule or a
 * reset fills it up again.
 */
#include "abilities/jump/double_jump_module.h"

#include <algorithm>

#include "abilities/ability_module_fields.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"

namespace bw {

BW_COMPONENT(DoubleJumpModule, order::Default) {
  DescribeAbilityModuleFields(t);
  BW_FIELDS(t, m_UseNormalJumpVelocity, m_JumpVelocity, m_AmountOfDoubleJumpsAllowed,
               m_ResetDoubleJumpsAfterTouchingWall, m_ResetDoubleJumpsAfterTouchingEdge);
}

void DoubleJumpModule::ResetState() {
  GroundedControllerAbilityModule::ResetState();
  m_DoubleJumpsLeft = m_AmountOfDoubleJumpsAllowed;
}

void DoubleJumpModule::InactiveUpdateModule() {
  const ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c) return;
  if (c->IsGrounded() || (c->IsPartiallyTouchingWall() && m_ResetDoubleJumpsAfterTouchingWall) ||
      (c->IsTouchingEdge() && m_ResetDoubleJumpsAfterTouchingEdge))
    m_DoubleJumpsLeft = m_AmountOfDoubleJumpsAllowed;
}

bool DoubleJumpModule::IsApplicable() {
  const ControlledCapsuleCollider* c = m_ControlledCollider.get();
  const GroundedCharacterController* cc = m_CharacterController.get();
  if (!c || !cc) return false;
  if (m_DoubleJumpsLeft < 1) return false;
  if (c->IsGrounded()) return false;
  // Keeps a jump that has only just begun from being followed by a double jump straight away.
  if (cc->DidJustJump()) return false;
  // Just after leaving the ground the press belongs to the normal jump.
  if (Now() - cc->GetLastGroundedTime() <= cc->GetGroundedToleranceTime()) return false;
  return cc->GetJumpIsCached();
}

void DoubleJumpModule::FixedUpdateModule() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  GroundedCharacterController* cc = m_CharacterController.get();
  if (!c || !cc) return;
  Vec2 v = c->GetVelocity();
  // Falling speed is dropped but rising speed is kept: with a jump velocity of 16, falling at 10
  // gives 16 and rising at 3 gives 19.
  v.y = std::max(v.y, 0.0f);
  const float j = m_UseNormalJumpVelocity ? cc->GetJumpVelocity() : m_JumpVelocity;
  cc->Jump(Vec2(v.x, v.y + j), true, true, true);
  --m_DoubleJumpsLeft;
  c->UpdateWithVelocity(c->GetVelocity());
}

}  // namespace bw
