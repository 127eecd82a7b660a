// A jump off a ledge the character touches from the side while airborne: the capsule is
// first lifted clear of the edge, then launched along the edge's up direction.
#pragma once

#include "abilities/grounded_controller_ability_module.h"

namespace bw {

class EdgeJumpModule : public GroundedControllerAbilityModule {
 public:
  uint8_t Needs() const override { return kNeedsAir; }
  float m_JumpVelocity = 18;
  Vec3 m_ProposedNewPosition;  // runtime: where the capsule goes when the jump starts

  void ResetState() override;
  bool IsApplicable() override;
  void StartModuleImpl() override;
  void FixedUpdateModule() override;
  std::string GetSpriteState() override { return "LedgeHang"; }
};

}  // namespace bw
