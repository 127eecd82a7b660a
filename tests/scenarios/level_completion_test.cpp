// Every shipped level is completable: for each level of assets/levels/game.json a
// recorded script (assets/input/levels/<map>.json) plays it from its start to its goal
// when the game starts there. Only movement and Jump: no debug keys.
#include <gtest/gtest.h>

#include <filesystem>

#include "game_flow/final_flower.h"
#include "game_flow/in_scene_level_manager.h"
#include "platform/io/prefs.h"
#include "scenario_util.h"

namespace bw {
namespace {

using namespace scenario;

std::string ScriptOf(const std::string& map) { return SourcePath("assets/input/levels/" + map + ".json"); }

TEST(LevelCompletion, EveryLevelHasAScriptThatOnlyMovesAndJumps) {
  std::vector<std::string> maps = LevelMaps();
  ASSERT_GE(maps.size(), 2u);
  for (const std::string& m : maps) {
    SCOPED_TRACE(m);
    ASSERT_TRUE(std::filesystem::exists(ScriptOf(m))) << "no recorded script; run tools/record_demo.py";
    json doc = json::parse(ReadFile(ScriptOf(m)));
    const json& actions = doc.is_array() ? doc : doc.at("actions");
    ASSERT_FALSE(actions.empty());
    for (const json& a : actions) {
      EXPECT_FALSE(a.contains("key")) << "a key press (the debug level jumps are keys): " << a.dump();
      if (a.contains("button")) {
        EXPECT_EQ(a["button"], "Jump") << a.dump();
      }
      EXPECT_FALSE(a.contains("mouse") || a.contains("mouseButton") || a.contains("touch"))
          << "no on-screen level buttons: " << a.dump();
    }
  }
}

struct LevelResult {
  Played run;
  bool finalFinished = false;
  bool scoreStored = false;
  int unlocked = 0;
  // Final level: each veil's flower gate, as it stood at the end.
  struct Gate {
    bool watchesAFlower;
    int status;
    bool wallsOff;
  };
  std::vector<Gate> gates;
};

LevelResult PlayLevel(int index, const std::string& map) {
  LevelResult r;
  const std::string key = "LEVEL_" + std::to_string(index) + "_SCORE";
  r.run = Play(SceneStartingAt(index), ScriptOf(map), [&](Session& s) {
    if (InSceneLevelManager* m = InSceneLevelManager::Get()) r.finalFinished = m->FinalFinished();
    r.scoreStored = Prefs::Of(s.scene()).HasKey(key);
    r.unlocked = Prefs::Of(s.scene()).GetInt("MAX_LEVEL_INDEX_UNLOCKED", 0);
    r.gates.clear();
    for (FinalFlower* ff : s.scene().FindObjectsOfType<FinalFlower>(true)) {
      bool off = !ff->targetWalls.empty();
      for (auto& w : ff->targetWalls) off = off && w && !w->activeSelf();
      r.gates.push_back({ff->watchedFlower() != nullptr, ff->status(), off});
    }
  });
  return r;
}

TEST(LevelCompletion, EachOrdinaryLevelIsPlayedToItsGoal) {
  std::vector<std::string> maps = LevelMaps();
  for (int i = 0; i + 1 < static_cast<int>(maps.size()); ++i) {
    SCOPED_TRACE(maps[static_cast<size_t>(i)]);
    LevelResult r = PlayLevel(i, maps[static_cast<size_t>(i)]);
    ASSERT_TRUE(r.run.error.empty()) << r.run.error;
    ASSERT_FALSE(r.run.lines.empty());
    EXPECT_EQ(r.run.lines.front().value("level", -1), i) << "the game starts in the level";
    // Reaching the goal: the level switch of the goal's timeline, never a restart.
    std::vector<std::string> inLevel;
    bool reachedNext = false;
    for (const Event& e : Events(r.run.lines)) {
      if (e.level == i) inLevel.push_back(e.name);
      if (e.level == i + 1 && e.name == "OnCutSceneStart") reachedNext = true;
    }
    EXPECT_EQ(inLevel, std::vector<std::string>{"OnLevelStart"}) << "no restart (fall, squish) on the way";
    EXPECT_TRUE(reachedNext) << "the goal moved play on to the next level";
    EXPECT_TRUE(r.scoreStored);
    EXPECT_EQ(r.unlocked, i + 1);
  }
}

TEST(LevelCompletion, TheFinalLevelIsPlayedThroughItsGoalToTheEnd) {
  std::vector<std::string> maps = LevelMaps();
  const int final = static_cast<int>(maps.size()) - 1;
  LevelResult r = PlayLevel(final, maps.back());
  ASSERT_TRUE(r.run.error.empty()) << r.run.error;
  ASSERT_FALSE(r.run.lines.empty());
  for (const json& l : r.run.lines) ASSERT_EQ(l.value("level", -1), final);
  EXPECT_TRUE(r.finalFinished) << "the final goal started the ending and the ending played out";
  // The way to the goal was opened by the flowers: every veil's flower bloomed and its
  // veil faded and went away.
  ASSERT_FALSE(r.gates.empty());
  for (const auto& g : r.gates) {
    EXPECT_TRUE(g.watchesAFlower);
    EXPECT_EQ(g.status, 2);
    EXPECT_TRUE(g.wallsOff);
  }
  EXPECT_FALSE(r.scoreStored);
}

}  // namespace
}  // namespace bw
