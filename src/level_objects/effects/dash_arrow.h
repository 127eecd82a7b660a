// An arrow from the character showing where a dash would go, while one can start: turned
// along the aim and as long as the aim is deep.
#pragma once

#include "platform/scene/core.h"

namespace bw {

class AbilityModuleManager;
class PlayerInput;

class DashArrow : public Component {
 public:
  Ref<PlayerInput> m_PlayerInput;
  Ref<AbilityModuleManager> m_ModuleManager;
  Ref<Transform> m_Arrow;
  float m_MaxLength = 1.5f;

  void Update() override;
};

}  // namespace bw
