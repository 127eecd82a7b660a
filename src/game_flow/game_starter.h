// Counts the game as started as soon as play begins, so that Escape pauses from the first
// frame (keyboard and gamepad players never click the on-screen menu button). A title
// screen that starts the game itself replaces it.
#pragma once

#include "platform/scene/core.h"

namespace bw {

class GameStarter : public Component {
 public:
  void Start() override;
};

}  // namespace bw
