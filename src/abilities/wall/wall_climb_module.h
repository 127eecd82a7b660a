// Climbing up and down a wall with "Move"; with the stick neutral the character hangs.
#pragma once

#include <string>

#include "abilities/wall/wall_ability_module.h"

namespace bw {

class WallClimbModule : public WallAbilityModule {
 public:
  uint8_t Needs() const override { return kNeedsAir | kNeedsSideContact; }
  float m_Speed = 4;  // climbing speed at full stick deflection
  // Only walls whose object carries this tag can be climbed; empty: every wall.
  std::string m_ClimbableTag;
  // Climbing up past the top of a wall: the hop that lifts the character over the lip
  // (x towards the wall, y up). Zero: the climb simply lets go at the top.
  Vec2 m_ClimbOverVelocity;
  bool m_WasClimbingUp = false;  // runtime: the last step climbed upward

  void ResetState() override;
  bool IsApplicable() override;
  void FixedUpdateModule() override;
  void EndModuleImpl() override;
  std::string GetSpriteState() override;
};

}  // namespace bw
