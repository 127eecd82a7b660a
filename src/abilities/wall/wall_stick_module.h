// Holding still on a wall while pushing into it.
#pragma once

#include <string>

#include "abilities/wall/wall_ability_module.h"

namespace bw {

class WallStickModule : public WallAbilityModule {
 public:
  uint8_t Needs() const override { return kNeedsAir | kNeedsSideContact; }
  bool IsApplicable() override;
  void FixedUpdateModule() override;
  std::string GetSpriteState() override { return "WallSlide"; }
};

}  // namespace bw
