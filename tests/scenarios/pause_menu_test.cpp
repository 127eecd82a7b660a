// The shipped scene's pause menu: the on-screen Menu button starts and pauses the game
// through the game manager, play stands still under the pause window, Resume goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "game_flow/game_manager.h"
#include "game_flow/in_scene_level_manager.h"
#include "scenario_util.h"
#include "ui/ui_manager.h"

namespace bw {
namespace {

using namespace scenario;

TEST(PauseMenu, MenuPausesThePlayAndResumeGoesOn) {
  // The Menu button sits in the top-left corner, Resume in the middle of the pause panel
  // (1280 x 720 screen, pixels from the bottom-left).
  const char* script = R"([
    {"frame": 5, "axis": "Horizontal", "value": 1},
    {"frame": 30, "mouse": [70, 690], "buttonDown": 0},
    {"frame": 32, "mouseButton": 0, "down": false},
    {"frame": 120, "mouse": [640, 497], "buttonDown": 0},
    {"frame": 122, "mouseButton": 0, "down": false},
    {"frame": 180, "axis": "Horizontal", "value": 0}
  ])";
  const std::string path = std::filesystem::temp_directory_path().string() + "/bw_pause_" +
                           std::to_string(::getpid()) + ".json";
  std::ofstream(path) << script;

  struct Sample {
    bool paused;
    bool started;
    bool menuShown;
    bool windowOpen;
    size_t steps;
  };
  std::vector<Sample> frames;
  Played run = Play("", path, [&](Session& s) {
    GameManager* gm = GameManager::instance;
    UIManager* ui = UIManager::instance;
    ASSERT_NE(gm, nullptr) << "the shipped scene has its game manager";
    GameObject* menu = gm->menuButton.get();
    frames.push_back({gm->IsGamePausing(), gm->IsGameStarted(), menu && menu->activeSelf(),
                      ui && ui->IsWindowOpen(gm->PauseWindowName()),
                      s.recorder() ? s.recorder()->lines().size() : 0});
  });
  std::filesystem::remove(path);
  ASSERT_TRUE(run.error.empty()) << run.error;
  ASSERT_GE(frames.size(), 180u);

  const Sample& before = frames[20];
  EXPECT_FALSE(before.paused);
  EXPECT_TRUE(before.started) << "play counts as started from the first frame, so Escape pauses at once";
  EXPECT_TRUE(before.menuShown);
  EXPECT_FALSE(before.windowOpen);

  const Sample& paused = frames[60];
  EXPECT_TRUE(paused.paused);
  EXPECT_TRUE(paused.started);
  EXPECT_FALSE(paused.menuShown);
  EXPECT_TRUE(paused.windowOpen);
  EXPECT_EQ(frames[110].steps, paused.steps) << "no physics step while paused";

  const Sample& resumed = frames[170];
  EXPECT_FALSE(resumed.paused);
  EXPECT_TRUE(resumed.menuShown);
  EXPECT_FALSE(resumed.windowOpen);
  EXPECT_GT(resumed.steps, paused.steps + 30);

  // The character walked before the pause and after it, and stood still in between.
  ASSERT_GT(run.lines.size(), paused.steps + 2);
  const double xPause = run.lines[paused.steps - 1]["pos"][0].get<double>();
  EXPECT_GT(xPause, run.lines[5]["pos"][0].get<double>() + 1);
  EXPECT_GT(run.lines.back()["pos"][0].get<double>(), xPause + 1);
}

// Space (like gamepad A) both chooses in a menu and jumps: the press that takes Resume or
// Continue must not reach the character, which stands on the ground when play goes on.
TEST(PauseMenu, TheKeyThatGoesBackToPlayIsNoJump) {
  struct Case {
    const char* what;
    bool title;
    const char* script;
    int chooseFrame;  // the frame the key chose
  };
  const Case cases[] = {
      {"Space on the pause menu's Resume", false,
       R"([{"frame": 100, "key": "Escape", "down": true}, {"frame": 102, "key": "Escape", "down": false},
           {"frame": 130, "key": "Space", "down": true}, {"frame": 140, "key": "Space", "down": false}])",
       130},
      {"Space held from Resume on into play", false,
       R"([{"frame": 100, "key": "Escape", "down": true}, {"frame": 102, "key": "Escape", "down": false},
           {"frame": 130, "key": "Space", "down": true}, {"frame": 190, "key": "Space", "down": false}])",
       130},
      {"Space on Settings, Escape back, Return on Resume", false,
       R"([{"frame": 100, "key": "Escape", "down": true}, {"frame": 102, "key": "Escape", "down": false},
           {"frame": 106, "key": "Down", "down": true}, {"frame": 108, "key": "Down", "down": false},
           {"frame": 110, "key": "Down", "down": true}, {"frame": 112, "key": "Down", "down": false},
           {"frame": 120, "key": "Space", "down": true}, {"frame": 122, "key": "Space", "down": false},
           {"frame": 130, "key": "Escape", "down": true}, {"frame": 132, "key": "Escape", "down": false},
           {"frame": 136, "key": "Up", "down": true}, {"frame": 138, "key": "Up", "down": false},
           {"frame": 140, "key": "Up", "down": true}, {"frame": 142, "key": "Up", "down": false},
           {"frame": 150, "key": "Return", "down": true}, {"frame": 152, "key": "Return", "down": false}])",
       150},
      {"Space on the title's Continue", true,
       R"([{"frame": 30, "key": "Space", "down": true}, {"frame": 36, "key": "Space", "down": false}])", 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOptions o = test::HeadlessRun();
    o.inputText = c.script;
    o.inputPath = "menu-keys.json";
    o.title = c.title ? RunOptions::Title::On : RunOptions::Title::Off;
    Session s;
    std::string err;
    ASSERT_TRUE(s.Open(o, err)) << err;
    size_t stepsWhenChosen = 0;
    bool pausedBefore = false, playingAfter = false;
    for (int f = 0; f < c.chooseFrame + 90; ++f) {
      s.Frame();
      GameManager* gm = GameManager::instance;
      ASSERT_NE(gm, nullptr);
      const bool playing = gm->IsGameStarted() && !gm->IsGamePausing();
      if (f == c.chooseFrame - 1) {
        pausedBefore = !playing;
        stepsWhenChosen = s.recorder()->lines().size();
      }
      if (f == c.chooseFrame + 5) playingAfter = playing;
    }
    EXPECT_TRUE(pausedBefore) << "a menu stood over the play";
    EXPECT_TRUE(playingAfter) << "the key went back to play";
    const std::vector<json> lines = test::TraceLines(s);
    ASSERT_GT(lines.size(), stepsWhenChosen + 60);
    // Settled on the ground before the menu took the key (the title's level has just started).
    const size_t from = std::max<size_t>(stepsWhenChosen, 10);
    for (size_t i = from; i < lines.size(); ++i) {
      EXPECT_LE(lines[i]["vel"][1].get<double>(), 0) << "step " << lines[i]["step"] << " rises: " << lines[i].dump();
      if (lines[i]["vel"][1].get<double>() > 0) break;
    }
    EXPECT_TRUE(lines.back()["grounded"].get<bool>()) << lines.back().dump();
  }
}

}  // namespace
}  // namespace bw
