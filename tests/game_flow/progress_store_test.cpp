// The game's progress keys read and written through a real scene: the level manager,
// the game manager, the window manager and the progress components together.
#include <gtest/gtest.h>

#include "game_flow/data_reseter.h"
#include "game_flow/game_manager.h"
#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "game_flow/retry_counter.h"
#include "light/flower.h"
#include "platform/base/log.h"
#include "platform/io/prefs.h"
#include "platform/ui/ui.h"
#include "support/level_rig.h"
#include "ui/ui_manager.h"

namespace bw {
namespace {

struct GameFixture : ::testing::Test {
  test::LevelRig r{[] {
    test::LevelSpec s;
    s.spacing = 50;
    s.startLocal = {0, 0, 0};
    s.core = test::LevelSpec::Core::None;
    s.underRoot = true;
    return s;
  }()};
  Scene& scene = r.scene;
  CapturingLogSink& logs = r.logs;
  InSceneLevelManager* manager = nullptr;
  GameManager* game = nullptr;
  UIManager* ui = nullptr;
  DataReseter* reseter = nullptr;
  std::vector<InSceneLevel*> levels;
  std::vector<std::vector<Flower*>> flowers;

  // Builds the scene; `prepare` may fill the store before play starts.
  void Build(int levelCount, const std::function<void(Prefs&)>& prepare = {}) {
    if (prepare) prepare(Prefs::Of(scene));
    // Every object and field first, then creation, like a scene file.
    flowers.assign(static_cast<size_t>(levelCount), {});
    r.Build(levelCount, [&](int i, GameObject* lo, InSceneLevel*) {
      if (i + 1 < levelCount)
        for (int f = 0; f < 3; ++f) {
          GameObject* fo = scene.CreateObject("Flower " + std::to_string(f), &lo->transform());
          auto* fl = fo->AddComponent<Flower>();
          fl->id = i * 10 + f;
          flowers[static_cast<size_t>(i)].push_back(fl);
        }
    }, [&](test::LevelRig& r) {
      Transform* root = &r.root->transform();
      GameObject* canvas = scene.CreateObject("Canvas", root);
      canvas->AddComponent<Canvas>();
      canvas->AddComponent<RectTransform>();
      GameObject* templates = scene.CreateObject("Window templates", root);
      templates->SetActive(false);
      std::vector<Ref<GameObject>> windows;
      for (const char* w : {"LightingPausingMask", "LightingPhonePausingMask", "LightHint Move", "LightingHint Split"}) {
        GameObject* t = scene.CreateObject(w, &templates->transform());
        t->AddComponent<RectTransform>();
        t->AddComponent<UIPanelBase>();
        windows.emplace_back(t);
      }
      GameObject* uio = scene.CreateObject("UIManager", root);
      ui = uio->AddComponent<UIManager>();
      ui->UIZendelsArray = windows;
      ui->Canvas.Reset(&canvas->transform());
      GameObject* gmo = scene.CreateObject("GameManager", root);
      game = gmo->AddComponent<GameManager>();
      game->usingLight = true;  // leave lights alone
      GameObject* menu = scene.CreateObject("Menu", root);
      reseter = menu->AddComponent<DataReseter>();
    });
    manager = r.manager;
    levels = r.levels;
    r.Wake();
    scene.RunFrame(1.0f / 60);  // start of play
  }

