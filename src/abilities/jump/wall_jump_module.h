// A jump off a wall the character is touching in the air, part along the wall's normal,
// part upwards. Steering is weakened for a moment afterwards so the jump carries the
// character away from the wall before the player can pull it back.
#pragma once

#include "abilities/grounded_controller_ability_module.h"

namespace bw {

class WallJumpModule : public GroundedControllerAbilityModule {
 public:
  float m_JumpVelocity = 18;
  float m_JumpAlignedToWallFactor = 0.5f;  // 0 straight up, 1 along the wall normal
  bool m_UseWallUpDirection = false;
  bool m_ResetVerticalSpeedIfFalling = true;
  float m_VerticalVelocityInheritanceFactor = 0;
  float m_HorizontalVelocityInheritanceFactor = 0;
  float m_DisableAirControlTime = 0.3f;  // 0 or less: air control is never touched
  float m_NewAirControlValue = 0.3f;
  // Runtime.
  float m_lastWallJumpTime = 0;
  bool m_isAirControlDisabled = false;
  float m_originalAirControlValue = 0;
  Vec2 m_SideNormal;

  void ResetState() override;
  bool IsApplicable() override;
  void InactiveUpdateModule() override;
  void FixedUpdateModule() override;
  void RevertAirControl();
  std::string GetSpriteState() override { return "JumpSide"; }

 private:
  // Gives air control back once its time is up, on landing or on touching a side.
  void RestoreAirControlWhenDue();
};

}  // namespace bw
