// The shipped game played through by its demo, then every level started again from the
// on-screen level buttons, in play order and back again: each level allows exactly what
// it and the levels before it grant (assets/levels/abilities.json), never what a later
// level or the finished game unlocked.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "abilities/ability_module.h"
#include "abilities/ability_module_manager.h"
#include "app/runner.h"
#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "platform/io/input.h"
#include "platform/io/prefs.h"
#include "platform/ui/ui.h"
#include "support/headless_run.h"

namespace bw {
namespace {

nlohmann::json ReadJson(const std::string& rel) {
  std::ifstream in(std::string(BW_SOURCE_DIR) + "/" + rel, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return nlohmann::json::parse(ss.str());
}

TEST(LevelAbilities, AfterTheWholeGameEachLevelFromTheLevelButtonsAllowsExactlyItsOwnAbilities) {
  RunOptions o = test::HeadlessRun();
  o.inputPath = std::string(BW_SOURCE_DIR) + "/assets/input/demo.json";
  Session s;
  std::string err;
  ASSERT_TRUE(s.Open(o, err)) << err;
  InSceneLevelManager* m = InSceneLevelManager::Get();
  ASSERT_NE(m, nullptr);
  bool finished = false;
  for (int f = 0; f < 30000 && !finished; ++f) {
    s.Frame();
    finished = m->FinalFinished();
  }
  ASSERT_TRUE(finished) << "the demo plays the game to its end";
  s.Frames(30);
  const int count = m->GetTotalLevelCount();
  ASSERT_EQ(m->GetUnlockedLevelIndex(), count - 1) << "every level reached";

  AbilityModuleManager* modules = s.scene().FindWithTag("Core")->GetComponent<AbilityModuleManager>();
  ASSERT_NE(modules, nullptr);
  // What each level should allow: its grants and those of every level before it.
  const nlohmann::json grants = ReadJson("assets/levels/abilities.json").at("grants");
  std::vector<std::set<std::string>> allowed;
  std::set<std::string> sofar;
  for (const Ref<InSceneLevel>& l : m->m_Levels) {
    if (grants.contains(l->name()))
      for (const auto& n : grants.at(l->name())) sofar.insert(n.get<std::string>());
    allowed.push_back(sofar);
  }

  Input& in = Input::Of(s.scene());
  UISystem& ui = UISystem::Of(s.scene());
  const float h = static_cast<float>(ui.screenHeight());
  auto press = [&](int level) {
    const LevelButtonRect r = m->LevelButtons(static_cast<float>(ui.screenWidth()))[static_cast<size_t>(level)];
    in.SetMouse({r.x + r.w / 2, h - (r.y + r.h / 2)});
    in.SetMouseButton(0, true);
    s.Frame();
    in.SetMouseButton(0, false);
    s.Frames(3);
  };
  std::vector<int> order;
  for (int i = 0; i < count; ++i) order.push_back(i);
  for (int i = count - 2; i >= 0; --i) order.push_back(i);  // and back down, each after a later one
  for (int level : order) {
    press(level);
    ASSERT_EQ(m->GetCurrentLevelIndex(), level) << "button " << level + 1;
    const std::string name = m->m_Levels[static_cast<size_t>(level)]->name();
    std::set<std::string> unlocked;
    for (const Ref<AbilityModule>& mod : modules->m_AbilityModules)
      if (!mod->IsLocked()) unlocked.insert(mod->m_ModuleName);
    EXPECT_EQ(unlocked, allowed[static_cast<size_t>(level)]) << name;
    EXPECT_FALSE(unlocked.count("Jetpack")) << name << ": only Jet Stream's zone hands the jetpack over";
  }
  // The first levels are walking and jumping alone; the final one allows everything taught.
  for (int level = 0; level < 3; ++level) EXPECT_TRUE(allowed[static_cast<size_t>(level)].empty());
  EXPECT_EQ(allowed.back().size(), modules->m_AbilityModules.size() - 1) << "all but the jetpack in the final level";
}

}  // namespace
}  // namespace bw