  // Statuses go to the flowers in creation order. A shorter list leaves the rest as they are; a
  // fourth status would run past the three flowers.
  void SetFlowers(int level, std::initializer_list<FlowerStatus> st) {
    size_t k = 0;
    for (FlowerStatus s : st) flowers[static_cast<size_t>(level)][k++]->SetStatus(s, true);
  }
  Prefs& prefs() { return Prefs::Of(scene); }
};

TEST_F(GameFixture, AFreshInstallWritesTheVersionAndNothingElseOfProgress) {
  Build(3);
  EXPECT_EQ(prefs().GetInt("INNER_VERSION"), 2024102801);
  // "Hint Move" is left out on purpose: starting level 0 shows that hint and writes its key.
  for (const char* k : {"MAX_LEVEL_INDEX_UNLOCKED", "LEVEL_0_SCORE", "LEVEL_0_FLOWER_STATUS", "RetryHint", "Hint Split", "score"})
    EXPECT_FALSE(prefs().HasKey(k)) << k;
  EXPECT_EQ(manager->GetCurrentLevelIndex(), 0);
}

TEST_F(GameFixture, AnOldVersionWipesAndACurrentOneKeepsProgress) {
  Build(3, [](Prefs& p) {
    // One below the current number is enough to count as old. The wipe has to come before the new
    // version is written, or the version would be lost too.
    p.SetInt("INNER_VERSION", 2024102801 - 1);
    p.SetInt("MAX_LEVEL_INDEX_UNLOCKED", 2);
  });
  EXPECT_FALSE(prefs().HasKey("MAX_LEVEL_INDEX_UNLOCKED"));
  EXPECT_EQ(prefs().GetInt("INNER_VERSION"), 2024102801);
}

// A replay that does worse must not cost the player the flowers won before.
TEST_F(GameFixture, AReplayKeepsTheBestResultOfTheLevel) {
  Build(4);
  manager->StartLevel(2, false);
  SetFlowers(2, {FlowerStatus::Active, FlowerStatus::Falling, FlowerStatus::Reverting});
  manager->SaveCurrentLevelPrefs();
  EXPECT_EQ(prefs().GetInt("LEVEL_2_SCORE"), 3);
  EXPECT_EQ(prefs().GetString("LEVEL_2_FLOWER_STATUS"), "111");
  manager->StartLevel(2, false);
  SetFlowers(2, {FlowerStatus::Sleep, FlowerStatus::Active, FlowerStatus::Fall});
  manager->SaveCurrentLevelPrefs();
  EXPECT_EQ(prefs().GetInt("LEVEL_2_SCORE"), 3);
  EXPECT_EQ(prefs().GetString("LEVEL_2_FLOWER_STATUS"), "111");
  EXPECT_EQ(manager->GetCurrentScore(), 3);

  // A better or equal result is stored with its own flowers.
  prefs().SetInt("LEVEL_1_SCORE", 1);
  prefs().SetString("LEVEL_1_FLOWER_STATUS", "100");
  manager->StartLevel(1, false);
  SetFlowers(1, {FlowerStatus::Sleep, FlowerStatus::Active, FlowerStatus::Active});
  manager->SaveCurrentLevelPrefs();
  EXPECT_EQ(prefs().GetInt("LEVEL_1_SCORE"), 2);
  EXPECT_EQ(prefs().GetString("LEVEL_1_FLOWER_STATUS"), "011");
}

TEST_F(GameFixture, ReTryRestartsTheFirstLevelAndResumesOnlyWhenPaused) {
  Build(3);
  prefs().SetInt("MAX_LEVEL_INDEX_UNLOCKED", 2);
  // Paused in level 2: back to level 0 and playing again, the pause window closed.
  manager->StartLevel(2, false);
  game->SetIsGamePausing(true);
  ASSERT_TRUE(ui->IsWindowOpen(game->PauseWindowName()));
  EXPECT_EQ(scene.time().timeScale, 0.0f);
  reseter->ReTry();
  EXPECT_EQ(manager->GetCurrentLevelIndex(), 0);
  EXPECT_FALSE(game->IsGamePausing());
  EXPECT_EQ(scene.time().timeScale, 1.0f);
  EXPECT_FALSE(ui->IsWindowOpen(game->PauseWindowName()));

  // Not paused: only the restart; the pause state is not touched.
  manager->StartLevel(1, false);
  // A resume would set the scale to 1, so a surviving 0.5 shows that ReTry skipped it.
  scene.time().timeScale = 0.5f;  // slow motion stays
  EXPECT_TRUE(reseter->Invoke("ReTry"));
  EXPECT_EQ(manager->GetCurrentLevelIndex(), 0);
  EXPECT_FALSE(game->IsGamePausing());
  EXPECT_EQ(scene.time().timeScale, 0.5f);
  // Progress is not touched by a retry.
  EXPECT_EQ(prefs().GetInt("MAX_LEVEL_INDEX_UNLOCKED"), 2);
}

TEST_F(GameFixture, TheMoveHintShowsAgainAfterResetData) {
  Build(3);
  EXPECT_TRUE(ui->IsWindowOpen("LightHint Move"));
  EXPECT_EQ(prefs().GetInt("Hint Move"), 1);
  manager->StartLevel(1, false);
  EXPECT_FALSE(ui->IsWindowOpen("LightHint Move"));
  manager->StartLevel(0, false);
  EXPECT_FALSE(ui->IsWindowOpen("LightHint Move")) << "shown once only";
  // Leaves level 0, so that starting it again after the reset is a real entry that may show the
  // hint.
  manager->StartLevel(1, false);
  prefs().SetInt("MAX_LEVEL_INDEX_UNLOCKED", 1);
  EXPECT_TRUE(reseter->Invoke("ResetData"));
  // Nothing in memory changes: the level keeps running.
  EXPECT_EQ(manager->GetCurrentLevelIndex(), 1);
  // The stored key alone decides whether the hint was shown; with it gone, the next start of level
  // 0 opens the window again.
  EXPECT_FALSE(prefs().HasKey("Hint Move"));
  EXPECT_FALSE(prefs().HasKey("MAX_LEVEL_INDEX_UNLOCKED"));
  EXPECT_FALSE(prefs().HasKey("INNER_VERSION"));
  manager->StartLevel(0, false);
  EXPECT_TRUE(ui->IsWindowOpen("LightHint Move"));
}

TEST_F(GameFixture, TheRetryCounterShowsPlayerRestartsOfTheLevel) {
  Build(3);
  GameObject* label = scene.CreateObject("Restarts");
  // Inactive until both components are attached, so the counter does not wake on a half-built
  // label.
  label->SetActive(false);
  auto* text = label->AddComponent<Text>();
  label->AddComponent<RetryCounter>();
  label->SetActive(true);
  // No frame runs between the two respawns below, so any cool-down could block the second.
  manager->RespawnCoolDown = 0;
  manager->StartLevel(1, false);
  EXPECT_EQ(text->text, "0");
  manager->TryRespawn();
  EXPECT_EQ(text->text, "1");
  manager->TryRespawn();
  EXPECT_EQ(text->text, "2");
  // A hazard's restart of the same level keeps the count; it does not add to it.
  manager->StartLevel(1, false);
  EXPECT_EQ(text->text, "2");
  // Another level starts from 0.
  manager->StartLevel(2, false);
  EXPECT_EQ(text->text, "0");
  // Coming back to level 1 gives 0, not the earlier 2: counts are not remembered per level.
  manager->StartLevel(1, false);
  EXPECT_EQ(text->text, "0");
  // A hidden counter keeps listening, so it is right when it shows again.
  label->SetActive(false);
  manager->TryRespawn();
  label->SetActive(true);
  EXPECT_EQ(text->text, "1");
}

}  // namespace
}  // namespace bw
