// A hazard volume that sends the character back to its level's start through the simple
// level switcher.
#pragma once

#include "platform/scene/core.h"

namespace bw {

class DeathTrigger : public Component {
 public:
  void OnTriggerEnter(Collider3D* other) override;
};

}  // namespace bw
