// A one-step burst of speed in the aimed direction, once per ground contact (walls and
// ledges may re-arm it) and never twice within the cool-down.
#pragma once

#include "abilities/grounded_controller_ability_module.h"
#include "abilities/ground/cached_input.h"
#include "input/button_input.h"
#include "input/direction_input.h"

namespace bw {

class DashModule : public GroundedControllerAbilityModule {
 public:
  float m_DashStrength = 16;
  float m_DashCooldown = 0.4f;  // seconds between dashes
  bool m_ResetDashsAfterTouchingWall = true;
  bool m_ResetDashsAfterTouchingEdge = true;
  bool m_OverridePreviousSpeed = true;
  float m_LastDashTime = 0;                        // runtime, fixed-step time
  bool m_HasDashedAndNotTouchedGroundYet = false;  // runtime

  void ResetState() override;
  // Also asked by the dash arrow, which shows when a dash is possible.
  bool CanStartDash();
  bool IsApplicable() override;
  void StartModuleImpl() override;
  void FixedUpdateModule() override;
  void InactiveUpdateModule() override;

 private:
  bool IsCoolingDownOrSpent() const;
  CachedInput<DirectionInput> m_Aim{"Aim"};
  CachedInput<ButtonInput> m_Dash{"Dash"};
};

}  // namespace bw
