// Walking with faster constants while "Sprint" is held on the ground.
#pragma once

#include <string>

#include "abilities/grounded_controller_ability_module.h"
#include "abilities/ground/cached_input.h"
#include "input/button_input.h"

namespace bw {

class SprintModule : public GroundedControllerAbilityModule {
 public:
  float m_SprintAcceleration = 90;
  float m_MaxSprintSpeed = 12;
  float m_SprintBrakeDeceleration = 60;
  float m_SprintFriction = 12;

  bool IsApplicable() override;
  void FixedUpdateModule() override;
  std::string GetSpriteState() override;

 private:
  CachedInput<ButtonInput> m_Sprint{"Sprint"};
};

}  // namespace bw
