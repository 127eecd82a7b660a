// Crouched walking in a shorter capsule, by choice ("Crouch" or "Move" down) or forced
// while the ceiling is too low to stand up.
#pragma once

#include <string>

#include "abilities/grounded_controller_ability_module.h"

namespace bw {

class CrouchingModule : public GroundedControllerAbilityModule {
 public:
  float m_CrouchHeight = 0.5f;  // capsule length while crouched
  float m_CrouchAcceleration = 40;
  float m_MaxCrouchSpeed = 3;
  float m_CrouchBrakeDeceleration = 40;
  float m_CrouchFriction = 12;

  bool IsApplicable() override;
  bool CanEnd() override;
  void StartModuleImpl() override;
  void EndModuleImpl() override;
  void FixedUpdateModule() override;
  std::string GetSpriteState() override;
};

// Whether the player asks to get low: "Crouch" held, or "Move" pointing down without one
// (shared with the slide).
bool WantsToCrouch(const GroundedControllerAbilityModule& a_Module);

}  // namespace bw
