// What the four wall modules share: the wall frame read from the side probe, the capsule
// turned to lie along the wall while one of them runs and upright again afterwards, the
// pull flush against the wall, and the wall registered as the surface the character rides.
#pragma once

#include "abilities/grounded_controller_ability_module.h"
#include "character/capsule_transform.h"

namespace bw {

class WallAbilityModule : public GroundedControllerAbilityModule {
 public:
  Vec3 m_WallNormal;     // the side normal, z = 0
  Vec3 m_UpDirection;    // the wall's upward tangent
  RotateMethod m_RotateMethod = RotateMethod::FromBottom;

  void ResetState() override;
  void StartModuleImpl() override;
  void EndModuleImpl() override;
  bool CanEnd() override;
  void PlaceMovingColPoint() override;

 protected:
  // False without a collider or a side contact; else fills the three fields above.
  bool ComputeWallFrame();
  // Closes the gap the side probe measured.
  void SnapToWall();
  void RotateAlongWall();
  // The "Move" element, read through the controller (null without one).
  const DirectionInput* MoveInput() const;
};

}  // namespace bw
