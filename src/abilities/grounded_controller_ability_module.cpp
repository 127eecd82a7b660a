/*
 * Narrows the general controller and its collider to the grounded and capsule types that derived
 * modules work with.
 */
#include "abilities/grounded_controller_ability_module.h"

#include "abilities/ability_module_fields.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"

namespace bw {

BW_COMPONENT(GroundedControllerAbilityModule, order::Default) { DescribeAbilityModuleFields(t); }

void GroundedControllerAbilityModule::InitModule(CharacterControllerBase* a_Controller) {
  AbilityModule::InitModule(a_Controller);
  if (!a_Controller || !a_Controller->IsAlive()) return;
  // A failed cast yields null rather than an error, so modules must test both references before
  // use.
  m_CharacterController.Reset(dynamic_cast<GroundedCharacterController*>(a_Controller));
  m_ControlledCollider.Reset(dynamic_cast<ControlledCapsuleCollider*>(a_Controller->GetCollider()));
}

}  // namespace bw
