// The character's poses, one function a sprite state, and the table that names them.
//
// Adding a state (say "Grapple" for a new module) takes two local steps in this file:
//   1. write `Pose Grapple(int i, int n)`: start from a default Pose (standing, facing +x,
//      feet on y = 0) and move what differs for frame i of n (hands, feet, lean, face,
//      effects); Wave(i, n) gives a loop that closes on itself;
//   2. add its row to PoseStates(): {"Grapple", frames, fps, loop, Grapple}.
// A state that only replays another's frames is a row in PoseAliases() instead. The
// sprite animator mirrors every frame for the left-facing side, so draw only +x.
// CharacterArt::StateNames() and the art tests pick the new state up by themselves; look
// at the sheet the sheet test writes before calling a pose done.
#include "character/character_poses.h"

#include <algorithm>
#include <cmath>

namespace bw::character_art {

namespace {

// One full sine turn over n frames: frame n would repeat frame 0, so a loop has no jump. With n =
// 4 it gives 0, 1, 0, -1; shift is counted in turns, so 0.25 starts at the peak. With n = 2 both
// frames come out as 0, which is why the two-frame poses below switch on i instead.
float Wave(int i, int n, float shift = 0) { return std::sin(kTau * (static_cast<float>(i) / n + shift)); }

// Hanging poses: the figure drops this far below the capsule's feet so the arms reaching
// up to a ledge or a line show clearly above the head.
constexpr float kHangDrop = 0.3f;

// The breath has a fixed period of 8 frames whatever the row's frame count, so that count must
// stay a multiple of 8 for the loop to close. With 16 frames the figure breathes twice and blinks
// once, on frame 13.
Pose Idle(int i, int) {
  Pose P;
  float s = Wave(i, 8);  // a breath a second at 8 frames a second
  // Height and width change in opposite directions, so the body seems to keep its volume: at the
  // peak it is 1.022 tall and 0.986 wide.
  P.sy = 1 + 0.022f * s;
  P.sx = 1 - 0.014f * s;
  P.head.y += 0.012f * s;
  P.handF.y += 0.012f * s;
  P.handB.y += 0.012f * s;
  P.heart.y += 0.012f * s;
  P.glow = 0.85f + 0.15f * (0.5f + 0.5f * s);
  // The shift puts the sprout a fifth of a breath ahead of the body, so the two do not move in
  // lockstep.
  P.sprout = 4 * Wave(i, 8, 0.2f);
  if (i == 13) P.eyes = Eyes::Closed;
  return P;
}

// The cycle shared by Run and Sprint; stride and lift set how far the feet travel. The feet are
// half a cycle apart, and max(0, ...) keeps a foot at its base height of 0.07 for the half in
// which the other one is lifted. With a stride of 0.17, frame 0 has the front foot at x = 0.2 and
// the back foot at -0.14.
Pose RunLike(int i, int n, float stride, float lift, float lean) {
  Pose P;
  float ph = kTau * i / n, s = std::sin(ph), c = std::cos(ph);
  P.footF = {0.03f + stride * c, 0.07f + lift * std::max(0.0f, s)};
  P.footB = {0.03f - stride * c, 0.07f + lift * std::max(0.0f, -s)};
  // Peaks twice a cycle, once for each step. The body is highest as the feet pass each other and
  // lowest, squashed to 0.965, when they are furthest apart.
  float up = std::fabs(s);
  P.shift.y = 0.05f * up;
  P.sy = 1 - 0.035f * (1 - up);
  P.sx = 1 + 0.02f * (1 - up);
  P.lean = lean;
  P.head += Vec2(0.02f, -0.01f);
  P.look = {0.015f, 0};
  // Twice the phase, so the hands and heart bob once a step rather than once a cycle.
  float bob = 0.025f * std::sin(2 * ph);
  P.handF.y += bob;
  P.handB.y += bob;
  P.heart.y += bob;
  // Taking the lean off as well makes the sprout trail further the more the body tips forward: it
  // swings around -23 for Run and around -31 for Sprint.
  P.sprout = -14 - lean - 6 * std::sin(2 * ph);
  P.leafFlap = 6 * s;
  return P;
}

Pose Run(int i, int n) { return RunLike(i, n, 0.17f, 0.15f, 9); }

Pose Sprint(int i, int n) {
  Pose P = RunLike(i, n, 0.23f, 0.2f, 17);
  P.eyes = Eyes::Squint;
  P.mouth = Mouth::Grin;
  P.speedLines = 0.6f;
  // Runs from 0 to (n - 1) / n and never reaches 1, so the wrap back to frame 0 is one more even
  // step. The other phases computed as i / n work the same way.
  P.linePhase = static_cast<float>(i) / n;
  return P;
}

Pose BrakeRun(int i, int) {
  Pose P;
  P.lean = -14;
  P.turn = {};  // the braking foot stays planted
  P.footF = {0.3f, 0.06f};
  P.footB = {-0.04f, 0.1f};
  P.sy = 0.94f;
  P.sx = 1.04f;
  // The body shudders between two small offsets, one for each frame.
  P.shift.x = i % 2 ? 0.012f : -0.006f;
  P.eyes = Eyes::Wide;
  P.mouth = Mouth::Open;
  P.sprout = 24;
  P.dust = 1;
  P.dustAt = {0.38f, 0.0f};
  return P;
}

Pose Jump(int i, bool side) {
  Pose P;
  // The stretch of the take-off fades: k is 1, 0.7, 0.4 over three frames, so the height goes
  // 1.11, 1.077, 1.044 and the last value is held. From a fifth frame on, k would turn negative
  // and squash the figure instead.
  const float k = 1 - i * 0.3f;
  P.sy = 1 + 0.11f * k;
  P.sx = 1 - 0.08f * k;
  P.footF = {0.05f, 0.03f + 0.04f * k};
  P.footB = {-0.04f, 0.06f};
  P.look = {0.01f, 0.03f};
  P.sprout = -8 * k;
  // These values replace the ones above outright, so in the sideways jump the feet and sprout
  // stand still and only the stretch still follows k.
  if (side) {
    P.lean = 10;
    P.footF = {0.11f, 0.1f};
    P.footB = {-0.17f, 0.15f};
    P.sprout = -18;
  }
  return P;
}

Pose FallUp(int i, bool side) {
  Pose P;
  P.sy = 1.04f + 0.01f * i;
  P.sx = 0.98f;
  P.footF = {0.08f, 0.12f};
  P.footB = {-0.05f, 0.15f};
  P.look = {0.01f, 0.025f};
  // Two frames, two signs: the leaf flips from one side to the other.
  P.leafFlap = i ? 5.0f : -5.0f;
  if (side) {
    P.lean = 6;
    P.footB = {-0.14f, 0.16f};
    P.sprout = -10;
  }
  return P;
}

Pose Fall(int i, int n, bool side) {
  Pose P;
  float s = Wave(i, n);
  // Arms flung out to the sides, flapping.
  P.armsBehind = true;
  P.handF = {0.42f, 1.38f + 0.1f * s};
  P.handB = {-0.36f, 1.42f - 0.1f * s};
  P.footF = {0.12f, 0.03f + 0.02f * s};
  P.footB = {-0.09f, 0.06f - 0.02f * s};
  P.sy = 1.03f;
  P.eyes = Eyes::Wide;
  P.mouth = Mouth::Open;
  P.look = {0.01f, -0.015f};
  P.leafFlap = 10 * s;
  P.sprout = 6 * s;
  // Must come after the shared part, since it overwrites the back foot and the sprout, including
  // their sway.
  if (side) {
    P.lean = 6;
    P.footB = {-0.18f, 0.1f};
    P.sprout = -12 + 4 * s;
  }
  return P;
}

Pose Dangling(int i, int n) {
  Pose P;
  float s = Wave(i, n);
  P.lean = 9 + 7 * s;
  P.armsBehind = true;
  // Both arms windmill backwards to keep the balance.
  float a = -kTau * i / n;
  // Each hand circles its shoulder once a loop, around a centre moved 0.2 up and 0.05 outwards.
  // The back hand is 2.2 radians out of step, so the arms do not move as a pair. On frame 0 the
  // front hand is at the shoulder plus (0.45, 0.2).
  P.handF = kShoulderF + Vec2(std::cos(a), std::sin(a)) * 0.4f + Vec2(0.05f, 0.2f);
  P.handB = kShoulderB + Vec2(std::cos(a + 2.2f), std::sin(a + 2.2f)) * 0.38f + Vec2(-0.05f, 0.2f);
  P.footF = {0.09f, 0.07f};
  P.footB = {-0.14f, 0.13f + 0.04f * s};
  P.eyes = Eyes::Wide;
  P.mouth = Mouth::Open;
  P.look = {0.02f, -0.025f};
  P.sweat = 1;
  P.sprout = 10 * s;
  return P;
}

// Start of the poses that hang by the hands. It returns a fresh Pose, so callers take it first and
// set their own fields afterwards. The hand positions are given relative to the capsule, before
// the drop.
Pose Hanging(Vec2 handF, Vec2 handB) {
  Pose P;
  P.armsBehind = true;
  P.shift.y = -kHangDrop;
  // The shift lowers the whole figure, so the same amount is added back to keep the hands on the
  // ledge: a hand asked for at 2.08 is stored as 2.38.
  P.handF = handF + Vec2(0, kHangDrop);
  P.handB = handB + Vec2(0, kHangDrop);
  // Turning about the middle of the grip lets the lean swing the body while the hands stay put.
  P.pivot = P.turn = (P.handF + P.handB) * 0.5f;
  P.handR = 0.078f;  // fists round the ledge or the line
  return P;
}

Pose LedgeHang(int i, int n) {
  float s = Wave(i, n);
  Pose P = Hanging({0.26f, 2.08f}, {-0.1f, 2.1f});
  P.lean = 2.5f * s;
  P.sy = 1.02f;
  P.footF = {0.07f, 0.05f};
  P.footB = {-0.06f, 0.09f};
  P.look = {0.015f, 0.03f};
  P.mouth = Mouth::Flat;
  P.leafFlap = 3 * s;
  return P;
}

Pose LedgeHangSideReach(int i, int n) {
  float s = Wave(i, n);
  Pose P = Hanging({0.2f, 2.08f}, {-0.56f, 1.42f + 0.05f * s});
  // Only the front hand holds on here, so the body turns about that hand alone. It is read back
  // from P because Hanging has already added the drop to it.
  P.pivot = P.turn = P.handF;
  P.lean = -12 - 2 * s;
  P.footF = {0.02f, 0.08f};
  P.footB = {-0.14f, 0.12f};
  P.look = {-0.06f, 0.0f};
  P.sprout = -6;
  return P;
}

Pose WallRun(int i, int n) {
  Pose P;
  float ph = kTau * i / n, s = std::sin(ph), c = std::cos(ph);
  // The feet step up the wall in turn, each between 0.1 and 0.38 high: on frame 0 the front foot
  // is at the top and the back foot at the bottom.
  P.footF = {0.18f + 0.05f * std::max(0.0f, s), 0.1f + 0.28f * (0.5f + 0.5f * c)};
  P.footB = {0.13f + 0.05f * std::max(0.0f, -s), 0.1f + 0.28f * (0.5f - 0.5f * c)};
  P.lean = 8;
  P.shift.y = 0.03f * std::sin(2 * ph);
  P.look = {0.015f, 0.04f};
  P.mouth = Mouth::Grin;
  P.sprout = -22;
  P.leafFlap = 5 * s;
  return P;
}

// Used with dust for WallSlide and without it for WallStick.
Pose WallSlide(int i, bool dust) {
  Pose P;
  P.handF = {0.3f, 1.2f};
  P.footF = {0.22f, 0.17f};
  P.footB = {-0.09f, 0.12f};
  P.sy = 1.03f;
  P.eyes = Eyes::Squint;
  P.mouth = Mouth::Flat;
  P.sprout = -8 + 5 * i;
  P.leafFlap = i ? 8.0f : -4.0f;
  if (dust) {
    P.dust = 0.8f;
    // The dust changes place with the frame, from beside the front hand to beside the front foot.
    P.dustAt = i ? Vec2(0.3f, 0.2f) : Vec2(0.32f, 1.22f);
  }
  return P;
}

Pose CrouchIdle(int i, int n) {
  Pose P;
  float s = Wave(i, n);
  // Breathes as Idle does, around a body squashed to 0.6, with the width again moving against the
  // height.
  P.sy = 0.6f + 0.015f * s;
  P.sx = 1.16f - 0.01f * s;
  P.footF = {0.14f, 0.08f};
  P.footB = {-0.12f, 0.08f};
  P.look = {0.015f, 0.01f};
  P.sprout = 3 * s;
  return P;
}

Pose Crouch(int i, int n) {
  Pose P;
  float ph = kTau * i / n, s = std::sin(ph), c = std::cos(ph);
  P.sy = 0.6f;
  P.sx = 1.14f;
  P.lean = 6;
  // The same foot cycle as RunLike with a shorter stride, at a constant height and lean.
  P.footF = {0.04f + 0.12f * c, 0.08f + 0.1f * std::max(0.0f, s)};
  P.footB = {0.04f - 0.12f * c, 0.08f + 0.1f * std::max(0.0f, -s)};
  P.shift.y = 0.02f * std::fabs(s);
  P.look = {0.02f, 0};
  P.sprout = -12;
  return P;
}

Pose Climb(int i, int n) {
  Pose P;
  float s = Wave(i, n);
  // Hand over hand up the rungs on either side of the head.
  P.armsBehind = true;
  // The hands move in opposition around 1.86, and the elbows follow with a smaller swing so the
  // arms stay bent.
  P.handF = {0.3f, 1.86f + 0.2f * s};
  P.handB = {-0.26f, 1.86f - 0.2f * s};
  P.bentF = P.bentB = true;
  P.elbowF = {0.42f, 1.38f + 0.12f * s};
  P.elbowB = {-0.38f, 1.4f - 0.12f * s};
  // Each foot moves against the hand on its own side: when the front hand is at its highest, the
  // front foot is at 0.08 and the back foot at 0.28.
  P.footF = {0.14f, 0.08f + 0.2f * (0.5f - 0.5f * s)};
  P.footB = {-0.02f, 0.08f + 0.2f * (0.5f + 0.5f * s)};
  P.shift.y = 0.03f * std::fabs(s);
  P.look = {0.0f, 0.04f};
  P.mouth = Mouth::Flat;
  P.sprout = 5 * s;
  return P;
}

Pose ClimbIdle(int i, int) {
  Pose P;
  P.armsBehind = true;
  P.handF = {0.3f, 1.96f};
  P.handB = {-0.26f, 1.8f};
  P.bentF = P.bentB = true;
  P.elbowF = {0.42f, 1.46f};
  P.elbowB = {-0.38f, 1.36f};
  P.footF = {0.14f, 0.12f};
  P.footB = {-0.02f, 0.28f};
  // The only difference between the two frames: a height of 0.988, then 1.012.
  P.sy = 1 + 0.012f * (i ? 1.0f : -1.0f);
  P.look = {0.01f, 0.02f};
  return P;
}

Pose Zipline(int i, int n) {
  float s = Wave(i, n);
  Pose P = Hanging({0.13f, 2.14f}, {-0.05f, 2.12f});
  // The grip is the turning point, so this swings the body between -10 and -4 degrees beneath
  // steady hands.
  P.lean = -7 + 3 * s;
  P.footF = {0.22f, 0.16f + 0.03f * s};
  P.footB = {0.09f, 0.1f};
  P.eyes = Eyes::Happy;
  P.mouth = Mouth::Grin;
  P.sprout = -24;
  P.leafFlap = 6 * s;
  P.speedLines = 0.3f;
  P.linePhase = static_cast<float>(i) / n;
  return P;
}

Pose Skateline(int i, int n) {
  Pose P;
  float s = Wave(i, n);
  P.sy = 0.86f;
  P.sx = 1.05f;
  P.lean = 6;
  P.handF = {0.48f, 1.15f + 0.05f * s};
  P.handB = {-0.42f, 1.22f - 0.05f * s};
  P.footF = {0.11f, 0.05f};
  P.footB = {-0.08f, 0.05f};
  P.mouth = Mouth::Grin;
  P.sprout = -22;
  P.speedLines = 0.35f;
  P.linePhase = static_cast<float>(i) / n;
  P.sparks = static_cast<float>(i) / n;
  return P;
}

Pose Swim(int i, int n) {
  Pose P;
  float s = Wave(i, n);
  // Tilts about the middle of the body; with a lean this large, turning about the feet would carry
  // the head far forward.
  P.turn = {0.0f, 0.95f};
  P.lean = 48;
  P.sy = 0.9f;
  P.armsBehind = true;
  // The arms stroke in turn: at s = 1 the front hand is forward and down at (0.3, 1.7) while the
  // back hand is at (-0.08, 2.0).
  P.handF = {0.2f + 0.1f * s, 2.0f - 0.3f * (0.5f + 0.5f * s)};
  P.handB = {0.02f - 0.1f * s, 2.0f - 0.3f * (0.5f - 0.5f * s)};
  P.footF = {0.05f + 0.12f * s, 0.08f};
  P.footB = {0.05f - 0.12f * s, 0.08f};
  P.look = {0.025f, 0.015f};
  P.mouth = Mouth::Flat;
  P.sprout = -40;
  P.leafFlap = 6 * s;
  P.bubbles = static_cast<float>(i) / n;
  return P;
}

Pose SwimIdle(int i, int n) {
  Pose P;
  float s = Wave(i, n);
  P.shift.y = 0.04f * s;
  P.armsBehind = true;
  P.handF = {0.42f, 1.02f + 0.08f * s};
  P.handB = {-0.36f, 1.04f - 0.08f * s};
  P.footF = {0.09f, 0.07f + 0.05f * s};
  P.footB = {-0.07f, 0.07f - 0.05f * s};
  P.sprout = 6 * s;
  P.bubbles = static_cast<float>(i) / n;
  return P;
}

Pose Dash(int i, int n) {
  Pose P;
  P.lean = 26;
  P.sx = 1.12f;
  P.sy = 0.88f;
  P.footF = {0.02f, 0.16f};
  P.footB = {-0.22f, 0.22f};
  P.eyes = Eyes::Squint;
  P.mouth = Mouth::Grin;
  P.sprout = -48 - 4 * Wave(i, n);
  P.speedLines = 1;
  P.linePhase = static_cast<float>(i) / n;
  return P;
}

Pose Jetpack(int i, int n) {
  Pose P;
  P.shift = {0, 0.14f};
  P.footF = {0.045f, 0.04f};
  P.footB = {-0.045f, 0.05f};
  P.sy = 1.04f;
  P.look = {0.01f, 0.035f};
  P.mouth = Mouth::Grin;
  P.sprout = -6;
  P.leafFlap = 6 * Wave(i, n);
  P.flame = static_cast<float>(i) / n;
  return P;
}

Pose DoubleJump(int i, int n) {
  Pose P;
  // A forward flip, ending upright on the last frame (a one-shot holds it).
  float t = static_cast<float>(i + 1) / n;
  P.pivot = P.turn = {0.0f, 1.05f};
  P.lean = 360 * t;
  // Tucked while turning, then stretched out on the last frame, which is the one that stays on
  // screen.
  if (i + 1 < n) {
    P.sy = 0.84f;
    P.sx = 1.02f;
    P.footF = {0.12f, 0.3f};
    P.footB = {-0.02f, 0.32f};
    P.eyes = Eyes::Happy;
    P.mouth = Mouth::Grin;
  } else {
    P.sy = 1.05f;
    P.sx = 0.97f;
    P.look = {0.01f, 0.025f};
  }
  return P;
}

Pose WallJump(int i, int) {
  Pose P;
  const float k = 1 - i * 0.3f;
  P.lean = 16;
  P.sy = 1 + 0.09f * k;
  P.sx = 1 - 0.07f * k;
  P.footF = {0.09f, 0.14f};
  P.footB = {-0.25f, 0.12f};
  P.mouth = Mouth::Grin;
  P.sprout = -18;
  // The dust thins out with the same fade as the stretch: 0.8, 0.56, 0.32.
  P.dust = 0.8f * k;
  P.dustAt = {-0.38f, 0.18f};
  return P;
}

Pose EdgeClimb(int i, int) {
  // The capsule rises past the ledge, so in the character's own frame the ledge (where
  // the hands press) sinks from above the head down to the feet.
  struct Key {
    // The height of the ledge above the feet; it also chooses the arm pose below.
    float ledge, lean;
    Vec2 footF, footB;
  };
  // One key a frame. The first has the hands and feet of LedgeHang, so the climb starts where the
  // hang left off; the last stands with the feet at ledge height.
  static const Key keys[] = {{2.08f, 0, {0.07f, 0.05f}, {-0.06f, 0.09f}},
                             {1.72f, 6, {0.18f, 0.22f}, {-0.05f, 0.08f}},
                             {1.25f, 14, {0.24f, 0.5f}, {-0.04f, 0.1f}},
                             {0.85f, 20, {0.28f, 0.85f}, {-0.02f, 0.14f}},
                             {0.4f, 14, {0.18f, 0.42f}, {0.02f, 0.3f}},
                             {0.0f, 4, {0.12f, 0.07f}, {-0.07f, 0.07f}}};
  // Frames past the sixth would repeat the last key instead of reading beyond the table.
  const Key& k = keys[std::min(i, 5)];
  Pose P;
  // Replaces the whole pose, so it has to come before the lean and feet are set. Only the first
  // key, at 2.08, is high enough.
  if (k.ledge > 1.9f) P = Hanging({0.26f, k.ledge}, {-0.1f, k.ledge + 0.02f});
  P.lean = k.lean;
  P.footF = k.footF;
  P.footB = k.footB;
  if (k.ledge > 1.9f) {
    P.look = {0.015f, 0.03f};
    P.mouth = Mouth::Flat;
    P.eyes = Eyes::Squint;
  } else if (k.ledge > 1.3f) {
    // The second key, at 1.72: the hands are still above the shoulders, but the body no longer
    // hangs from them.
    P.armsBehind = true;
    P.handF = {0.34f, k.ledge};
    P.handB = {-0.2f, k.ledge + 0.02f};
    P.mouth = Mouth::Flat;
    P.eyes = Eyes::Squint;
  } else if (k.ledge > 0.2f) {
    // Keys three to five, at 1.25, 0.85 and 0.4: both hands press down in front of the body.
    P.handF = {0.32f, k.ledge};
    P.handB = {0.16f, k.ledge + 0.02f};
    P.mouth = Mouth::Flat;
    P.eyes = Eyes::Squint;
  } else {
    P.sy = 0.95f;
    P.sx = 1.03f;
  }
  return P;
}

Pose DropDown(int i, int) {
  Pose P;
  P.sy = 1 + 0.03f * i;
  P.armsBehind = true;
  // The hands rise by 0.03 a frame together with the stretch.
  P.handF = {0.36f, 1.38f + 0.03f * i};
  P.handB = {-0.3f, 1.42f + 0.03f * i};
  P.footF = {0.035f, 0.02f};
  P.footB = {-0.035f, 0.03f};
  P.look = {0.015f, -0.05f};
  P.mouth = Mouth::Open;
  P.sprout = 8;
  return P;
}

Pose Sliding(int i, int) {
  Pose P;
  P.lean = -18;
  // The lean turns about the origin at the feet, so the body tips back while they stay low and
  // forward.
  P.turn = {};
  P.sy = 0.74f;
  P.sx = 1.1f;
  P.footF = {0.38f, 0.07f};
  P.footB = {0.1f, 0.05f};
  P.eyes = Eyes::Happy;
  P.mouth = Mouth::Grin;
  P.sprout = -30;
  P.dust = 0.9f;
  P.dustAt = {0.46f + 0.02f * i, 0.0f};
  return P;
}

}  // namespace

const std::vector<PoseState>& PoseStates() {
  // Built on the first call and kept for the whole run, so references into it stay valid. Poses
  // that need a side or dust flag are wrapped in a lambda to fit the two-argument signature.
  static const std::vector<PoseState> states = {
      {"Idle", 16, 8, true, Idle},
      {"Run", 8, 14, true, Run},
      {"Dangling", 6, 8, true, Dangling},
      {"FallStraight", 4, 10, true, [](int i, int n) { return Fall(i, n, false); }},
      {"FallSide", 4, 10, true, [](int i, int n) { return Fall(i, n, true); }},
      {"JumpStraight", 3, 14, false, [](int i, int) { return Jump(i, false); }},
      {"JumpSide", 3, 14, false, [](int i, int) { return Jump(i, true); }},
      {"FallUpStraight", 2, 6, true, [](int i, int) { return FallUp(i, false); }},
      {"FallUpSide", 2, 6, true, [](int i, int) { return FallUp(i, true); }},
      {"LedgeHang", 6, 5, true, LedgeHang},
      {"LedgeHangSideReach", 4, 6, true, LedgeHangSideReach},
      {"WallRun", 6, 14, true, WallRun},
      {"WallSlide", 2, 10, true, [](int i, int) { return WallSlide(i, true); }},
      {"CrouchIdle", 4, 5, true, CrouchIdle},
      {"Crouch", 6, 10, true, Crouch},
      {"BrakeRun", 2, 12, true, BrakeRun},
      {"Sprint", 8, 18, true, Sprint},
      {"Climb", 6, 10, true, Climb},
      {"ClimbIdle", 2, 3, true, ClimbIdle},
      {"Zipline", 4, 8, true, Zipline},
      {"Skateline", 4, 12, true, Skateline},
      {"Swim", 6, 10, true, Swim},
      {"SwimIdle", 6, 6, true, SwimIdle},
      // Modules without a state of their own play their name.
      {"Dash", 3, 16, true, Dash},
      {"Jetpack", 4, 14, true, Jetpack},
      {"DoubleJump", 8, 20, false, DoubleJump},
      {"WallJump", 3, 14, false, WallJump},
      {"EdgeClimb", 6, 12, false, EdgeClimb},
      {"DropDown", 3, 12, false, DropDown},
      {"WallStick", 2, 3, true, [](int i, int) { return WallSlide(i, false); }},
      {"Sliding", 2, 12, true, Sliding},
  };
  return states;
}

const std::vector<PoseAlias>& PoseAliases() {
  // Each row names a state from PoseStates() to replay. WallClimb shows WallRun's frames at 8 a
  // second instead of 14, while EdgeJump keeps JumpSide's 14.
  static const std::vector<PoseAlias> aliases = {
      {"EdgeJump", "JumpSide", 0},
      {"WallClimb", "WallRun", 8},
      {"Slide", "Sliding", 0},
  };
  return aliases;
}

}  // namespace bw::character_art
