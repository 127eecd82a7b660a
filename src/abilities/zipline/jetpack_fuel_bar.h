// A small bar over the character's head showing the jetpack's fuel while the tank is not
// full; nothing shows while it is full or the jetpack is locked.
#pragma once

#include "platform/scene/core.h"

namespace bw {

class AbilityModuleManager;
class LineRenderer;

class JetpackFuelBar : public Component {
 public:
  Ref<AbilityModuleManager> m_AbilityManager;
  Ref<LineRenderer> m_Back;  // the empty tank, drawn in the object's own space
  Ref<LineRenderer> m_Fill;  // the fuel left, from the left end
  float m_Width = 0.8f;

  void LateUpdate() override;
  // The fuel shown, 0..1; negative when the bar is hidden.
  float Shown() const { return m_Shown; }

 private:
  float m_Shown = -1;
};

}  // namespace bw
