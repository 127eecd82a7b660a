// The data version check at the start of play, on a real store file: a real older
// version wipes the store, a version that cannot be read as a number never does, and one
// damaged key does not cost the rest of the progress.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/runner.h"
#include "game_flow/in_scene_level_manager.h"
#include "platform/base/log.h"
#include "platform/io/prefs.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

TEST(StoredVersion, OnlyAVersionReadAsANumberDecidesTheWipe) {
  const std::string current = std::to_string(InSceneLevelManager::INNER_VERSION);
  const std::string older = std::to_string(InSceneLevelManager::INNER_VERSION - 1);
  struct Case {
    std::string version;  // the JSON text of the stored INNER_VERSION ("" = absent)
    bool kept;
  };
  const Case cases[] = {
      {"", false},                      // a fresh install
      {older, false},                   // a real old version
      {current, true},
      {"\"" + older + "\"", false},     // a number written as a string is still that number
      {"\"" + current + "\"", true},
      {"\"banana\"", true},             // cannot be read: keep everything
      {current + ".0", true},           // a float: the key is set aside, the progress kept
      {"null", true},
      {"99999999999", true},            // out of range
  };
  fs::path dir = fs::temp_directory_path() / ("bw_stored_version_" + std::to_string(::getpid()));
  for (const Case& c : cases) {
    SCOPED_TRACE("INNER_VERSION " + (c.version.empty() ? std::string("absent") : c.version));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "prefs.json").string();
    std::ofstream(path) << "{" << (c.version.empty() ? "" : "\"INNER_VERSION\": " + c.version + ", ")
                        << "\"MAX_LEVEL_INDEX_UNLOCKED\": 2, \"LEVEL_0_FLOWER_STATUS\": \"101\", \"RetryHint\": true}";
    RunOptions o;
    o.scenePath = std::string(BW_SOURCE_DIR) + "/assets/scenes/test/light_levels.json";
    o.headless = true;
    o.prefsPath = path;
    o.frames = 3;
    o.logLevel = LogLevel::Error;
    CapturingLogSink logs;
    RunResult r = bw::Run(o);
    EXPECT_EQ(r.exitCode, 0) << r.error;
    Prefs after(path);
    EXPECT_EQ(after.loadProblem(), Prefs::LoadProblem::None);
    EXPECT_EQ(after.GetInt("INNER_VERSION"), InSceneLevelManager::INNER_VERSION);
    EXPECT_EQ(after.HasKey("MAX_LEVEL_INDEX_UNLOCKED"), c.kept);
    EXPECT_EQ(after.GetString("LEVEL_0_FLOWER_STATUS", "gone"), c.kept ? "101" : "gone");
    // The boolean "RetryHint" was left out at load; its original sits in the copy.
    EXPECT_FALSE(after.HasKey("RetryHint"));
    bool copied = false;
    for (auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind("prefs.json.corrupt-", 0) == 0) {
        std::stringstream ss;
        ss << std::ifstream(e.path()).rdbuf();
        copied = ss.str().find("\"RetryHint\": true") != std::string::npos;
      }
    EXPECT_TRUE(copied);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace bw
