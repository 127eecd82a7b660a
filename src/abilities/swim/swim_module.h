// Swimming while the character overlaps a water volume: buoyant, damped movement steered
// on both axes of "Move" in place of gravity and walking, with a small boost out of the
// water when the player steers along the motion.
#pragma once

#include "abilities/grounded_controller_ability_module.h"
#include "platform/base/layer_mask.h"

namespace bw {

class SwimModule : public GroundedControllerAbilityModule {
 public:
  LayerMask m_WaterLayer;  // empty: no water anywhere
  float m_SwimRadius = 0.3f;
  float m_Gravity = 4;
  float m_Acceleration = 30;
  float m_MaxSpeed = 5;
  float m_Deceleration = 6;
  float m_Friction = 2;
  float m_MinExitVel = 8;

  bool IsApplicable() override;
  void FixedUpdateModule() override;
  void EndModuleImpl() override;
  std::string GetSpriteState() override;

  // The character's position the overlap is taken around.
  Vec3 SwimCenter() const;
};

}  // namespace bw
