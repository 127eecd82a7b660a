// Progress controls bound to menu buttons: wipe all progress, and play again from the
// first level.
#pragma once

#include "platform/scene/core.h"

namespace bw {

class DataReseter : public Component {
 public:
  // Deletes every key of the preference store; what is in memory stays until read again.
  void ResetData();
  // Restarts the first level and leaves the pause, if paused.
  void ReTry();
};

}  // namespace bw
