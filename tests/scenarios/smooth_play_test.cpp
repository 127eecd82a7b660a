// What a player saw stutter or jump in play of the shipped game: a frame of the level just
// left at each level switch, the character hanging in the air above the ground while the
// final goal plays, and the crate pushed in fits and starts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "app/runner.h"
#include "camera/level_camera_bounds.h"
#include "character/character_controller_base.h"
#include "character/controlled_collider.h"
#include "game_flow/in_scene_level_manager.h"
#include "platform/io/input.h"
#include "platform/render/render.h"
#include "platform/render/vcam.h"
#include "scenario_util.h"
#include "support/headless_run.h"

namespace bw {
namespace {

using namespace scenario;

RunOptions DemoRun(int width = 0, int height = 0) {
  RunOptions o = test::HeadlessRun();
  o.inputPath = SourcePath("assets/input/demo.json");
  if (width > 0) {
    o.windowWidth = width;
    o.windowHeight = height;
    // A renderer is made for runs that write a screenshot; this one is never written.
    o.screenshotPath = (std::filesystem::temp_directory_path() / "bw_smooth_play_unused.png").string();
  }
  return o;
}

// Share of the frame's pixels (0xRRGGBBAA) that show something (not the near-black of the void).
float LitShare(Session& s) {
  Renderer* r = Renderer::Find(s.scene());
  if (!r) return -1;
  r->RenderFrame();
  std::vector<uint32_t> px;
  if (!r->ReadPixels(px) || px.empty()) return -1;
  size_t lit = 0;
  for (uint32_t p : px) {
    const int sum = static_cast<int>(((p >> 24) & 0xff) + ((p >> 16) & 0xff) + ((p >> 8) & 0xff));
    lit += sum > 60;
  }
  return static_cast<float>(lit) / static_cast<float>(px.size());
}

// With the view bounds let go (as while a level turns), the camera follows the character
// alone. At the switch the character is placed at the next level's start between fixed
// steps; the view must be there in the same frame, not on the void where the last level was,
// with only the goal's orb left in it.
TEST(SmoothPlay, TheFrameOfALevelSwitchShowsTheNextLevel) {
  Session s;
  std::string err;
  ASSERT_TRUE(s.Open(DemoRun(320, 180), err)) << err;
  GameObject* follow = s.scene().Find("Follow Camera");
  ASSERT_NE(follow, nullptr);
  auto* bounds = follow->GetComponent<LevelCameraBounds>();
  ASSERT_NE(bounds, nullptr);
  bounds->SetEnabled(false);
  follow->GetComponent<VirtualCamera>()->useViewBounds = false;
  InSceneLevelManager* m = InSceneLevelManager::Get();
  ASSERT_NE(m, nullptr);
  int switches = 0;
  float before = -1;
  for (int f = 0; f < 6000 && switches < 3; ++f) {
    const int level = m->GetCurrentLevelIndex();
    const bool watching = m->isGoalAniming;  // the goal runs up to the switch
    s.Frame();
    if (!watching && m->GetCurrentLevelIndex() == level) continue;
    const float lit = LitShare(s);
    ASSERT_GE(lit, 0);
    if (m->GetCurrentLevelIndex() != level) {
      ++switches;
      SCOPED_TRACE("switch to level " + std::to_string(m->GetCurrentLevelIndex()) + ", frame " + std::to_string(f));
      EXPECT_GT(lit, 0.1f) << "the next level is in view";
      EXPECT_GT(lit, 0.4f * before) << "no darker than the frame before it";
    }
    before = lit;
  }
  EXPECT_EQ(switches, 3);
}

// What the camera follows, the character's aura, is drawn on the character in every frame
// of the demo: level switches, restarts and respawns included.
TEST(SmoothPlay, TheCamerasTargetStaysOnTheCharacterEveryFrameOfTheDemo) {
  Session s;
  std::string err;
  ASSERT_TRUE(s.Open(DemoRun(), err)) << err;
  InSceneLevelManager* m = InSceneLevelManager::Get();
  ASSERT_NE(m, nullptr);
  CharacterControllerBase* c = m->character.get();
  GameObject* aura = s.scene().Find("Character Aura");
  ASSERT_TRUE(c && aura);
  int frames = 0, off = 0;
  std::string first;
  Vec3 last = c->transform().position();
  float lastMove = 0;
  for (int f = 0; f < s.plannedFrames(); ++f) {
    s.Frame();
    ++frames;
    // Interpolated between the last two steps, it trails by at most one step's move (made
    // in this frame or, in a frame without a step, in the one before).
    const Vec3 now = c->transform().position();
    const float move = Vec3::Distance(now, last);
    const float lag = Vec3::Distance(aura->transform().position(), now);
    const float allowed = std::max(move, lastMove) + 0.05f;
    last = now;
    lastMove = move;
    if (lag > allowed && off++ == 0)
      first = "frame " + std::to_string(f) + ": " + std::to_string(lag) + " units off, level " +
              std::to_string(m->GetCurrentLevelIndex());
  }
  EXPECT_GT(frames, 5000);
  EXPECT_EQ(off, 0) << first;
}

// The final goal starts while Jump is held, and that press also launches the character off
// the ground in the same frame. Held by the goal it must stand on the ground, not hang
// above it in its jump pose for the whole sequence.
TEST(SmoothPlay, HeldByTheFinalGoalTheCharacterStandsOnTheGround) {
  Session s;
  std::string err;
  ASSERT_TRUE(s.Open(DemoRun(), err)) << err;
  InSceneLevelManager* m = InSceneLevelManager::Get();
  ASSERT_NE(m, nullptr);
  CharacterControllerBase* c = m->character.get();
  ASSERT_NE(c, nullptr);
  int held = 0, inAir = 0;
  float lowest = 1e9f, highest = -1e9f;
  std::string sprite;
  for (int f = 0; f < s.plannedFrames(); ++f) {
    s.Frame();
    if (!m->IsFinalLevel() || m->FinalFinished()) continue;
    // Held: the controller off while the final goal's animation runs, before the ending.
    if (c->enabled() || !m->isGoalAniming) continue;
    ++held;
    const float y = c->transform().position().y;
    lowest = std::min(lowest, y);
    highest = std::max(highest, y);
    if (!c->GetCollider()->IsGrounded()) ++inAir;
    sprite = c->GetCurrentSpriteState();
  }
  ASSERT_GT(held, 60) << "the demo plays the final goal";
  EXPECT_EQ(inAir, 0) << "frames held in the air";
  EXPECT_LT(highest - lowest, 0.02f);
  EXPECT_EQ(sprite, "Idle");
}

// Walking into the first level's crate shoves it along at a steady pace up to the step: the
// character never stops dead against it and never shows its idle pose until the crate is
// stuck at the step; there it stops and stands, not running on the spot.
TEST(SmoothPlay, PushingTheCrateIsSteady) {
  RunOptions o = test::HeadlessRun();
  o.inputText = R"([{"frame": 0, "axis": "Horizontal", "value": 1}])";
  Session s;
  std::string err;
  ASSERT_TRUE(s.Open(o, err)) << err;
  GameObject* crate = s.scene().Find("Crate");
  ASSERT_NE(crate, nullptr);
  s.Frames(150);
  std::vector<json> lines = test::TraceLines(s);
  const float crateStart = 7.5f;
  size_t touch = 0, stuck = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const float x = lines[i]["pos"][0].get<float>();
    if (!touch && x > crateStart - 0.8f) touch = i;
    if (touch && !stuck && i > touch + 5 && std::fabs(x - lines[i - 5]["pos"][0].get<float>()) < 1e-3f) stuck = i - 5;
  }
  ASSERT_GT(touch, 0u) << "the character reached the crate";
  ASSERT_GT(stuck, touch + 40) << "a long push before the crate is stuck";
  EXPECT_GT(crate->transform().position().x, 13.0f) << "shoved up to the step";
  float slowest = 1e9f;
  int idle = 0;
  for (size_t i = touch + 3; i < stuck; ++i) {
    slowest = std::min(slowest, lines[i]["vel"][0].get<float>());
    idle += lines[i]["sprite"] != "Run";
  }
  EXPECT_GT(slowest, 3.0f) << "never stopped dead while the crate slides";
  EXPECT_EQ(idle, 0);
  EXPECT_EQ(lines.back()["sprite"], "Idle") << "held against the stuck crate";
  EXPECT_NEAR(lines.back()["vel"][0].get<float>(), 0.0f, 1e-3f);
}

}  // namespace
}  // namespace bw
