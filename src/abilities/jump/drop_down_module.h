// Jump while holding down on a one-way platform: the platform lets the character through
// and it drops with a small downward push.
#pragma once

#include "abilities/grounded_controller_ability_module.h"

namespace bw {

class OneWayPlatform;

class DropDownModule : public GroundedControllerAbilityModule {
 public:
  uint8_t Needs() const override { return kNeedsGround; }
  float m_JumpDownVelocity = 4;

  bool IsApplicable() override;
  void StartModuleImpl() override;
  void FixedUpdateModule() override;

 private:
  OneWayPlatform* PlatformUnderfoot() const;
};

}  // namespace bw
