// Restart on a lasting squish, measured on the fixed-step clock.
#include <gtest/gtest.h>

#include "character/capsule_volume_integrity.h"
#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "game_flow/on_squish_respawner.h"
#include "platform/base/event.h"
#include "support/level_rig.h"

namespace bw {
namespace {

int g_Starts = 0;
void CountStart() { ++g_Starts; }

struct SquishFixture : ::testing::Test {
  test::LevelRig r{[] {
    test::LevelSpec s;
    s.core = test::LevelSpec::Core::None;
    s.underRoot = true;
    s.wakeOnBuild = true;
    return s;
  }()};
  Scene& scene = r.scene;
  InSceneLevelManager* manager = nullptr;
  CapsuleVolumeIntegrity* volume = nullptr;
  OnSquishRespawner* squish = nullptr;

  void SetUp() override {
    g_Starts = 0;
    InSceneLevelManager::OnLevelStart.Subscribe(StaticEvent::Free(&CountStart));
    r.Build(3, nullptr, [&](test::LevelRig& r) {
      GameObject* core = scene.CreateObject("Core", &r.root->transform());
      volume = core->AddComponent<CapsuleVolumeIntegrity>();
      // The crusher's pressure is the volume check's verdict; the test sets the verdict
      // itself, so the check's own step is off.
      volume->SetEnabled(false);
      squish = core->AddComponent<OnSquishRespawner>();
      squish->m_VolumePreserver.Reset(volume);
      squish->m_SquishTime = 0.11f;  // between 5 and 6 fixed steps of 0.02 s
    });
    manager = r.manager;
    scene.RunFrame(1.0f / 60);
    manager->StartLevel(1, false);
    g_Starts = 0;
  }
  void TearDown() override { InSceneLevelManager::OnLevelStart.Unsubscribe(StaticEvent::Free(&CountStart)); }

  void Steps(int n, bool squished) {
    for (int i = 0; i < n; ++i) {
      volume->m_IsBeingSquished = squished;
      scene.RunFixedStep();
    }
  }
};

TEST_F(SquishFixture, AShortSquishDoesNotRestartAndOneThatEndsResetsTheMeasurement) {
  Steps(6, true);  // 0.1 s of squish measured from its first step
  EXPECT_EQ(g_Starts, 0);
  EXPECT_TRUE(squish->m_IsSquishing);
  Steps(1, false);
  EXPECT_FALSE(squish->m_IsSquishing);
  Steps(6, true);  // measured afresh: still short
  EXPECT_EQ(g_Starts, 0);
  Steps(1, true);  // now 0.12 s > 0.11 s
  EXPECT_EQ(g_Starts, 1);
  EXPECT_EQ(manager->GetCurrentLevelIndex(), 1);
  EXPECT_EQ(manager->RespawnCounter, 0) << "a squish is not a player restart";
}

TEST_F(SquishFixture, ASquishThatGoesOnRestartsEveryStepAndIgnoresTheCoolDown) {
  manager->RespawnCoolDown = 100;
  manager->TryRespawn();
  g_Starts = 0;
  Steps(7, true);
  EXPECT_EQ(g_Starts, 1);
  Steps(3, true);
  EXPECT_EQ(g_Starts, 4);
  Steps(1, false);
  Steps(3, true);
  EXPECT_EQ(g_Starts, 4);
}

TEST_F(SquishFixture, ExactlyTheSquishTimeIsNotEnough) {
  squish->m_SquishTime = 0;  // strictly greater: the first squished step never restarts
  Steps(1, true);
  EXPECT_EQ(g_Starts, 0);
  Steps(1, true);
  EXPECT_EQ(g_Starts, 1);
}

}  // namespace
}  // namespace bw
