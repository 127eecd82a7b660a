// Exposes the level manager to debug tooling.
#pragma once

#include "platform/scene/core.h"

namespace bw {

class InSceneLevelManager;

class InSceneLevelManagerDebugHelper : public Component {
 public:
  static InSceneLevelManager* GetInSceneLevelManager();
};

}  // namespace bw
