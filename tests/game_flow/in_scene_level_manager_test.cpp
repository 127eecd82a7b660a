// The level flow: start of play, level starts and restarts, unlocking, the data version,
// scores and the final level's lighting.
#include <gtest/gtest.h>

#include <cmath>

#include "game_flow/in_scene_level_manager_debug_helper.h"
#include "support/level_rig.h"
#include "platform/io/audio.h"
#include "platform/scene/timeline.h"
#include "ui/ui_manager.h"

namespace bw {
namespace {

// The level flow's rig: the real character and the three scene lights.
struct Rig : test::LevelRig {
  // Fixes the spec handed to the shared rig, so a test just declares a Rig and then chooses its
  // number of levels in Build.
  Rig() : test::LevelRig(test::LevelSpec::Flow()) {}
};
using Names = std::vector<std::string>;

// Checks the axes one by one with a tolerance of 1e-3. The checks are non-fatal, so a wrong
// position reports each axis that is off, with the caller's text beside it.
void ExpectNear(Vec3 a, Vec3 b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}

TEST(InSceneLevelManager, StartOfPlayStartsTheFirstLevel) {
  Rig r;
  // Build's last argument adjusts the manager before the first frame starts play. Index 1 is used
  // because a start that ignored firstLevel and took level 0 would otherwise pass unnoticed.
  r.Build(3, nullptr, [](test::LevelRig& r) { r.manager->firstLevel = 1; });
  r.Frame();
  EXPECT_EQ(r.manager->GetCurrentLevelIndex(), 1);
  EXPECT_EQ(r.Active(), (std::vector<bool>{false, true, false}));
  ExpectNear(r.CorePos(), r.StartOf(1), "the character stands on level 1's start point");
  // Take hands over the events gathered so far and empties the list. Comparing the whole list also
  // catches a level that is started twice.
  EXPECT_EQ(r.events.Take(), Names{"OnLevelStart"});
  EXPECT_EQ(r.prefs().GetInt("INNER_VERSION"), InSceneLevelManager::INNER_VERSION);
  EXPECT_EQ(r.manager->playerInput.get(), r.input) << "taken from the character's object";
  EXPECT_EQ(r.lights[0]->GetColor(), r.levels[1]->MainLightColor);
  EXPECT_EQ(InSceneLevelManager::Get(), r.manager);
  EXPECT_EQ(InSceneLevelManagerDebugHelper::GetInSceneLevelManager(), r.manager);
  EXPECT_EQ(r.manager->GetCurrentLevel(), r.levels[1]);
}

// Runs a table of start situations, each in a fresh rig. With DEBUG_autoInitLevel set, the active
// levels decide where play starts, and firstLevel is the fallback when no listed level is active.
TEST(InSceneLevelManager, AutoInitPicksTheActiveLevel) {
  struct Case {
    const char* what;
    std::vector<bool> activeAtStart;  // levels 0..2
    bool strayLevel;                  // an active InSceneLevel that is not in the list, made first
    int firstLevel;
    int expectedIndex;
    bool expectError;
  };
  // The fallback rows use different firstLevel values, 1 and 2, so a fixed default index could not
  // satisfy both. In the other two rows firstLevel is 0 while the expected index is 2 or 1, which
  // shows that the active level overrides it.
  const Case cases[] = {
      {"only level 2 active", {false, false, true}, false, 0, 2, false},
      {"levels 1 and 2 active: the first wins", {false, true, true}, false, 0, 1, false},
      {"no level active", {false, false, false}, false, 1, 1, true},
      {"the active level is not registered", {false, false, false}, true, 2, 2, true},
  };
  for (const Case& c : cases) {
    Rig r;
    GameObject* stray = nullptr;
    // Created before Build, so the stray exists ahead of the listed levels and a search in
    // creation order meets it first.
    if (c.strayLevel) {
      stray = r.scene.CreateObject("Stray Level");
      stray->AddComponent<InSceneLevel>();
    }
    r.Build(3, nullptr, [&](test::LevelRig& r) {
      r.manager->DEBUG_autoInitLevel = true;
      r.manager->firstLevel = c.firstLevel;
      for (int i = 0; i < 3; ++i) r.levelObjs[static_cast<size_t>(i)]->SetActive(c.activeAtStart[static_cast<size_t>(i)]);
    });
    r.Frame();
    EXPECT_EQ(r.manager->GetCurrentLevelIndex(), c.expectedIndex) << c.what;
    // The choice is written back to the field: in the first row firstLevel goes from 0 to 2.
    EXPECT_EQ(r.manager->firstLevel, c.expectedIndex) << c.what;
    // Compares in both directions, so the error must also be absent in the rows where a listed
    // level is active.
    EXPECT_EQ(r.logs.Contains(LogLevel::Error, "当前关卡没有注册！"), c.expectError) << c.what;
    if (stray) {
      EXPECT_TRUE(stray->activeSelf()) << "the chosen level stays active although it is not in the list";
    }
    std::vector<bool> expected(3, false);
    expected[static_cast<size_t>(c.expectedIndex)] = true;
    EXPECT_EQ(r.Active(), expected) << c.what;
  }
}

TEST(InSceneLevelManager, StartLevelOutOfRangeChangesNothing) {
  Rig r;
  r.Build(3, nullptr, [](test::LevelRig& r) { r.manager->firstLevel = 1; });
  r.Frame();
  // Drops the event from the start of play, so the emptiness check after the loop covers the
  // refused calls alone.
  r.events.Take();
  // With three levels the valid indices are 0 to 2, so -1 and 3 are the nearest bad values on
  // either side. Each call also asks for a cut-scene, which must not begin when the index is
  // refused.
  for (int bad : {-1, 3, 1000}) {
    r.manager->StartLevel(bad, true);
    EXPECT_EQ(r.manager->GetCurrentLevelIndex(), 1) << bad;
    EXPECT_EQ(r.Active(), (std::vector<bool>{false, true, false})) << bad;
    EXPECT_FALSE(r.manager->isCuttingScene) << bad;
  }
  EXPECT_TRUE(r.events.Take().empty());
  EXPECT_FALSE(r.logs.Contains("useCuttingScene"));

  // Index 0 is valid, so the refusal that follows can come only from the scene not playing.
  r.scene.SetPlaying(false);
  r.manager->StartLevel(0, false);
  EXPECT_TRUE(r.logs.Contains(LogLevel::Warning, "Trying StartLevel in Editor"));
  EXPECT_EQ(r.manager->GetCurrentLevelIndex(), 1);
  r.scene.SetPlaying(true);
}

TEST(InSceneLevelManager, TryRespawnHasACoolDownAndCountsRestarts) {
  Rig r;
  r.Build(3);
  r.Frame();
  r.events.Take();
  // Moves the character well away from the start point, so that its return shows the restart
  // really placed it.
  r.core->transform().SetPosition({50, 50, 0});
  r.manager->TryRespawn();
  EXPECT_EQ(r.events.Take(), Names{"OnLevelStart"});
  ExpectNear(r.CorePos(), r.StartOf(0), "back at the start");
  EXPECT_EQ(r.manager->RespawnCounter, 1);
  // Read before another frame runs, so the counter still holds its full 2 seconds.
  EXPECT_FLOAT_EQ(r.manager->respawnCoolDownCounter(), 2);

  r.Frames(60);  // one second: still cooling down
  r.manager->TryRespawn();
  EXPECT_TRUE(r.events.Take().empty()) << "a second restart within 2 s is ignored";
  EXPECT_EQ(r.manager->RespawnCounter, 1);

  // Together with the 60 frames before, this makes 121 frames, about 2.02 s. The extra frame
  // absorbs float rounding in the countdown. It also shows that the ignored restart did not renew
  // the cool-down, as 61 frames would then leave about one second.
  r.Frames(61);
  r.manager->TryRespawn();
  EXPECT_EQ(r.events.Take(), Names{"OnLevelStart"});
  EXPECT_EQ(r.manager->RespawnCounter, 2);

  // Called right after an accepted TryRespawn, so the cool-down is running and would block this
  // restart if Respawn looked at it.
  r.manager->Respawn();  // deaths and squishes: no check, no count
  EXPECT_EQ(r.events.Take(), Names{"OnLevelStart"});
  EXPECT_EQ(r.manager->RespawnCounter, 2);

  r.manager->StartLevel(1, false);
  EXPECT_EQ(r.manager->RespawnCounter, 0) << "another level starts from zero";
}

TEST(InSceneLevelManager, TryRespawnIsRefusedInACutSceneAndInTheFinalLevel) {
  Rig r;
  r.Build(3);
  r.Frame();
  r.manager->JumpToNextLevel(true, true);
  ASSERT_TRUE(r.manager->isCuttingScene);
  r.events.Take();
  r.manager->TryRespawn();
  EXPECT_TRUE(r.events.Take().empty());
  EXPECT_FLOAT_EQ(r.manager->respawnCoolDownCounter(), 0) << "a refused restart does not start the cool-down";
  // Ends the cut-scene before the second half, so that the final level is the one remaining reason
  // for a refusal.
  r.manager->EndCutScene();
  r.manager->StartLevel(2, false);
  ASSERT_TRUE(r.manager->IsFinalLevel());
  r.events.Take();
  r.manager->TryRespawn();
  EXPECT_TRUE(r.events.Take().empty());
  EXPECT_EQ(r.manager->GetCurrentLevelIndex(), 2);
}

TEST(InSceneLevelManager, CutSceneStartRaisesLevelStartFirstAndTurnsTheCharacterOff) {
  Rig r;
  r.Build(3);
  r.Frame();
  r.events.Take();
  r.manager->JumpToNextLevel(true, true);
  // The list comparison fixes the order as well as the set: the old level finishes, the new one
  // starts, and then the cut-scene begins. Listeners to OnCutSceneStart can therefore rely on the
  // new level having started.
  EXPECT_EQ(r.events.Take(), (Names{"OnLevelFinished", "OnLevelStart", "OnCutSceneStart"}));
  EXPECT_TRUE(r.logs.Contains(LogLevel::Warning, "useCuttingScene"));
  EXPECT_FALSE(r.input->enabled());
  EXPECT_FALSE(r.controller->enabled());
  r.manager->EndCutScene();
  // Ending the cut-scene raises no second OnLevelStart, because the level was already started when
  // the cut-scene began.
  EXPECT_EQ(r.events.Take(), Names{"OnCutSceneEnd"});
  EXPECT_TRUE(r.logs.Contains(LogLevel::Warning, "EndCutScene"));
  EXPECT_TRUE(r.input->enabled());
  EXPECT_TRUE(r.controller->enabled());
  EXPECT_FALSE(r.manager->isCuttingScene);
}

TEST(InSceneLevelManager, LeavingPastEitherEndOnlyRaisesLevelFinished) {
  Rig r;
  r.Build(3);
  r.Frame();
  r.events.Take();
  // From level 0 the target would be -1. The finish event is raised before the range matters, so a
  // listener cannot take OnLevelFinished as proof that another level follows.
  r.manager->JumpToPrevLevel(true);
  EXPECT_EQ(r.events.Take(), Names{"OnLevelFinished"});
  EXPECT_EQ(r.manager->GetCurrentLevelIndex(), 0);
  EXPECT_FALSE(r.manager->isCuttingScene);

  r.manager->StartLevel(2, false);
  r.events.Take();
  // Both flags are on and the target would be 3, one past the last index, so this covers the
  // cut-scene and the unlocking as well as the index.
  r.manager->JumpToNextLevel(true, true);
  EXPECT_EQ(r.events.Take(), Names{"OnLevelFinished"});
  EXPECT_EQ(r.manager->GetCurrentLevelIndex(), 2);
  EXPECT_EQ(r.prefs().GetInt("MAX_LEVEL_INDEX_UNLOCKED"), 0) << "nothing unlocked past the end";
  EXPECT_FALSE(r.manager->isCuttingScene);
}

// Four levels are needed: the walk unlocks up to 2 and still leaves level 3 locked for the last
// refusal.
TEST(InSceneLevelManager, TheUnlockedIndexOnlyEverRises) {
  Rig r;
  r.Build(4);
  r.Frame();
  EXPECT_EQ(r.manager->GetUnlockedLevelIndex(), 0);
  EXPECT_FALSE(r.manager->IsNextLevelUnlocked());
  r.manager->JumpToNextLevelIfUnlocked(false);
  EXPECT_EQ(r.manager->GetCurrentLevelIndex(), 0) << "level 1 is still locked";

  r.manager->JumpToNextLevel(false, false);
  EXPECT_EQ(r.manager->GetCurrentLevelIndex(), 1);
  EXPECT_EQ(r.manager->GetUnlockedLevelIndex(), 0) << "no unlocking without canUnlockLevel";
  // Moves from 1 to 2 with unlocking allowed, so the stored index goes from 0 straight to 2, the
  // level entered, and not up by one.
  r.manager->JumpToNextLevel(false, true);
  EXPECT_EQ(r.manager->GetUnlockedLevelIndex(), 2);
  r.manager->JumpToPrevLevel(false);
  r.manager->JumpToPrevLevel(false);
  EXPECT_EQ(r.manager->GetCurrentLevelIndex(), 0);
  EXPECT_EQ(r.manager->GetUnlockedLevelIndex(), 2) << "going back never lowers it";
  EXPECT_TRUE(r.manager->IsNextLevelUnlocked());
  // Storing the entered index without comparing it would lower the value from 2 to 1 here.
  r.manager->JumpToNextLevel(false, true);  // entering 1 while 2 is unlocked
  EXPECT_EQ(r.manager->GetUnlockedLevelIndex(), 2);
  r.manager->JumpToNextLevelIfUnlocked(false);
  EXPECT_EQ(r.manager->GetCurrentLevelIndex(), 2);
  r.manager->JumpToNextLevelIfUnlocked(false);
  EXPECT_EQ(r.manager->GetCurrentLevelIndex(), 2) << "level 3 is locked";
}

TEST(InSceneLevelManager, DataVersionWipesOlderStores) {
  struct Case {
    const char* what;
    bool hasVersion;
    int version;
    bool kept;
  };
  // The versions are relative to INNER_VERSION, so the rows stay valid when that constant is
  // raised. The number in the "absent" row is not used, as no version is stored there.
  const Case cases[] = {
      {"absent", false, 0, false},
      {"older", true, InSceneLevelManager::INNER_VERSION - 1, false},
      {"equal", true, InSceneLevelManager::INNER_VERSION, true},
      {"newer", true, InSceneLevelManager::INNER_VERSION + 1, true},
  };
  for (const Case& c : cases) {
    Rig r;
    // The store is filled before Build, because the version check runs as play starts and must
    // find the old data in place.
    r.prefs().SetInt("MAX_LEVEL_INDEX_UNLOCKED", 2);
    r.prefs().SetString("LEVEL_0_FLOWER_STATUS", "101");
    if (c.hasVersion) r.prefs().SetInt("INNER_VERSION", c.version);
    r.Build(3);
    r.Frame();
    EXPECT_EQ(r.prefs().HasKey("MAX_LEVEL_INDEX_UNLOCKED"), c.kept) << c.what;
    EXPECT_EQ(r.prefs().HasKey("LEVEL_0_FLOWER_STATUS"), c.kept) << c.what;
    // Holds for the "newer" row too: the data is kept, but the stored version goes back down to
    // the current one.
    EXPECT_EQ(r.prefs().GetInt("INNER_VERSION"), InSceneLevelManager::INNER_VERSION) << c.what;
    // The first level starts after the wipe: its move hint flag is written afresh.
    EXPECT_EQ(r.prefs().GetInt("Hint Move"), 1) << c.what;
  }
}

TEST(InSceneLevelManager, ScoresComeFromTheStore) {
  Rig r;
  r.Build(7);
  r.Frame();
  // For seven levels, 18 equals three points for each of the six levels before the last.
  EXPECT_EQ(r.manager->GetFullScore(), 18);
  r.prefs().SetInt("LEVEL_0_SCORE", 3);
  r.prefs().SetInt("LEVEL_4_SCORE", 2);
  // Indices run from 0 to 6 here, so this entry must be left out of the sum: 3 + 2 gives 5,
  // whereas counting it would give 8.
  r.prefs().SetInt("LEVEL_7_SCORE", 3);  // not a level of this scene
  r.logs.Clear();
  EXPECT_EQ(r.manager->GetCurrentScore(), 5);
  EXPECT_TRUE(r.logs.Contains(LogLevel::Error, "GetCurrentScore 5"));

  r.manager->StartLevel(4, false);
  r.manager->SaveCurrentLevelPrefs();  // no flowers here: score 0, never below the stored 2
  EXPECT_EQ(r.prefs().GetInt("LEVEL_4_SCORE", -1), 2);
  r.manager->StartLevel(5, false);
  r.manager->SaveCurrentLevelPrefs();  // nothing stored yet: score 0, empty status
  // The default of -1 tells a stored score of 0 apart from a key that was never written.
  EXPECT_EQ(r.prefs().GetInt("LEVEL_5_SCORE", -1), 0);
  EXPECT_TRUE(r.prefs().HasKey("LEVEL_5_FLOWER_STATUS"));
  EXPECT_EQ(r.prefs().GetString("LEVEL_5_FLOWER_STATUS", "x"), "");
}

TEST(InSceneLevelManager, TheFinalLevelDimsTheLightsAndGoingBackRestoresThem) {
  Rig r;
  r.Build(3);
  r.Frame();
  r.manager->StartLevel(2, false);
  EXPECT_TRUE(r.logs.Contains(LogLevel::Info, "In FinalLevel"));
  const auto& b = Rig::kBase;
  // The first light is dimmed to 0.3 of its range and 0.7 of its intensity, while the other two go
  // fully dark. The factors apply to the base values, so a range of 10 becomes 3.
  EXPECT_FLOAT_EQ(r.lights[0]->Range(), b[0].range * 0.3f);
  EXPECT_FLOAT_EQ(r.lights[0]->Intensity(), b[0].intensity * 0.7f);
  for (int k = 1; k < 3; ++k) {
    EXPECT_FLOAT_EQ(r.lights[k]->Range(), 0) << k;
    EXPECT_FLOAT_EQ(r.lights[k]->Intensity(), 0) << k;
  }
  r.Frames(10);  // the per-frame lighting keeps them dimmed without a timeline
  EXPECT_FLOAT_EQ(r.lights[0]->Range(), b[0].range * 0.3f);
  // Compares with the base values again, which would fail if dimming had overwritten the values it
  // scales from.
  r.manager->JumpToPrevLevel(false);
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(r.lights[k]->Range(), b[k].range) << k;
    EXPECT_FLOAT_EQ(r.lights[k]->Intensity(), b[k].intensity) << k;
  }
  EXPECT_EQ(r.lights[2]->GetColor(), r.levels[1]->MainLightColor) << "no half-light override";
}

TEST(InSceneLevelManager, TheEndingBringsTheLightsBackOverThirtySeconds) {
  Rig r;
  AudioLowPassFilter* muffle = nullptr;
  TimelinePlayer* player = nullptr;
  r.Build(2, nullptr, [&](test::LevelRig& r) {
    GameObject* t = r.scene.CreateObject("Timeline");
    auto* intro = t->AddComponent<TimelineAsset>();
    // One second is short enough for the entry asset to run out within the 120 frames below, while
    // the ending's 40 s outlast the 30 s light fade.
    intro->duration = 1;
    auto* ending = r.scene.CreateObject("Ending")->AddComponent<TimelineAsset>();
    ending->duration = 40;
    player = t->AddComponent<TimelinePlayer>();
    player->SetAsset(intro);
    r.manager->playable.Reset(player);
    r.manager->playableAsset_2.Reset(ending);
    muffle = r.scene.CreateObject("Music")->AddComponent<AudioLowPassFilter>();
    muffle->SetEnabled(false);
    r.manager->audioLowPassFilter.Reset(muffle);
    r.levels[1]->needOverrideHalfLightColor = true;
    r.levels[1]->HalfLightColor = Color(1, 0, 0, 1);
  });
  r.Frame();
  r.manager->JumpToNextLevel(false, true);
  EXPECT_TRUE(muffle->enabled());
  EXPECT_EQ(r.lights[2]->GetColor(), Color(1, 0, 0, 1));
  EXPECT_TRUE(player->isPlaying());
  r.Frames(120);  // the entry asset ran out: time reads 0, the lights stay dimmed
  EXPECT_DOUBLE_EQ(player->time(), 0);
  // The player has stopped by now, but it was the entry asset that ran out, so a stopped player
  // alone must not count as the end of the game.
  EXPECT_FALSE(r.manager->FinalFinished());
  EXPECT_FLOAT_EQ(r.lights[0]->Range(), 3);

  r.manager->PlayEnd();
  EXPECT_EQ(player->asset(), r.manager->playableAsset_2.get());
  r.Frames(15 * 60, 1.0f / 60.0f);
  // Takes the fade from the player's own time, not from the frame count: 15 s of 30 gives about
  // 0.5, so the first light's range is near 10 * 0.65 = 6.5. One frame of lag shifts that by about
  // 0.004, inside the tolerance of 0.01.
  const float t = static_cast<float>(player->time() / 30.0);
  EXPECT_NEAR(t, 0.5f, 0.02f);
  // The lights follow the timeline's time (read before the player advances this frame).
  EXPECT_NEAR(r.lights[0]->Range(), 10 * mathf::Lerp(0.3f, 1, t), 0.01f);
  EXPECT_NEAR(r.lights[1]->Intensity(), 0.5f * mathf::Lerp(0, 1, t), 0.01f);
  EXPECT_TRUE(muffle->enabled());
  // Now about 31 s in: past the fade but before the end of the 40 s asset. The fade must stop at
  // 1, since running on to 31/30 would give a range of about 10.23.
  r.Frames(16 * 60);
  EXPECT_FALSE(muffle->enabled()) << "the muffling ends after 30 s";
  EXPECT_FLOAT_EQ(r.lights[0]->Range(), 10);
  EXPECT_FALSE(r.manager->FinalFinished());
  // Brings the total to about 41 s, just beyond the ending's duration.
  r.Frames(10 * 60);
  EXPECT_TRUE(r.manager->FinalFinished()) << "the ending ran out";
}

TEST(InSceneLevelManager, TheMoveAndSplitHintsFollowTheLevel) {
  Rig r;
  UIManager* ui = nullptr;
  r.Build(3, nullptr, [&](test::LevelRig& r) {
    GameObject* canvas = r.scene.CreateObject("Canvas");
    ui = r.scene.CreateObject("UI")->AddComponent<UIManager>();
    ui->Canvas.Reset(&canvas->transform());
    // The windows are found by object name, so these strings must match the ones given to
    // IsWindowOpen. They start inactive, so a window found open was opened by the level flow.
    for (const char* name : {"LightHint Move", "LightingHint Split"}) {
      GameObject* t = r.scene.CreateObject(name);
      t->SetActive(false);
      ui->UIZendelsArray.emplace_back(t);
    }
    r.levels[1]->canSplit = true;
  });
  r.Frame();
  EXPECT_TRUE(ui->IsWindowOpen("LightHint Move")) << "level 0 shows the move hint the first time";
  EXPECT_EQ(r.prefs().GetInt("Hint Move"), 1);
  r.manager->StartLevel(1, false);  // a level with the split: its hint shows, the move hint goes
  EXPECT_TRUE(ui->IsWindowOpen("LightingHint Split"));
  EXPECT_FALSE(ui->IsWindowOpen("LightHint Move"));
  r.manager->StartLevel(2, false);
  EXPECT_FALSE(ui->IsWindowOpen("LightingHint Split")) << "leaving the split level removes its hint";
  r.manager->StartLevel(0, false);
  EXPECT_FALSE(ui->IsWindowOpen("LightHint Move")) << "shown once only while \"Hint Move\" is 0";
  // Clearing the flag makes the next start of level 0 show the hint again, which ties the refusal
  // above to the stored flag and not to something the manager remembers.
  r.prefs().SetInt("Hint Move", 0);
  r.manager->StartLevel(0, false);
  EXPECT_TRUE(ui->IsWindowOpen("LightHint Move"));
  // The hint is still open from the start before, so this checks that a restart does not try to
  // open it a second time.
  r.manager->StartLevel(0, false);
  EXPECT_FALSE(r.logs.Contains(LogLevel::Warning, "Window LightHint Moveis already existed."));
}

TEST(InSceneLevelManager, CorrectCameraKeepsTheCameraDepth) {
  Rig r;
  GameObject* cam = nullptr;
  r.Build(2, nullptr, [&](test::LevelRig& r) {
    cam = r.scene.CreateObject("Camera");
    // The x and y differ from the character's start, so the checks fail unless the camera was
    // really moved. The depth must survive exactly, as a camera placed at the character's own z
    // would lose its distance from the scene.
    cam->transform().SetPosition({3, 4, -10});
    r.manager->m_Camera.Reset(&cam->transform());
  });
  r.Frame();
  Vec3 c = cam->transform().position();
  EXPECT_NEAR(c.x, r.CorePos().x, 1e-4f);
  EXPECT_NEAR(c.y, r.CorePos().y, 1e-4f);
  EXPECT_FLOAT_EQ(c.z, -10);
}

}  // namespace
}  // namespace bw
