// Sliding down a wall against friction; pushing away accelerates off it, and the slide
// lets go just above a floor so the landing is the controller's own.
#pragma once

#include "abilities/wall/wall_ability_module.h"

namespace bw {

class WallSlidingModule : public WallAbilityModule {
 public:
  uint8_t Needs() const override { return kNeedsAir | kNeedsSideContact; }
  float m_SlideFriction = 34;  // speed per second along the wall
  float m_SlideGravity = 40;
  bool m_ApplyFrictionIfGoingUpwards = false;
  float m_EscapeCornerRaycastDistance = 0.5f;  // reach of the floor test below the capsule
  float m_EscapeVelocity = 40;                 // acceleration from pushing away
  bool m_HonorJumpCut = true;
  bool m_UseSameGravityForAllSlopes = false;

  bool IsApplicable() override;
  void FixedUpdateModule() override;
  // The friction change of a_Velocity along the wall for one step; it stops the motion
  // along the wall at most, never reverses it.
  Vec2 GetFrictionAlongWall(Vec2 a_Velocity) const;
};

}  // namespace bw
