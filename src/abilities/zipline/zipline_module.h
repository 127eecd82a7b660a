// Hangs the character from a zipline by the upper sphere of its capsule, or stands it on
// a skate line by the lower sphere, and slides it along: accelerating downhill (and more
// gently uphill) up to a speed cap, letting go shortly before the end it heads for, when
// released with input, on landing, or with a jump.
#pragma once

#include "abilities/grounded_controller_ability_module.h"
#include "platform/base/layer_mask.h"

namespace bw {

class Zipline;

class ZiplineModule : public GroundedControllerAbilityModule {
 public:
  float m_ZiplineReachRadius = 0.6f;   // grab distance from the attach point to the line
  float m_MaxSpeed = 11;               // above it the ride brakes
  float m_DownhillAcceleration = 22;   // along the line when it does not rise
  float m_UphillAcceleration = 6;      // along the line when it rises
  float m_Deceleration = 18;           // braking above m_MaxSpeed
  LayerMask m_ZiplineMask;             // layers searched for lines
  float m_ZiplineClimbCoolDown = 0.3f;  // after a ride, no line is grabbed for this long
  bool m_CanReleaseZiplineWithInput = true;  // "ClimbRelease" or "Move" down lets go
  bool m_CanJumpFromZipline = true;

  float m_LastZiplineClimbTime = 0;  // when the last ride ended
  bool m_IsSkating = false;          // riding a skate line by the lower sphere
  Ref<Zipline> m_CurrentZipline;

  void ResetState() override;
  bool IsApplicable() override;
  void StartModuleImpl() override;
  void EndModuleImpl() override;
  void FixedUpdateModule() override;
  void PlaceMovingColPoint() override;
  std::string GetSpriteState() override { return m_IsSkating ? "Skateline" : "Zipline"; }
  Vec2 GetCurrentVisualUp() override;

  // The nearest line within reach: normal lines around the upper sphere, then skate lines
  // around the lower sphere when at least as close. Null when none.
  Zipline* FindZipline();
  Vec3 GetAttachPoint() const;
  void SetAttachPoint(Vec3 a_Point);
  bool TryZiplineJump();

 private:
  // Puts the attach point on the line when the capsule can get there; false when the way
  // is blocked, and the capsule stays where it is.
  bool SnapOntoLine(const Zipline& a_Line);
  bool m_LostLine = false;  // the capsule could not follow the line this ride
};

}  // namespace bw
