// Whole runs through the real runner: an input script clicks the on-screen level buttons
// and the trace shows the level changes and the level events.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/runner.h"
#include "platform/diag/trace.h"
#include "support/headless_run.h"

namespace bw {
namespace {

using json = nlohmann::json;

std::vector<json> RunScenario(const std::string& scene, const std::string& script, int frames,
                              bool debugControls = false) {
  RunOptions o = test::HeadlessRun(scene);
  o.debugControls = debugControls;
  o.inputText = script;
  o.frames = frames;
  Session s;
  std::string err;
  EXPECT_TRUE(s.Open(o, err)) << err;
  if (!err.empty()) return {};
  s.Frames(frames);
  return test::TraceLines(s);
}

// Index of the first trace line at `level`, -1 when none.
int FirstLineAt(const std::vector<json>& lines, int level) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].value("level", -1) == level) return static_cast<int>(i);
  return -1;
}

std::vector<std::string> AllEvents(const std::vector<json>& lines) {
  std::vector<std::string> out;
  for (const json& l : lines)
    for (const json& e : l.value("events", json::array())) out.push_back(e.get<std::string>());
  return out;
}

TEST(LevelScenario, TheShippedSceneChangesLevelThroughItsOnScreenButtons) {
  // One row of 48 px buttons 4 px apart in the top bar of a 1280 x 720 screen, from x 500
  // and 8 px down: button 3 spans x 604..652 and y 8..56; the script's mouse is in
  // bottom-left pixels.
  const char* script = R"([
    {"frame": 20, "mouse": [628, 688], "buttonDown": 0},
    {"frame": 22, "mouseButton": 0, "down": false},
    {"frame": 60, "mouse": [524, 688], "buttonDown": 0},
    {"frame": 62, "mouseButton": 0, "down": false}
  ])";
  // A fresh save offers a player only the first level's button.
  std::vector<json> player = RunScenario("assets/scenes/game.json", script, 100);
  ASSERT_FALSE(player.empty());
  EXPECT_EQ(FirstLineAt(player, 2), -1) << "level 3 is not reached yet";
  EXPECT_EQ(AllEvents(player), (std::vector<std::string>{"OnLevelStart", "OnLevelStart"})) << "button 1 is there";

  // The developer (--debug) has every level's button.
  std::vector<json> lines = RunScenario("assets/scenes/game.json", script, 100, true);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front()["level"], 0);
  ASSERT_TRUE(lines.front().contains("events"));
  EXPECT_EQ(lines.front()["events"], json::parse(R"(["OnLevelStart"])")) << "the first level starts at once";
  const int at2 = FirstLineAt(lines, 2);
  ASSERT_GT(at2, 0) << "button 3 starts level index 2";
  EXPECT_EQ(lines[static_cast<size_t>(at2)]["events"], json::parse(R"(["OnLevelStart"])"));
  EXPECT_GE(lines[static_cast<size_t>(at2)]["step"].get<int>(), 20 * 50 / 60);
  EXPECT_EQ(lines.back()["level"], 0) << "button 1 goes back to the first level";
  EXPECT_EQ(AllEvents(lines), (std::vector<std::string>{"OnLevelStart", "OnLevelStart", "OnLevelStart"}));
}

TEST(LevelScenario, TheSwitchersButtonsMoveTheCharacter) {
  // 3 buttons of 80 px, 3 per row: button 2 spans x 1120..1200.
  const char* script = R"([
    {"frame": 10, "mouse": [1160, 680], "buttonDown": 0},
    {"frame": 11, "mouseButton": 0, "down": false}
  ])";
  std::vector<json> lines = RunScenario("assets/scenes/test/level_switcher.json", script, 40);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front()["level"], 0);
  const int at1 = FirstLineAt(lines, 1);
  ASSERT_GT(at1, 0);
  EXPECT_EQ(lines[static_cast<size_t>(at1)]["events"], json::parse(R"(["InSceneLevelSwitcher.OnLevelStart"])"));
  ASSERT_TRUE(lines.back().contains("pos")) << "the character's fields are in the trace";
  EXPECT_NEAR(lines.back()["pos"][0].get<double>(), 100, 1e-3);
}

}  // namespace
}  // namespace bw
