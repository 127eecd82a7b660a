// Hazard volumes in a real 3D physics world: the character's capsule moves into a trigger
// and the fixed step's trigger dispatch decides whether the level restarts.
#include <gtest/gtest.h>

#include "character/controlled_capsule_collider.h"
#include "game_flow/death_trigger.h"
#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "game_flow/in_scene_level_switcher.h"
#include "game_flow/my_death_trigger.h"
#include "game_flow/respawn_point_setter.h"
#include "platform/base/event.h"
#include "platform/base/log.h"
#include "platform/physics/physics3d.h"
#include "support/level_rig.h"

namespace bw {
namespace {

// Two counters let a test tell which of the two flows restarted. The fixture zeroes both.
int g_ManagerStarts = 0;
int g_SwitcherStarts = 0;
void CountManagerStart() { ++g_ManagerStarts; }
void CountSwitcherStart() { ++g_SwitcherStarts; }

enum class Flow { Manager, Switcher, None };

// Builds a two-level rig run by a manager, a switcher or neither. The rig must stay the first
// member, because scene and logs are references into it and members are initialized in declaration
// order.
struct DeathFixture {
  test::LevelRig r;
  Scene& scene = r.scene;
  CapturingLogSink& logs = r.logs;
  GameObject* core = nullptr;
  InSceneLevelManager* manager = nullptr;
  InSceneLevelSwitcher* switcher = nullptr;

  explicit DeathFixture(Flow flow) : r(Spec(flow)) {
    g_ManagerStarts = g_SwitcherStarts = 0;
    InSceneLevelManager::OnLevelStart.Subscribe(StaticEvent::Free(&CountManagerStart));
    InSceneLevelSwitcher::OnLevelStart.Subscribe(StaticEvent::Free(&CountSwitcherStart));
    // Runs inside Build, before the fixture's own manager pointer is set, so it works through the
    // lambda's r, which hides the member. The manager is null in the other flows, hence the check.
    r.Build(2, nullptr, [&](test::LevelRig& r) {
      if (r.manager) r.manager->RespawnCoolDown = 100;  // hazards must not depend on the cool-down
      if (flow == Flow::Switcher) {
        switcher = scene.CreateObject("Switcher")->AddComponent<InSceneLevelSwitcher>();
        // The switcher gets the rig's levels before the first frame, which is where its first
        // start is counted.
        for (InSceneLevel* l : r.levels) switcher->m_Levels.emplace_back(l);
      }
    });
    core = r.core;
    manager = r.manager;
    scene.RunFrame(1.0f / 60);  // starts: the first level start
  }
  // Static because the constructor calls it to initialize r, before any other member exists.
  static test::LevelSpec Spec(Flow flow) {
    test::LevelSpec s;
    s.startLocal = {0, 0, 0};
    s.manager = flow == Flow::Manager;
    s.coreName = "Core";
    s.coreHeight = 1.5f;
    s.wakeOnBuild = true;
    return s;
  }
  // The events are static and outlive the fixture. A handler left behind would make the next
  // fixture count each start twice.
  ~DeathFixture() {
    InSceneLevelManager::OnLevelStart.Unsubscribe(StaticEvent::Free(&CountManagerStart));
    InSceneLevelSwitcher::OnLevelStart.Unsubscribe(StaticEvent::Free(&CountSwitcherStart));
  }

