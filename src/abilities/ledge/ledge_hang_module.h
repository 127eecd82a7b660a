// Hanging by the head at a ledge the edge probe found: the capsule is held at the probe's
// proposed head point, pressed flat against the wall, until the player lets go (Down or
// "Crouch") or the ledge is gone; a short cool-down follows each hang.
#pragma once

#include "abilities/grounded_controller_ability_module.h"

namespace bw {

class LedgeHangModule : public GroundedControllerAbilityModule {
 public:
  uint8_t Needs() const override { return kNeedsAir; }
  bool m_DisableWhenGoingUpwards = true;
  float m_LedgeHangCoolDown = 0.3f;
  float m_LastLedgeHangTime = 0;  // runtime: when the last hang ended

  void ResetState() override;
  bool IsApplicable() override;
  void StartModuleImpl() override;
  void EndModuleImpl() override;
  void FixedUpdateModule() override;
  void PlaceMovingColPoint() override;
  std::string GetSpriteState() override;

 private:
  // Puts the capsule at the hanging pose when it fits there; a ledge lifted into the
  // capsule, or caught at the top of a jump under an overhang, would otherwise pull the
  // capsule into the ledge. False when it does not fit.
  bool HoldAtLedge();
};

}  // namespace bw
