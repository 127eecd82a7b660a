// A hazard volume (spikes, thorns, water, the void) that restarts the current level
// through the in-scene level manager.
#pragma once

#include "platform/scene/core.h"

namespace bw {

class MyDeathTrigger : public Component {
 public:
  void OnTriggerEnter(Collider3D* other) override;
};

}  // namespace bw
