// The character's drawn frames: every sprite state the controller and the modules ask for
// exists, each frame is a clean cut-out standing on its pivot, faces right, and the set
// is drawn once.
#include <gtest/gtest.h>

#include <set>

#include "character/character_art.h"
#include "platform/render/render_sprite.h"
#include "platform/render/sprite_anim.h"

namespace bw {
namespace {

// The names the game plays: the controller's own, the modules' states, and the module
// names played when a module has no state of its own.
const char* const kGameStates[] = {
    "Idle", "Run", "Dangling", "FallStraight", "FallSide", "JumpStraight", "JumpSide", "FallUpStraight",
    "FallUpSide", "LedgeHang", "LedgeHangSideReach", "WallRun", "WallSlide", "CrouchIdle", "Crouch",
    "BrakeRun", "Sprint", "Climb", "ClimbIdle", "Zipline", "Skateline", "Swim", "SwimIdle",
    "Dash", "Jetpack", "DoubleJump", "WallJump", "EdgeClimb", "EdgeJump", "DropDown", "WallStick", "WallClimb"};

std::shared_ptr<const SpriteAnimationSet> Set() { return SpriteAnimationLibrary::Find(CharacterArt::kSetName); }

float Alpha(uint32_t p) { return (p & 0xFF) / 255.0f; }

TEST(CharacterArtFrames, EveryStateTheGamePlaysHasFrames) {
  auto set = Set();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->defaultState, "Idle");
  for (const char* name : kGameStates) {
    const SpriteAnimationState* st = set->Find(name);
    ASSERT_NE(st, nullptr) << name;
    EXPECT_GE(st->frameCount(), 1) << name;
    EXPECT_EQ(st->frames.size(), 0u) << name << ": frames come from code, not the sprite library";
    EXPECT_GT(st->frameRate, 0) << name;
    for (const auto& f : st->frameSprites) EXPECT_NE(f, nullptr) << name;
  }
  // What the set says it holds is what it holds, each name once.
  std::set<std::string> seen;
  for (const SpriteAnimationState& st : set->states) EXPECT_TRUE(seen.insert(st.name).second) << st.name;
  EXPECT_EQ(seen, std::set<std::string>(CharacterArt::StateNames().begin(), CharacterArt::StateNames().end()));
}

TEST(CharacterArtFrames, LoopsCycleAndOneShotsHoldTheirLastPose) {
  auto set = Set();
  ASSERT_NE(set, nullptr);
  struct Case {
    const char* name;
    bool loop;
    int minFrames;
  };
  const Case cases[] = {{"Idle", true, 8}, {"Run", true, 6},          {"Sprint", true, 6},  {"FallStraight", true, 2},
                        {"LedgeHang", true, 2}, {"Climb", true, 4},   {"Swim", true, 4},    {"JumpStraight", false, 2},
                        {"JumpSide", false, 2}, {"DoubleJump", false, 4}, {"EdgeClimb", false, 4}, {"WallJump", false, 2}};
  for (const Case& c : cases) {
    const SpriteAnimationState* st = set->Find(c.name);
    ASSERT_NE(st, nullptr) << c.name;
    EXPECT_EQ(st->loop, c.loop) << c.name;
    EXPECT_GE(st->frameCount(), c.minFrames) << c.name;
    // Frames of a cycle differ from one another (an animation, not a still).
    std::set<std::vector<uint32_t>> distinct;
    for (const auto& f : st->frameSprites) distinct.insert(f->pixels());
    EXPECT_GE(distinct.size(), std::min<size_t>(st->frameSprites.size(), 2)) << c.name;
  }
}

TEST(CharacterArtFrames, FramesAreCutOutsStandingOnTheirPivot) {
  auto set = Set();
  ASSERT_NE(set, nullptr);
  for (const SpriteAnimationState& st : set->states)
    for (size_t i = 0; i < st.frameSprites.size(); ++i) {
      const Sprite& s = *st.frameSprites[i];
      SCOPED_TRACE(st.name + " frame " + std::to_string(i));
      ASSERT_EQ(s.width(), CharacterArt::kFrameWidth);
      ASSERT_EQ(s.height(), CharacterArt::kFrameHeight);
      EXPECT_EQ(s.pixelsPerUnit(), CharacterArt::kPixelsPerUnit);
      EXPECT_FLOAT_EQ(s.pivot().x, 0.5f);
      EXPECT_FLOAT_EQ(s.pivot().y, static_cast<float>(CharacterArt::kFeetRow) / s.height());
      // A fully transparent border all round.
      float border = 0;
      for (int x = 0; x < s.width(); ++x) border = std::max({border, Alpha(s.PixelAt(x, 0)), Alpha(s.PixelAt(x, s.height() - 1))});
      for (int y = 0; y < s.height(); ++y) border = std::max({border, Alpha(s.PixelAt(0, y)), Alpha(s.PixelAt(s.width() - 1, y))});
      EXPECT_EQ(border, 0.0f);
      // A solid figure of a sensible size: the opaque part covers between a twentieth and
      // half of the frame.
      int opaque = 0;
      for (uint32_t p : s.pixels()) opaque += Alpha(p) > 0.9f;
      EXPECT_GT(opaque, s.width() * s.height() / 20);
      EXPECT_LT(opaque, s.width() * s.height() / 2);
    }
}

// Opaque rows of a frame, bottom-up in units above the feet.
struct Extent {
  float bottom = 1e9f, top = -1e9f, left = 1e9f, right = -1e9f;
};
Extent OpaqueExtent(const Sprite& s) {
  Extent e;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x)
      if (Alpha(s.PixelAt(x, y)) > 0.9f) {
        float u = (s.height() - CharacterArt::kFeetRow - (y + 0.5f)) / s.pixelsPerUnit();
        float v = (x + 0.5f - s.width() * 0.5f) / s.pixelsPerUnit();
        e.bottom = std::min(e.bottom, u);
        e.top = std::max(e.top, u);
        e.left = std::min(e.left, v);
        e.right = std::max(e.right, v);
      }
  return e;
}

