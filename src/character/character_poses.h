// The character's animation states: each a pose function drawn for a number of frames.
#pragma once

#include <functional>
#include <vector>

#include "character/character_art_canvas.h"

namespace bw::character_art {

struct PoseState {
  const char* name;  // the sprite state the controller or a module plays
  int frames;
  float fps;
  bool loop;  // false: a one-shot that holds its last frame
  std::function<Pose(int frame, int frames)> pose;
};

// A state that plays another's frames at its own pace.
struct PoseAlias {
  const char* name;
  const char* of;
  float fps;  // 0: the original's
};

// In drawing order (the order of CharacterArt::StateNames()).
const std::vector<PoseState>& PoseStates();
const std::vector<PoseAlias>& PoseAliases();

}  // namespace bw::character_art
