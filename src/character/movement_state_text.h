// Debug label naming the running ability module ("Default" when none runs).
#pragma once

#include "platform/scene/core.h"
#include "platform/base/ref.h"

namespace bw {

class AbilityModuleManager;
class TextLabel;

class MovementStateText : public Component {
 public:
  Ref<AbilityModuleManager> m_AbilityModuleManager;
  Ref<TextLabel> m_TextMesh;

  void FixedUpdate() override;
  void LateUpdate() override;
};

}  // namespace bw
