// An upward run along a wall: a push up the wall at the start that its own gravity (and
// optionally air drag) wears down.
#pragma once

#include "abilities/ground/cached_input.h"
#include "abilities/wall/wall_ability_module.h"
#include "input/button_input.h"

namespace bw {

class WallRunModule : public WallAbilityModule {
 public:
  uint8_t Needs() const override { return kNeedsAir; }
  float m_WallRunGravity = 40;
  float m_WallRunForce = 6;  // speed added up the wall at the start
  bool m_DisableWhenBelowVelocity = true;
  float m_MinimumUpVelocityOnStart = 0;
  bool m_AllowOnlyWhenJustTouchingWall = true;  // one run per wall contact
  bool m_ResetVelocityOnStart = false;
  bool m_ApplyDrag = false;
  bool m_IsAlreadyTouchingWall = false;  // runtime: this contact was used

  void ResetState() override;
  bool IsApplicable() override;
  void StartModuleImpl() override;
  void FixedUpdateModule() override;

 private:
  CachedInput<ButtonInput> m_Crouch{"Crouch"};
};

}  // namespace bw