TEST(CharacterArtFrames, StandingFramesFillTheCapsule) {
  // The shipped capsule: 2 units tall, 0.5 wide. Standing, the feet touch the pivot, the
  // head (with its sprout) comes near the capsule's top, and the body stays close to its width.
  auto set = Set();
  ASSERT_NE(set, nullptr);
  for (const char* name : {"Idle", "Run", "BrakeRun"}) {
    const SpriteAnimationState* st = set->Find(name);
    ASSERT_NE(st, nullptr);
    Extent e = OpaqueExtent(*st->frameSprites[0]);
    SCOPED_TRACE(name);
    EXPECT_NEAR(e.bottom, 0.0f, 0.06f);
    EXPECT_GT(e.top, 1.8f);
    EXPECT_LT(e.top, 2.2f);
  }
  Extent idle = OpaqueExtent(*set->Find("Idle")->frameSprites[0]);
  EXPECT_LT(idle.right - idle.left, 0.9f);
  EXPECT_GT(idle.right - idle.left, 0.5f);
  // Crouching is clearly lower.
  EXPECT_LT(OpaqueExtent(*set->Find("CrouchIdle")->frameSprites[0]).top, 1.4f);
}

TEST(CharacterArtFrames, FramesFaceRightAndLeaveMirroringToTheAnimator) {
  auto set = Set();
  ASSERT_NE(set, nullptr);
  // No state is drawn twice for the two sides.
  for (const SpriteAnimationState& st : set->states) {
    EXPECT_EQ(st.name.find("Left"), std::string::npos) << st.name;
    EXPECT_EQ(st.name.find("Right"), std::string::npos) << st.name;
  }
  // The eyes (the darkest opaque pixels) sit right of the frame's centre line, so the
  // face shows the way the character goes; a mirrored hook turns it.
  for (const char* name : {"Idle", "Run", "JumpStraight", "FallStraight"}) {
    const Sprite& s = *set->Find(name)->frameSprites[0];
    double sum = 0;
    int n = 0;
    for (int y = 0; y < s.height(); ++y)
      for (int x = 0; x < s.width(); ++x) {
        Color c = Sprite::Unpack(s.PixelAt(x, y));
        if (c.a > 0.9f && c.r + c.g + c.b < 0.6f) {
          sum += x;
          ++n;
        }
      }
    ASSERT_GT(n, 10) << name << ": the eyes are drawn";
    EXPECT_GT(sum / n, s.width() * 0.5 + 2) << name;
  }
}

TEST(CharacterArtFrames, TheSetIsDrawnOnceAndRegisteredOnce) {
  auto first = Set();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CharacterArt::BuildCount(), 1);
  // Registering again (as a second scene or a second start-up path would) keeps the
  // frames already drawn.
  CharacterArt::Register();
  CharacterArt::Register();
  auto again = Set();
  EXPECT_EQ(again.get(), first.get());
  EXPECT_EQ(again->Find("Run")->frameSprites[0].get(), first->Find("Run")->frameSprites[0].get());
  EXPECT_EQ(CharacterArt::BuildCount(), 1);
  // Aliases share frames rather than drawing them again.
  EXPECT_EQ(first->Find("EdgeJump")->frameSprites[0].get(), first->Find("JumpSide")->frameSprites[0].get());
}

}  // namespace
}  // namespace bw
