// The base of every concrete module: binds it to the grounded controller and the capsule
// collider, when the character has those.
#pragma once

#include "abilities/ability_module.h"

namespace bw {

class GroundedCharacterController;
class ControlledCapsuleCollider;

class GroundedControllerAbilityModule : public AbilityModule {
 public:
  Ref<GroundedCharacterController> m_CharacterController;  // null for other controllers
  Ref<ControlledCapsuleCollider> m_ControlledCollider;     // null for other colliders

  // The base initialisation runs ResetState() before these two references are set.
  void InitModule(CharacterControllerBase* a_Controller) override;
};

}  // namespace bw
