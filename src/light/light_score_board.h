// Writes "unlocked / levels" and "score / full score" into two text labels when shown.
#pragma once

#include "platform/scene/core.h"

namespace bw {

class LightScoreBoard : public Component {
 public:
  // Any component with a settable text (a world text label or a UI text).
  Ref<Component> CurrentUnlockedLevelCountText;
  Ref<Component> GatheredLightScoreText;

  void RefreshView();
  void OnEnable() override;
};

}  // namespace bw
