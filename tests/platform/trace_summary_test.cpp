// The play summary printed by scripts/play reads the trace; a level that finishes in the
// step that switches levels must be judged by the flowers it had, not the next level's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include <unistd.h>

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

// A reader that stops early (`| head -1`) closes the pipe before the summary is written:
// the script must stop without a traceback. The pipe's read end is closed before the
// script starts, so every write it makes fails.
TEST(TraceSummary, StopsQuietlyWhenItsReaderHasGoneAndNamesAMissingTrace) {
  auto dir = std::filesystem::temp_directory_path() / ("bw-summary-pipe-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto trace = dir / "trace.jsonl";
  std::ofstream(trace) << R"({"step":1,"time":0.02,"level":0,"flowers":["Sleep"],"events":["OnLevelStart"]})" "\n";
  auto errFile = dir / "err.txt";
  const std::string script = "python3 " + std::string(BW_SOURCE_DIR) + "/scripts/trace-summary ";
  auto stderrOf = [&](const std::string& cmd) {
    std::filesystem::remove(errFile);
    int status = std::system(cmd.c_str());
    std::ifstream in(errFile);
    std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::make_pair(status, err);
  };

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  auto [status, err] = stderrOf(script + trace.string() + " >&" + std::to_string(fds[1]) + " 2>" + errFile.string());
  ::close(fds[1]);
  EXPECT_EQ(err, "") << "status " << status;

  auto [missingStatus, missingErr] = stderrOf(script + (dir / "none.jsonl").string() + " >/dev/null 2>" + errFile.string());
  EXPECT_NE(missingStatus, 0);
  EXPECT_NE(missingErr.find("none.jsonl: No such file"), std::string::npos) << missingErr;
  EXPECT_EQ(missingErr.find("Traceback"), std::string::npos) << missingErr;
  std::filesystem::remove_all(dir);
}

}  // namespace
