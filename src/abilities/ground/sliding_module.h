// A low, fast slide that keeps going under gravity and friction while it is quick enough.
#pragma once

#include "abilities/grounded_controller_ability_module.h"
#include "abilities/ground/cached_input.h"
#include "input/button_input.h"

namespace bw {

class SlidingModule : public GroundedControllerAbilityModule {
 public:
  uint8_t Needs() const override { return kNeedsGround; }
  float m_SlideHeight = 0.3f;  // capsule length while sliding
  float m_SlideFriction = 6;
  float m_SlideGravity = 55;
  float m_SpeedNeededToStart = 5;
  float m_LowestPossibleSlideSpeed = 2;
  // Runtime: the slide ended where the full height does not fit and left the capsule
  // short; it grows back as soon as there is room and no crouch has taken it over.
  bool m_OwesDefaultLength = false;

  bool IsApplicable() override;
  bool CanEnd() override;
  void StartModuleImpl() override;
  void EndModuleImpl() override;
  void FixedUpdateModule() override;
  void InactiveUpdateModule() override;
  void ResetState() override;

 private:
  CachedInput<ButtonInput> m_Crouch{"Crouch"};
};

}  // namespace bw
