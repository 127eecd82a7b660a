// The shipped levels as a player meets them: each one starts cleanly (no error in the log)
// and holds the goal its place in the game calls for.
#include <gtest/gtest.h>

#include "game_flow/final_goal.h"
#include "game_flow/goal.h"
#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "platform/base/log.h"
#include "scenario_util.h"

namespace bw {
namespace {

using namespace scenario;

struct StartedLevel {
  std::string openError;
  std::vector<std::string> errors;
  int level = -1;
  int goals = 0, finalGoals = 0;
  bool levelGoalIsFinal = false;
  bool levelGoalShown = false;
};

// Opens the shipped scene at `index` and lets it run two seconds without input.
StartedLevel StartAt(int index) {
  StartedLevel r;
  CapturingLogSink logs;
  RunOptions o = test::HeadlessRun();
  o.sceneText = SceneStartingAt(index);
  o.frames = 120;
  Session s;
  if (!s.Open(o, r.openError)) return r;
  s.Frames(120);
  for (const LogLine& l : logs.lines()) {
    // The level manager reports the run's score sum at error level whenever it is read
    // (the final level's score on the wall): a read-out, not a fault.
    if (l.level == LogLevel::Error && l.text.rfind("GetCurrentScore ", 0) != 0) r.errors.push_back(l.text);
  }
  if (InSceneLevelManager* m = InSceneLevelManager::Get()) {
    r.level = m->GetCurrentLevelIndex();
    if (InSceneLevel* lv = m->GetCurrentLevel()) {
      r.goals = static_cast<int>(lv->gameObject().GetComponentsInChildren<Goal>(true).size());
      r.finalGoals = static_cast<int>(lv->gameObject().GetComponentsInChildren<FinalGoal>(true).size());
      r.levelGoalIsFinal = lv->levelGoal && lv->levelGoal->GetComponent<FinalGoal>() != nullptr;
      r.levelGoalShown = lv->levelGoal && lv->levelGoal->activeInHierarchy();
    }
  }
  return r;
}

TEST(LevelStart, EveryShippedLevelStartsWithoutAnErrorAndHoldsItsGoal) {
  const std::vector<std::string> maps = LevelMaps();
  ASSERT_GE(maps.size(), 2u);
  for (int i = 0; i < static_cast<int>(maps.size()); ++i) {
    SCOPED_TRACE(maps[static_cast<size_t>(i)]);
    const bool final = i + 1 == static_cast<int>(maps.size());
    StartedLevel r = StartAt(i);
    ASSERT_TRUE(r.openError.empty()) << r.openError;
    EXPECT_EQ(r.level, i) << "the game starts in the level";
    for (const std::string& e : r.errors) ADD_FAILURE() << "error logged: " << e;
    // An ordinary level ends through one goal; the final level only through its final
    // goal (a spare ordinary goal there would be taken for the level's goal).
    EXPECT_EQ(r.goals, final ? 0 : 1);
    EXPECT_EQ(r.finalGoals, final ? 1 : 0);
    EXPECT_EQ(r.levelGoalIsFinal, final);
    // Entering the final level hides its goal; the final intro shows it again.
    EXPECT_TRUE(r.levelGoalShown) << "the goal is there to reach";
  }
}

}  // namespace
}  // namespace bw
