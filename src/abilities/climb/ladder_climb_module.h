// Climbing a ladder: snaps the capsule onto the ladder's segment and moves it up and down
// with the four-way reading of "Move"; stops at the ends it may not leave.
#pragma once

#include "abilities/grounded_controller_ability_module.h"
#include "platform/base/layer_mask.h"

namespace bw {

class Ladder;

class LadderClimbModule : public GroundedControllerAbilityModule {
 public:
  float m_LadderReachRadius = 0.5f;
  float m_Speed = 4;
  LayerMask m_LadderMask;
  float m_LadderClimbCoolDown = 0.3f;
  bool m_CanPassThroughOneWayPlatforms = true;
  bool m_CanExitTopOfLadder = false;
  bool m_CanExitSidesOfLadder = true;
  bool m_CanExitBottomOfLadder = true;
  bool m_CanReleaseLadderWithButton = true;
  bool m_CanJumpFromLadder = true;
  float m_VerticalJumpVelocity = 14;
  float m_HorizontalJumpVelocity = 6;
  bool m_UseNormalVerticalJumpVelocity = false;
  float m_LastLadderClimbTime = 0;  // runtime: when the last climb ended

  void ResetState() override;
  bool IsApplicable() override;
  void StartModuleImpl() override;
  void EndModuleImpl() override;
  void FixedUpdateModule() override;
  void PlaceMovingColPoint() override;
  std::string GetSpriteState() override;

  Ladder* FindLadder() const;
};

}  // namespace bw
