// The character's drawing toolkit: the pose record that describes one frame of the figure
// (limbs, face, sprout, effects) and the painter that turns it into a sprite. The poses
// themselves, and the animation states built from them, live in character_poses.cpp.
//
// Coordinates are units in the character's own frame: feet on y = 0, facing +x, 2 units
// tall.
#pragma once

#include <memory>

#include "platform/base/math.h"

namespace bw {

class Sprite;

namespace character_art {

constexpr float kTau = 6.2831853f;

// The body's fixed joints, for poses that place hands and feet relative to them.
constexpr Vec2 kBodyC{0, 0.7f}, kBodyR{0.28f, 0.46f};
constexpr float kHeadR = 0.34f;
constexpr Vec2 kShoulderF{0.1f, 1.02f}, kShoulderB{-0.06f, 1.05f};
constexpr Vec2 kHipF{0.07f, 0.3f}, kHipB{-0.07f, 0.3f};

enum class Eyes { Open, Closed, Wide, Squint, Happy };
enum class Mouth { Smile, Open, Flat, Grin };

// One drawing of the character, in its own frame: feet on y = 0, facing +x, 2 units tall.
struct Pose {
  float sx = 1, sy = 1;  // squash and stretch
  float lean = 0;        // degrees toward the facing side (clockwise)
  Vec2 pivot;            // of the stretch: the feet
  Vec2 turn{0, 0.6f};    // of the lean: the hips, so the head goes forward and the feet back
  Vec2 shift;
  Vec2 head{0.02f, 1.51f};
  Vec2 footF{0.1f, 0.07f}, footB{-0.08f, 0.07f};
  Vec2 handF{0.22f, 1.05f}, handB{0.0f, 1.08f};
  float handR = 0.066f;
  bool armsBehind = false;  // reaching up past the head: both arms go behind it
  // Bent arms (climbing): the elbows, when set.
  bool bentF = false, bentB = false;
  Vec2 elbowF, elbowB;
  Vec2 heart{0.11f, 1.1f};
  float glow = 1;
  Vec2 look;
  Eyes eyes = Eyes::Open;
  Mouth mouth = Mouth::Smile;
  float sprout = 0;  // bend, degrees toward the facing side
  float leafFlap = 0;
  // Effects, drawn in frame space.
  float speedLines = 0, linePhase = 0;
  float dust = 0;
  Vec2 dustAt;
  float flame = -1;  // flicker phase; < 0: none
  float sweat = 0;
  float bubbles = -1;  // rising phase; < 0: none
  float sparks = -1;   // grind sparks at the feet; < 0: none
};

// Paints one frame (CharacterArt::kFrameWidth x kFrameHeight, the feet on its pivot).
std::shared_ptr<Sprite> DrawFigure(const Pose& pose);
// The same frame, painted only when its pixels are first read (a headless run that never
// draws the character never paints it).
std::shared_ptr<Sprite> FigureSprite(const Pose& pose);

}  // namespace character_art
}  // namespace bw
