// Climbing a net: snaps the capsule onto the net's rectangle and moves it freely in both
// axes, held inside the net except through the sides it may leave.
#pragma once

#include "abilities/grounded_controller_ability_module.h"
#include "platform/base/layer_mask.h"

namespace bw {

class Net;

class NetClimbModule : public GroundedControllerAbilityModule {
 public:
  float m_NetReachRadius = 0.5f;
  float m_Speed = 3.5f;
  LayerMask m_NetMask;
  float m_NetClimbCoolDown = 0.3f;
  bool m_CanPassThroughOneWayPlatforms = true;
  bool m_CanExitTopOfNet = false;
  bool m_CanExitSidesOfNet = true;
  bool m_CanExitBottomOfNet = true;
  bool m_CanReleaseNetWithButton = true;
  bool m_CanJumpFromNet = true;
  float m_VerticalJumpVelocity = 14;
  float m_HorizontalJumpVelocity = 6;
  bool m_UseNormalVerticalJumpVelocity = false;
  float m_LastNetClimbTime = 0;  // runtime: when the last climb ended

  void ResetState() override;
  bool IsApplicable() override;
  void StartModuleImpl() override;
  void EndModuleImpl() override;
  void FixedUpdateModule() override;
  void PlaceMovingColPoint() override;
  std::string GetSpriteState() override;

  Net* FindNet() const;
};

}  // namespace bw
