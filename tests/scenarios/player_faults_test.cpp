// Faults a player met in the shipped game: the chosen volumes forgotten between runs, and a
// terminal full of the game's own chatter in a normal run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/runner.h"
#include "game_flow/game_manager.h"
#include "game_flow/in_scene_level_manager.h"
#include "platform/io/audio.h"
#include "platform/physics/physics3d.h"
#include "platform/render/camera.h"
#include "platform/render/vcam.h"
#include "platform/io/prefs.h"
#include "support/captured_stderr.h"
#include "support/headless_run.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("bw-player-faults-" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

RunOptions WithStore(const fs::path& prefs) {
  RunOptions o = test::HeadlessRun();
  o.memoryPrefs = false;
  o.prefsPath = prefs.string();
  return o;
}

TEST(PlayerFaults, TheChosenVolumesAreKeptBetweenRuns) {
  TempDir dir;
  const fs::path store = dir.path / "prefs.json";
  {
    Session s;
    std::string err;
    ASSERT_TRUE(s.Open(WithStore(store), err)) << err;
    s.Frames(3);
    InSceneLevelManager* lm = InSceneLevelManager::Get();
    ASSERT_NE(lm, nullptr);
    lm->SetBGMVolume(0.25f);
    lm->SetSFXVolume(0.75f);
    s.Frames(2);
    EXPECT_EQ(s.Finish(), 0);
  }
  Session s;
  std::string err;
  ASSERT_TRUE(s.Open(WithStore(store), err)) << err;
  s.Frames(3);
  InSceneLevelManager* lm = InSceneLevelManager::Get();
  ASSERT_NE(lm, nullptr);
  EXPECT_FLOAT_EQ(lm->BGMValue, 0.25f);
  EXPECT_FLOAT_EQ(lm->SFXValue, 0.75f);
  float bgm = 0, sfx = 0;
  ASSERT_TRUE(Audio::Of(s.scene()).GetFloat("BGMVolume", bgm));
  ASSERT_TRUE(Audio::Of(s.scene()).GetFloat("SFXVolume", sfx));
  EXPECT_NEAR(bgm, -20.0f, 1e-3f);
  EXPECT_NEAR(sfx, 10.0f * std::log2(0.75f), 1e-3f);
}

// A keyboard or gamepad player never clicks the on-screen menu button, so Escape must pause
// from the start.
TEST(PlayerFaults, EscapePausesWithoutTheMenuButtonAndResumes) {
  RunOptions o = test::HeadlessRun();
  o.inputText = R"([{"frame": 10, "key": "Escape", "down": true}, {"frame": 11, "key": "Escape", "down": false},
                    {"frame": 30, "key": "Escape", "down": true}, {"frame": 31, "key": "Escape", "down": false}])";
  Session s;
  std::string err;
  ASSERT_TRUE(s.Open(o, err)) << err;
  s.Frames(20);
  ASSERT_NE(GameManager::instance, nullptr);
  EXPECT_TRUE(GameManager::instance->IsGamePausing());
  EXPECT_EQ(s.scene().time().timeScale, 0.0f);
  s.Frames(20);
  EXPECT_FALSE(GameManager::instance->IsGamePausing());
  EXPECT_EQ(s.scene().time().timeScale, 1.0f);
}

// A restart gives the level back as it began: the crate the player shoved stands where the
// level put it, at rest.
TEST(PlayerFaults, ARestartPutsTheCrateBack) {
  Session s;
  std::string err;
  ASSERT_TRUE(s.Open(test::HeadlessRun(), err)) << err;
  s.Frames(5);
  GameObject* crate = s.scene().Find("Crate");
  ASSERT_NE(crate, nullptr);
  const Vec3 start = crate->transform().position();
  crate->transform().SetPosition(start + Vec3(3, 1, 0));
  auto* body = crate->GetComponent<Rigidbody3D>();
  ASSERT_NE(body, nullptr);
  body->SetVelocity({4, 0, 0});
  s.Frames(10);
  ASSERT_GT(crate->transform().position().x, start.x + 2) << "the crate was shoved away";
  InSceneLevelManager::Get()->StartLevel(InSceneLevelManager::Get()->GetCurrentLevelIndex(), false);
  EXPECT_NEAR(crate->transform().position().x, start.x, 1e-4f);
  EXPECT_NEAR(crate->transform().position().y, start.y, 0.05f) << "where the level placed it, before it settled";
  EXPECT_NEAR(body->velocity().Magnitude(), 0.0f, 1e-4f);
  s.Frames(30);
  EXPECT_NEAR(crate->transform().position().x, start.x, 0.05f) << "it stays at rest after the restart";
}

