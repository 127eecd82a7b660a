// Every shipped level is completable: for each level of assets/levels/game.json its route
// (assets/input/routes/<map>.json) is driven closed-loop from the level's start to its goal
// when the game starts there, also with the character's walk and jump retuned a little.
// Only the player's controls: no debug keys. Each route blooms all three flowers and keeps
// them lit to the goal, so the level stores a perfect score.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "game_flow/final_flower.h"
#include "game_flow/in_scene_level_manager.h"
#include "platform/io/prefs.h"
#include "scenario_util.h"
#include "support/route_driver.h"

namespace bw {
namespace {

using namespace scenario;

std::string RouteOf(const std::string& map) { return SourcePath("assets/input/routes/" + map + ".json"); }

TEST(LevelCompletion, EveryLevelHasARoute) {
  std::vector<std::string> maps = LevelMaps();
  ASSERT_GE(maps.size(), 2u);
  for (const std::string& m : maps) {
    SCOPED_TRACE(m);
    ASSERT_TRUE(std::filesystem::exists(RouteOf(m))) << "no route; write one (docs/levels.md)";
    json doc = json::parse(ReadFile(RouteOf(m)));
    ASSERT_TRUE(doc.at("moves").is_array());
    EXPECT_FALSE(doc.at("moves").empty());
  }
}

struct LevelResult {
  Played run;
  bool finalFinished = false;
  bool scoreStored = false;
  int score = -1;
  int unlocked = 0;
  // Final level: each veil's flower gate, as it stood at the end.
  struct Gate {
    bool watchesAFlower;
    int status;
    bool wallsOff;
  };
  std::vector<Gate> gates;
};

// The input the driver chose only moves: no key but F, the split of the heart light (the
// debug level jumps are keys), no button but the player's moves (Jump, and Sprint, Dash
// and the others of the character's control table), no pointer (the on-screen level
// buttons).
void ExpectOnlyPlayerControls(const std::vector<json>& actions) {
  ASSERT_FALSE(actions.empty());
  for (const json& a : actions) {
    if (a.contains("key")) {
      EXPECT_EQ(a["key"], "F") << a.dump();
    }
    if (a.contains("button")) {
      const std::string b = a["button"].get<std::string>();
      EXPECT_TRUE(b == "Jump" || b == "Crouch" || b == "Sprint" || b == "Dash" || b == "ClimbRelease" ||
                  b == "TeleportEnter" || b == "Interact")
          << a.dump();
    }
    EXPECT_FALSE(a.contains("mouse") || a.contains("mouseButton") || a.contains("touch")) << a.dump();
  }
}

LevelResult PlayLevel(int index, const std::string& sceneText) {
  LevelResult r;
  const std::string key = "LEVEL_" + std::to_string(index) + "_SCORE";
  test::RoutePlay p = test::RouteDriver(sceneText).Play({index}, [&](Session& s) {
    if (InSceneLevelManager* m = InSceneLevelManager::Get()) r.finalFinished = m->FinalFinished();
    r.scoreStored = Prefs::Of(s.scene()).HasKey(key);
    r.score = Prefs::Of(s.scene()).GetInt(key, -1);
    r.unlocked = Prefs::Of(s.scene()).GetInt("MAX_LEVEL_INDEX_UNLOCKED", 0);
    r.gates.clear();
    for (FinalFlower* ff : s.scene().FindObjectsOfType<FinalFlower>(true)) {
      bool off = !ff->targetWalls.empty();
      for (auto& w : ff->targetWalls) off = off && w && !w->activeSelf();
      r.gates.push_back({ff->watchedFlower() != nullptr, ff->status(), off});
    }
  });
  r.run.lines = std::move(p.lines);
  r.run.error = std::move(p.error);
  ExpectOnlyPlayerControls(p.actions);
  return r;
}

// The character as shipped, and retuned: walk limit +-5 %, jump velocity +-3 %.
struct Tuning {
  const char* name;
  float walk, jump;
};
const Tuning kTunings[] = {{"shipped", 1, 1},        {"walk +5%", 1.05f, 1}, {"walk -5%", 0.95f, 1},
                           {"jump +3%", 1, 1.03f},  {"jump -3%", 1, 0.97f}};

class LevelCompletionTuned : public testing::TestWithParam<Tuning> {};

TEST_P(LevelCompletionTuned, EachOrdinaryLevelIsPlayedToItsGoal) {
  std::vector<std::string> maps = LevelMaps();
  for (int i = 0; i + 1 < static_cast<int>(maps.size()); ++i) {
    SCOPED_TRACE(maps[static_cast<size_t>(i)]);
    LevelResult r = PlayLevel(i, Retuned(SceneStartingAt(i), GetParam().walk, GetParam().jump));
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
    EXPECT_EQ(r.score, 3) << "all three flowers in bloom at the goal";
    EXPECT_EQ(r.unlocked, i + 1);
  }
}

TEST_P(LevelCompletionTuned, TheFinalLevelIsPlayedThroughItsGoalToTheEnd) {
  std::vector<std::string> maps = LevelMaps();
  const int final = static_cast<int>(maps.size()) - 1;
  LevelResult r = PlayLevel(final, Retuned(SceneStartingAt(final), GetParam().walk, GetParam().jump));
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

INSTANTIATE_TEST_SUITE_P(Tunings, LevelCompletionTuned, testing::ValuesIn(kTunings),
                         [](const testing::TestParamInfo<Tuning>& i) {
                           std::string n;
                           for (const char* c = i.param.name; *c; ++c)
                             n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : (*c == '+' ? 'P' : (*c == '-' ? 'M' : '_'));
                           return n;
                         });

// The levels that teach a move use it on their route, and the trace names it: "module"
// while it runs, "ran" on the one step of a module that ends in its own step (the jumps,
// the dash).
TEST(LevelCompletion, EachTeachingLevelsRouteUsesWhatItTeachesAndTheTraceNamesIt) {
  const std::map<std::string, std::vector<std::string>> teaches = {
      {"05_lines", {"Zipline"}},
      {"06_jet_stream", {"Jetpack"}},
      {"07_wall_garden", {"WallSlide", "WallRun", "WallClimb"}},
      {"08_low_road", {"Crouch", "Slide", "Sprint", "Dash"}},
      {"09_thin_air", {"DoubleJump", "DropDown"}},
      {"10_rungs_and_ropes", {"LadderClimb", "NetClimb", "WallJump"}},
  };
  const std::vector<std::string> maps = LevelMaps();
  int played = 0;
  for (int i = 0; i < static_cast<int>(maps.size()); ++i) {
    auto it = teaches.find(maps[static_cast<size_t>(i)]);
    if (it == teaches.end()) continue;
    SCOPED_TRACE(it->first);
    LevelResult r = PlayLevel(i, SceneStartingAt(i));
    ASSERT_TRUE(r.run.error.empty()) << r.run.error;
    std::set<std::string> named;
    for (const json& l : r.run.lines)
      for (const char* field : {"module", "ran"})
        if (l.contains(field) && l[field].is_string()) named.insert(l[field].get<std::string>());
    for (const std::string& m : it->second) EXPECT_TRUE(named.count(m)) << m << " never named in the trace";
    ++played;
  }
  EXPECT_GE(played, 4) << "the teaching levels are gone from the level list";
}

// The second half's levels ask again for moves taught before them, after their own part:
// their routes use them (the trace names them), and each of those moves was granted by an
// earlier level, never first by the level itself. The final level asks for most of them.
TEST(LevelCompletion, LaterLevelsRoutesAskAgainForEarlierMoves) {
  const std::map<std::string, std::vector<std::string>> combines = {
      {"06_jet_stream", {"LadderClimb", "WallJump"}},
      {"11_deep_end", {"Zipline"}},
      {"11_runaway", {"Slide", "DoubleJump", "Dash"}},
      {"11_sway_and_swing", {"WallClimb"}},
      {"12_round_the_bend", {"EdgeClimb", "DoubleJump"}},
      {"04_heart", {"LadderClimb", "Zipline", "DoubleJump", "Slide", "Dash", "WallJump"}},
  };
  const std::vector<std::string> maps = LevelMaps();
  const json abilities = json::parse(ReadFile(SourcePath("assets/levels/abilities.json")));
  // Level names (as abilities.json keys them) by index, from the shipped scene's level objects.
  std::map<std::string, std::string> nameOf;
  const json scene = json::parse(ReadFile(SourcePath("assets/scenes/game.json")));
  for (const json& o : scene.at("objects"))
    if (o.contains("id") && o.contains("name")) nameOf[o["id"].get<std::string>()] = o["name"].get<std::string>();
  int played = 0;
  for (int i = 0; i < static_cast<int>(maps.size()); ++i) {
    auto it = combines.find(maps[static_cast<size_t>(i)]);
    if (it == combines.end()) continue;
    SCOPED_TRACE(it->first);
    std::set<std::string> earlier;  // granted by a level before this one
    for (int j = 0; j < i; ++j) {
      const std::string name = nameOf["level" + std::to_string(j)];
      ASSERT_FALSE(name.empty()) << "no level" << j << " in the scene";
      if (abilities.at("grants").contains(name))
        for (const json& m : abilities["grants"][name]) earlier.insert(m.get<std::string>());
    }
    LevelResult r = PlayLevel(i, SceneStartingAt(i));
    ASSERT_TRUE(r.run.error.empty()) << r.run.error;
    if (i + 1 < static_cast<int>(maps.size())) {
      EXPECT_EQ(r.score, 3);
    } else {
      EXPECT_TRUE(r.finalFinished);
    }
    std::set<std::string> named;
    for (const json& l : r.run.lines)
      for (const char* field : {"module", "ran"})
        if (l.contains(field) && l[field].is_string()) named.insert(l[field].get<std::string>());
    for (const std::string& m : it->second) {
      EXPECT_TRUE(named.count(m)) << m << " never named in the trace";
      EXPECT_TRUE(earlier.count(m)) << m << " is not granted by a level before this one";
    }
    ++played;
  }
  EXPECT_EQ(played, static_cast<int>(combines.size())) << "a combining level is gone from the level list";
}

}  // namespace
}  // namespace bw