  // The box is 1 wide around x = 5, so it covers 4.5 to 5.5 and a walk starting at x = 1 begins
  // well outside it.
  GameObject* Hazard(const char* name, bool my) {
    GameObject* o = scene.CreateObject(name);
    o->transform().SetPosition({5, 0, 0});
    auto* box = o->AddComponent<BoxCollider>();
    box->isTrigger = true;
    box->size = {1, 4, 4};
    if (my) o->AddComponent<MyDeathTrigger>();
    else o->AddComponent<DeathTrigger>();
    return o;
  }
  // Walks the capsule into the hazard over a few fixed steps.
  void EnterHazard() {
    // Visits x = 1, 2, 3, 4 and 5 with a fixed step after each move. No frame runs in between, so
    // a restart has to come out of the trigger dispatch itself.
    for (float x = 1; x <= 5; x += 1) {
      core->transform().SetPosition({x, 0, 0});
      scene.RunFixedStep();
    }
  }
};

// One row of the table: which trigger is used, the state of the entering object, and whether a
// restart is expected. Rows after the first of each flow change one condition.
struct Case {
  const char* what;
  bool my;               // MyDeathTrigger (manager) or DeathTrigger (switcher)
  bool capsule;          // the entering object has a ControlledCapsuleCollider
  bool collisionsActive;
  bool capsuleEnabled;
  bool restarts;
};

// Both triggers require the capsule component and active collisions. They differ in the last row
// of each group: a disabled capsule is ignored by the manager's trigger but still dies at the
// switcher's.
TEST(DeathTriggers, WhoPassesAndWhoRestarts) {
  const Case cases[] = {
      {"manager: the character", true, true, true, true, true},
      {"manager: no capsule component", true, false, true, true, false},
      {"manager: collisions off", true, true, false, true, false},
      {"manager: capsule disabled", true, true, true, false, false},
      {"switcher: the character", false, true, true, true, true},
      {"switcher: no capsule component", false, false, true, true, false},
      {"switcher: collisions off", false, true, false, true, false},
      {"switcher: capsule disabled still dies", false, true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeathFixture f(c.my ? Flow::Manager : Flow::Switcher);
    if (c.capsule) {
      auto* cc = f.core->AddComponent<ControlledCapsuleCollider>();
      cc->m_CollisionsActive = c.collisionsActive;
      cc->SetEnabled(c.capsuleEnabled);
    }
    f.Hazard("Thorns", c.my);
    int before = c.my ? g_ManagerStarts : g_SwitcherStarts;
    // The fixture's first frame has already started a level once. Checking for exactly 1 proves
    // that the handler is connected, so a later difference of 0 means no restart.
    ASSERT_EQ(before, 1);
    f.EnterHazard();
    int starts = (c.my ? g_ManagerStarts : g_SwitcherStarts) - before;
    EXPECT_EQ(starts, c.restarts ? 1 : 0);
    // An entry that is turned away must not leave a death line in the log either.
    EXPECT_EQ(f.logs.Contains(LogLevel::Info, "Death triggered by: Thorns"), c.restarts);
    if (c.my && c.restarts) {
      EXPECT_EQ(f.manager->GetCurrentLevelIndex(), 0);
      EXPECT_EQ(f.manager->RespawnCounter, 0) << "a hazard is not a player restart";
    }
  }
}

TEST(DeathTriggers, RestartTheCurrentLevelEvenDuringTheCoolDown) {
  DeathFixture f(Flow::Manager);
  f.core->AddComponent<ControlledCapsuleCollider>();
  f.manager->StartLevel(1, false);
  f.manager->TryRespawn();  // starts the cool-down
  // Read after StartLevel and TryRespawn, so their starts do not count. The fixture's cool-down of
  // 100 is still running when the hazard is entered.
  int before = g_ManagerStarts;
  f.Hazard("Water", true);
  f.EnterHazard();
  EXPECT_EQ(g_ManagerStarts - before, 1);
  // Level 1 was current, so landing on 0 would mean the hazard went back to the first level
  // instead.
  EXPECT_EQ(f.manager->GetCurrentLevelIndex(), 1);
}

TEST(DeathTriggers, WithNeitherManagerNorSwitcherOnlyLog) {
  DeathFixture f(Flow::None);
  f.core->AddComponent<ControlledCapsuleCollider>();
  f.Hazard("Spikes", true);
  GameObject* second = f.Hazard("Void", false);
  // Covers x from 2.5 to 3.5, so the same walk passes through it at x = 3 and then reaches the
  // other hazard at 5.
  second->transform().SetPosition({3, 0, 0});  // on the way to the first
  f.EnterHazard();
  EXPECT_TRUE(f.logs.Contains(LogLevel::Info, "Death triggered by: Spikes"));
  EXPECT_TRUE(f.logs.Contains(LogLevel::Info, "Death triggered by: Void"));
  EXPECT_EQ(g_ManagerStarts + g_SwitcherStarts, 0);
}

TEST(RespawnPoints, SetTheSwitchersNextRespawnWithoutStartingIt) {
  DeathFixture f(Flow::Switcher);
  GameObject* cp = f.scene.CreateObject("Checkpoint");
  cp->transform().SetPosition({3, 0, 0});
  auto* box = cp->AddComponent<BoxCollider>();
  box->isTrigger = true;
  cp->AddComponent<RespawnPointSetter>()->m_Index = 1;
  int before = g_SwitcherStarts;
  // Any collider counts, the character's capsule component is not needed.
  for (float x = 1; x <= 3; x += 1) {
    f.core->transform().SetPosition({x, 0, 0});
    f.scene.RunFixedStep();
  }
  // Entering only stores the index; the start count stays the same until Respawn is called.
  EXPECT_EQ(f.switcher->m_CurrentIndex, 1);
  EXPECT_EQ(g_SwitcherStarts, before);
  f.switcher->Respawn();
  EXPECT_EQ(g_SwitcherStarts, before + 1);
}

}  // namespace
}  // namespace bw