// Held against the level's left wall the character stands still, so it must not run on
// the spot; walking away it runs again.
TEST(PlayerFaults, NoRunningOnTheSpotAgainstAWall) {
  RunOptions o = test::HeadlessRun();
  o.inputText = R"([{"frame": 0, "axis": "Horizontal", "value": -1}, {"frame": 150, "axis": "Horizontal", "value": 1}])";
  Session s;
  std::string err;
  ASSERT_TRUE(s.Open(o, err)) << err;
  s.Frames(165);
  std::vector<nlohmann::json> lines = test::TraceLines(s);
  ASSERT_GT(lines.size(), 130u);
  EXPECT_EQ(lines[8]["sprite"], "Run") << "walking left from the start";
  const nlohmann::json& atWall = lines[115];
  EXPECT_NEAR(atWall["vel"][0].get<double>(), 0.0, 1e-3) << "stopped by the wall";
  EXPECT_TRUE(atWall["grounded"].get<bool>());
  EXPECT_EQ(atWall["sprite"], "Idle");
  EXPECT_EQ(lines.back()["sprite"], "Run") << "walking away from the wall";
}

// The follow camera keeps its view inside the level: at the first level's start, by its
// left wall, the screen shows no void beyond the wall.
TEST(PlayerFaults, TheCameraShowsNoVoidPastTheLevel) {
  Session s;
  std::string err;
  ASSERT_TRUE(s.Open(test::HeadlessRun(), err)) << err;
  s.Frames(60);
  GameObject* follow = s.scene().Find("Follow Camera");
  ASSERT_NE(follow, nullptr);
  auto* vcam = follow->GetComponent<VirtualCamera>();
  ASSERT_NE(vcam, nullptr);
  ASSERT_TRUE(vcam->useViewBounds);
  GameObject* main = s.scene().Find("Main Camera");
  ASSERT_NE(main, nullptr);
  Camera* cam = main->GetComponent<Camera>();
  ASSERT_NE(cam, nullptr);
  const float halfW = cam->orthographicSize * cam->aspect();
  const float left = main->transform().position().x - halfW;
  EXPECT_GE(left, vcam->viewBoundsMin.x - 1e-3f);
  GameObject* core = s.scene().Find("Core");
  ASSERT_NE(core, nullptr);
  EXPECT_LT(core->transform().position().x - vcam->viewBoundsMin.x, halfW) << "the start is near the left wall";
}

TEST(PlayerFaults, ANormalRunOfTheDemoPrintsNothingOnTheTerminal) {
  RunOptions o = test::HeadlessRun();
  o.logLevel = RunOptions().logLevel;  // the player's default, not the tests' quiet one
  o.inputPath = std::string(BW_SOURCE_DIR) + "/assets/input/demo.json";
  CapturingLogSink logs;
  std::string printed = test::CapturedStderr([&] {
    Session s;
    std::string err;
    ASSERT_TRUE(s.Open(o, err)) << err;
    s.Frames(s.plannedFrames() > 0 ? s.plannedFrames() : 3000);
  });
  EXPECT_EQ(printed, "");
  // The game's own account of its flow is still there for traces and tests.
  bool scoreLogged = false, cutSceneLogged = false;
  for (const LogLine& l : logs.lines()) {
    if (l.text.rfind("GetCurrentScore ", 0) == 0) scoreLogged = l.level == LogLevel::Error && l.chatter;
    if (l.text == "EndCutScene") cutSceneLogged = l.level == LogLevel::Warning && l.chatter;
  }
  EXPECT_TRUE(scoreLogged);
  EXPECT_TRUE(cutSceneLogged);
}

TEST(PlayerFaults, VerboseShowsTheChatterAndRealFaultsAlwaysShow) {
  std::string quiet = test::CapturedStderr([] {
    log::SetConsoleLevel(LogLevel::Warning);
    log::SetConsoleVerbose(false);
    log::Chatter(LogLevel::Error, "GetCurrentScore 4");
    log::Error("Path is empty!");
  });
  std::string verbose = test::CapturedStderr([] {
    log::SetConsoleLevel(LogLevel::Info);
    log::SetConsoleVerbose(true);
    log::Chatter(LogLevel::Error, "GetCurrentScore 4");
    log::Info("renderer = Circle");
  });
  log::SetConsoleVerbose(false);
  log::SetConsoleLevel(LogLevel::Error);
  EXPECT_EQ(quiet, "[error] Path is empty!\n");
  EXPECT_EQ(verbose, "[error] GetCurrentScore 4\n[info] renderer = Circle\n");
}

}  // namespace
}  // namespace bw
