/*
 * Lets the character drop through a one-way platform when a buffered jump is combined with crouch
 * or down. The platform is disabled for the character's own collider at the start, and the step
 * then launches the capsule downwards.
 */
#include "abilities/jump/drop_down_module.h"

#include "abilities/ability_module_fields.h"
#include "abilities/jump/module_inputs.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"
#include "level_objects/climb/one_way_platform.h"

namespace bw {

BW_COMPONENT(DropDownModule, order::Default) {
  DescribeAbilityModuleFields(t);
  t.Field("m_JumpDownVelocity", &DropDownModule::m_JumpDownVelocity);
}

OneWayPlatform* DropDownModule::PlatformUnderfoot() const {
  const ControlledCapsuleCollider* c = m_ControlledCollider.get();
  return c ? FindOneWayPlatform(c->GetGroundedInfo().GetGroundTransform()) : nullptr;
}

bool DropDownModule::IsApplicable() {
  const ControlledCapsuleCollider* c = m_ControlledCollider.get();
  const GroundedCharacterController* cc = m_CharacterController.get();
  // It reads the same buffered press as the ordinary jump, so the downward request below is what
  // tells the two apart.
  if (!c || !cc || !c->IsGrounded() || !cc->GetJumpIsCached()) return false;
  if (!module_inputs::CrouchHeld(*this) && module_inputs::MoveDirection(*this) != DirectionInput::Direction::Down)
    return false;
  return PlatformUnderfoot() != nullptr;
}

void DropDownModule::StartModuleImpl() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c) return;
  // This has to precede the downward launch, or the platform would still be solid for the capsule.
  // The platform is looked up afresh and may be null.
  if (OneWayPlatform* p = PlatformUnderfoot()) p->DisableForObject(module_inputs::OwnPhysicsCollider(c));
}

void DropDownModule::FixedUpdateModule() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  GroundedCharacterController* cc = m_CharacterController.get();
  if (!c || !cc) return;
  // m_JumpDownVelocity is a positive speed, negated here to point down.
  cc->Jump(Vec2(0, -m_JumpDownVelocity), false, false, true);
  c->UpdateWithVelocity(c->GetVelocity());
}

}  // namespace bw
