// The shipped scene's pause menu: the on-screen Menu button starts and pauses the game
// through the game manager, play stands still under the pause window, Resume goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "game_flow/game_manager.h"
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

}  // namespace
}  // namespace bw
