// A jump in mid-air, a set number of times per airtime; landing (or touching a wall or an
// edge, when allowed) refills the count.
#pragma once

#include <cstdint>

#include "abilities/grounded_controller_ability_module.h"

namespace bw {

class DoubleJumpModule : public GroundedControllerAbilityModule {
 public:
  uint8_t Needs() const override { return kNeedsAir; }
  bool m_UseNormalJumpVelocity = true;
  float m_JumpVelocity = 16;
  int32_t m_AmountOfDoubleJumpsAllowed = 1;
  bool m_ResetDoubleJumpsAfterTouchingWall = true;
  bool m_ResetDoubleJumpsAfterTouchingEdge = true;
  int32_t m_DoubleJumpsLeft = 0;  // runtime

  void ResetState() override;
  void InactiveUpdateModule() override;
  bool IsApplicable() override;
  void FixedUpdateModule() override;
};

}  // namespace bw
