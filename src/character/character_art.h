// The character's look: a small glowing spirit with a leaf sprout, holding the heart light
// to its chest. Every frame is drawn in code once, on first use, into the "CharacterAnim"
// sprite animation set that the character's SpriteAnimationPlayer plays.
// The painter is in character_art_canvas.h, the poses and their states in character_poses.cpp.
//
// Frames face right (+x); the sprite animator mirrors the hook for the other side, so no
// state is drawn twice. The feet sit on the sprite's pivot, which the scene hangs a capsule
// radius below the capsule's lower sphere centre.
#pragma once

#include <string>
#include <vector>

namespace bw {

struct SpriteAnimationSet;

class CharacterArt {
 public:
  static constexpr const char* kSetName = "CharacterAnim";
  // 64 px a unit: the 2-unit character is 128 px tall in its frames, a little finer than
  // the 90 px it covers at 1280x720, so it stays crisp on larger windows too.
  static constexpr float kPixelsPerUnit = 64;
  static constexpr int kFrameWidth = 112, kFrameHeight = 184;
  static constexpr int kFeetRow = 26;  // rows below the feet, for legs dangling below a hang

  // Registers the set with the animation library (drawn lazily on first use). Runs at
  // start-up; later calls keep the first registration, so the frames are drawn once.
  static void Register();
  // Every state of the set, in drawing order.
  static const std::vector<std::string>& StateNames();
  // How many times the frames were drawn in this process.
  static int BuildCount();
  // Draws every frame; what the library's generator calls.
  static SpriteAnimationSet Build();
};

}  // namespace bw
