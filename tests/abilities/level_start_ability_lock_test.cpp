// The abilities a level allows, applied by its LevelStartAbilityLock when the level
// starts: in play order, when a level is replayed after a later one, and with bad wiring.
#include <gtest/gtest.h>

#include "abilities/ability_module.h"
#include "abilities/level_start_ability_lock.h"
#include "support/level_rig.h"

namespace bw::test {
namespace {

using Locks = std::vector<std::pair<std::string, bool>>;

int ErrorsMentioning(const CapturingLogSink& logs, const std::string& word) {
  int n = 0;
  for (const LogLine& l : logs.lines())
    if (l.level == LogLevel::Error && l.text.find(word) != std::string::npos) ++n;
  return n;
}

// Three levels: the first allows nothing, the second the dash, the third dash and sprint.
struct LockRig : LevelRig {
  std::vector<LevelStartAbilityLock*> locks;
  explicit LockRig(bool wire = true) : LevelRig(LevelSpec::Flow()) {
    Module("DashModule", {{"m_ModuleName", "Dash"}, {"m_Priority", 30}});
    Module("SprintModule", {{"m_ModuleName", "Sprint"}, {"m_Priority", 10}});
    const std::vector<Locks> lists = {{{"Dash", true}, {"Sprint", true}},
                                      {{"Dash", false}, {"Sprint", true}},
                                      {{"Dash", false}, {"Sprint", false}}};
    Build(3, [&](int i, GameObject* level, InSceneLevel*) {
      auto* lock = level->AddComponent<LevelStartAbilityLock>();
      for (const auto& [name, locked] : lists[static_cast<size_t>(i)]) lock->m_List.m_List.push_back({name, locked});
      locks.push_back(lock);
    }, [&](LevelRig& r) {
      if (wire)
        for (LevelStartAbilityLock* l : locks) l->m_Character.Reset(r.controller);
    });
    Frame();
  }
  Locks State() {
    Locks s;
    for (const char* n : {"Dash", "Sprint"}) s.push_back({n, ModuleNamed(n)->IsLocked()});
    return s;
  }
};

TEST(LevelStartAbilityLock, EachLevelStartGivesThatLevelsOwnSetAlsoWhenReplayedAfterALaterOne) {
  LockRig r;
  EXPECT_EQ(r.State(), (Locks{{"Dash", true}, {"Sprint", true}})) << "the first level, at the game's start";
  r.manager->StartLevel(1, false);
  EXPECT_EQ(r.State(), (Locks{{"Dash", false}, {"Sprint", true}}));
  r.manager->StartLevel(2, false);
  EXPECT_EQ(r.State(), (Locks{{"Dash", false}, {"Sprint", false}}));
  // Back to the earlier levels (as from the level buttons): their own sets, not the later one's.
  r.manager->StartLevel(0, false);
  EXPECT_EQ(r.State(), (Locks{{"Dash", true}, {"Sprint", true}}));
  r.manager->StartLevel(1, false);
  EXPECT_EQ(r.State(), (Locks{{"Dash", false}, {"Sprint", true}}));
  // Something else unlocking the sprint mid-level (a pickup) lasts until the next start.
  r.ModuleNamed("Sprint")->SetLocked(false);
  r.Frames(3);
  EXPECT_FALSE(r.ModuleNamed("Sprint")->IsLocked());
  r.manager->StartLevel(1, false);  // a restart
  EXPECT_TRUE(r.ModuleNamed("Sprint")->IsLocked());
  EXPECT_EQ(ErrorsMentioning(r.logs, "LevelStartAbilityLock"), 0);
}

TEST(LevelStartAbilityLock, ALockWithoutACharacterSaysSoAndChangesNothing) {
  LockRig r(false);
  EXPECT_TRUE(r.logs.Contains(LogLevel::Error, "LevelStartAbilityLock \"Level 0\": field m_Character is empty"));
  EXPECT_EQ(r.State(), (Locks{{"Dash", false}, {"Sprint", false}})) << "the modules' own flags";
  r.manager->StartLevel(1, false);
  EXPECT_TRUE(r.logs.Contains(LogLevel::Error, "LevelStartAbilityLock \"Level 1\": field m_Character is empty"));
  // A character without a module manager: named in the error.
  r.locks[2]->m_Character.Reset(r.controller);
  r.controller->m_AbilityManager = {};
  r.scene.DestroyImmediate(r.c.modules);
  EXPECT_FALSE(r.locks[2]->Apply());
  EXPECT_TRUE(r.logs.Contains(LogLevel::Error, "LevelStartAbilityLock \"Level 2\": the character \"Character\" has no "
                                               "initialised AbilityModuleManager"));
}

}  // namespace
}  // namespace bw::test
