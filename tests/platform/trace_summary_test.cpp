// The play summary printed by scripts/play reads the trace; a level that finishes in the
// step that switches levels must be judged by the flowers it had, not the next level's.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string RunSummary(const std::string& traceText) {
  auto dir = std::filesystem::temp_directory_path() / ("bw-summary-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto trace = dir / "trace.jsonl";
  std::ofstream(trace) << traceText;
  std::string cmd = "python3 " + std::string(BW_SOURCE_DIR) + "/scripts/trace-summary " + trace.string();
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  std::filesystem::remove_all(dir);
  return out;
}

TEST(TraceSummary, JudgesAFinishedLevelByItsOwnFlowersAndCountsEachLevelOnce) {
  // Level 0 ends with two good flowers; the switch step already shows level 1's sleeping
  // ones. Level 1 (the last) then finishes twice, as the final goal does, and is never left.
  const std::string trace =
      R"({"step":1,"time":0.02,"level":0,"flowers":["Sleep","Sleep","Sleep"],"events":["OnLevelStart"]})" "\n"
      R"({"step":2,"time":0.04,"level":0,"flowers":["Active","Falling","Sleep"],"events":[]})" "\n"
      R"({"step":3,"time":0.06,"level":1,"flowers":["Sleep","Sleep","Sleep"],"events":["OnLevelFinished","OnCutSceneStart","OnLevelStart"]})" "\n"
      R"({"step":4,"time":0.08,"level":1,"flowers":["Active","Active","Sleep"],"events":["OnLevelFinished"]})" "\n"
      R"({"step":5,"time":0.10,"level":1,"flowers":["Active","Active","Active"],"events":["OnLevelFinished"]})" "\n";
  std::string out = RunSummary(trace);
  EXPECT_NE(out.find("Levels entered: 0, 1"), std::string::npos) << out;
  EXPECT_NE(out.find("level 0 finished with 2 of its flowers in bloom"), std::string::npos) << out;
  EXPECT_NE(out.find("level 1 finished with 3 of its flowers in bloom"), std::string::npos) << out;
  EXPECT_EQ(out.find("level 1 finished with 2"), std::string::npos) << out;
  EXPECT_NE(out.find("Score: 2 "), std::string::npos) << out;
}

}  // namespace
