// The shipped level that teaches the jetpack, played by its route: its zone hands the
// jetpack over, the character flies, and the zone before the goal takes it back, so the
// levels after it play without it however the flight ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../scenarios/scenario_util.h"
#include "abilities/ability_module.h"
#include "abilities/ability_module_manager.h"
#include "game_flow/in_scene_level_manager.h"
#include "support/route_driver.h"

namespace bw::test {
namespace {

TEST(JetStreamLevel, HandsTheJetpackOverForTheLevelAndTakesItBackBeforeTheGoal) {
  const std::vector<std::string> maps = scenario::LevelMaps();
  const auto it = std::find(maps.begin(), maps.end(), "06_jet_stream");
  ASSERT_NE(it, maps.end());
  const int level = static_cast<int>(it - maps.begin());
  RouteDriver driver(scenario::SceneStartingAt(level));
  bool lockedAtStart = false, unlockedInLevel = false, lockedInNext = false;
  int frames = 0;
  RoutePlay play = driver.Play({level}, [&](Session& s) {
    GameObject* core = s.scene().FindWithTag("Core");
    auto* modules = core ? core->GetComponent<AbilityModuleManager>() : nullptr;
    AbilityModule* jetpack = modules ? modules->GetModuleWithName("Jetpack") : nullptr;
    InSceneLevelManager* manager = InSceneLevelManager::Get();
    if (!jetpack || !manager) return;
    const int now = manager->GetCurrentLevelIndex();
    if (frames++ == 0) lockedAtStart = jetpack->IsLocked();
    if (now == level) unlockedInLevel |= !jetpack->IsLocked();
    if (now == level + 1) lockedInNext = jetpack->IsLocked();
  });
  ASSERT_TRUE(play.error.empty()) << play.error;
  EXPECT_TRUE(lockedAtStart);
  EXPECT_TRUE(unlockedInLevel);
  EXPECT_TRUE(lockedInNext);
  int flying = 0;
  for (const auto& line : play.lines) flying += line.value("module", nlohmann::json()) == "Jetpack";
  EXPECT_GT(flying, 50);  // the ledge, the thorns and the wall are flown over
}

}  // namespace
}  // namespace bw::test
