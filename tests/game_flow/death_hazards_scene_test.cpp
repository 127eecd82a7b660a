// The shipped hazards in the shipped scene: the character dropped into the thorn pit of
// the first level is sent back to the level's start.
#include <gtest/gtest.h>

#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "game_flow/on_squish_respawner.h"
#include "platform/base/event.h"
#include "platform/base/log.h"
#include "platform/scene/scene_io.h"

namespace bw {
namespace {

// Moves the core by hand and lets the scene's own physics do the rest. The log line identifies
// which hazard fired, and the position afterwards shows that the restart really moved the core.
TEST(ShippedHazards, ThornsInTheFirstPitRestartTheLevel) {
  CapturingLogSink logs;
  Scene scene;
  auto res = LoadSceneFile(std::string(BW_SOURCE_DIR) + "/assets/scenes/game.json", scene);
  ASSERT_TRUE(res.ok()) << res.Report();
  for (int i = 0; i < 10; ++i) scene.RunFrame(1.0f / 60);
  InSceneLevelManager* lm = InSceneLevelManager::Get();
  ASSERT_NE(lm, nullptr);
  ASSERT_EQ(lm->GetCurrentLevelIndex(), 0);
  GameObject* core = scene.FindWithTag("Core");
  ASSERT_NE(core, nullptr);
  Vec3 start = lm->GetCurrentLevel()->m_StartPoint->position();
  Vec3 p = core->transform().position();
  // Above the middle of the pit (columns 18 to 20 of "First Steps").
  core->transform().SetPosition({19.5f, 3.0f, p.z});
  bool died = false;
  // At most 180 frames, 3 s of game time. Stopping in the frame of the death keeps the position
  // checks below close to the moment of the restart.
  for (int i = 0; i < 180 && !died; ++i) {
    scene.RunFrame(1.0f / 60);
    died = logs.Contains(LogLevel::Info, "Death triggered by: Thorns");
  }
  ASSERT_TRUE(died) << "the thorns did not catch the fall";
  EXPECT_FALSE(logs.Contains(LogLevel::Info, "Death triggered by: Void")) << "the thorns come first";
  EXPECT_EQ(lm->GetCurrentLevelIndex(), 0);
  Vec3 now = core->transform().position();
  EXPECT_NEAR(now.x, start.x, 0.5f);
  EXPECT_NEAR(now.y, start.y, 1.0f);
}

// Guards the level data: a level without a child named "Void" below its start point would let a
// falling character drop without end.
TEST(ShippedHazards, EveryLevelHasAVoidBelowIt) {
  Scene scene;
  auto res = LoadSceneFile(std::string(BW_SOURCE_DIR) + "/assets/scenes/game.json", scene);
  ASSERT_TRUE(res.ok()) << res.Report();
  InSceneLevelManager* lm = InSceneLevelManager::Get();
  ASSERT_NE(lm, nullptr);
  for (auto& level : lm->m_Levels) {
    ASSERT_TRUE(level);
    Transform* v = level->transform().Find("Void");
    ASSERT_NE(v, nullptr) << level->name();
    EXPECT_LT(v->position().y, level->m_StartPoint->position().y) << level->name();
  }
}

}  // namespace
}  // namespace bw

namespace bw {
namespace {

// StaticEvent::Free takes a plain function, so the count has to live outside the test and be reset
// before use.
int g_LevelStarts = 0;
void CountLevelStart() { ++g_LevelStarts; }

TEST(ShippedHazards, TheCrusherOfTheClimbRestartsTheLevelWhenItSquishes) {
  CapturingLogSink logs;
  Scene scene;
  auto res = LoadSceneFile(std::string(BW_SOURCE_DIR) + "/assets/scenes/game.json", scene);
  ASSERT_TRUE(res.ok()) << res.Report();
  for (int i = 0; i < 5; ++i) scene.RunFrame(1.0f / 60);
  InSceneLevelManager* lm = InSceneLevelManager::Get();
  ASSERT_NE(lm, nullptr);
  // Started before the subscription, so this start is not counted as the crusher's.
  lm->StartLevel(1, false);
  GameObject* crusher = lm->GetCurrentLevel()->transform().Find("Crusher") ? &lm->GetCurrentLevel()->transform().Find("Crusher")->gameObject() : nullptr;
  ASSERT_NE(crusher, nullptr);
  GameObject* core = scene.FindWithTag("Core");
  ASSERT_NE(core, nullptr);
  Vec3 start = lm->GetCurrentLevel()->m_StartPoint->position();
  Vec3 c = crusher->transform().position();
  InSceneLevelManager::OnLevelStart.Subscribe(StaticEvent::Free(&CountLevelStart));
  g_LevelStarts = 0;
  // Standing on the floor right under the block.
  Vec3 p = core->transform().position();
  // Takes x from the crusher and height from the level start, and keeps the core's own depth.
  core->transform().SetPosition({c.x, start.y, p.z});
  // A squish writes no death line to the log, so the level start event is the signal to stop on.
  // The limit of 400 frames is about 6.7 s.
  for (int i = 0; i < 400 && g_LevelStarts == 0; ++i) scene.RunFrame(1.0f / 60);
  // No ASSERT stands between subscribing and this line, so the static event cannot keep the
  // handler after an early return.
  InSceneLevelManager::OnLevelStart.Unsubscribe(StaticEvent::Free(&CountLevelStart));
  EXPECT_GE(g_LevelStarts, 1) << "never squished";
  EXPECT_FALSE(logs.Contains("Death triggered by")) << "a squish, not a fall";
  auto* squish = scene.FindObjectOfType<OnSquishRespawner>();
  ASSERT_NE(squish, nullptr);
  EXPECT_TRUE(squish->m_IsSquishing);
  EXPECT_EQ(lm->GetCurrentLevelIndex(), 1);
  EXPECT_NEAR(core->transform().position().x, start.x, 0.5f);
}

}  // namespace
}  // namespace bw
