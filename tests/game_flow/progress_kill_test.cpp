// Progress must survive the game being killed at any moment: the store on disk is always
// the previous or the new one, never a broken one, and the game starts from it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>

#include "platform/base/log.h"
#include "platform/io/prefs.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

// The game's keys for round n: a level's flower status and its score always agree, and
// the unlocked index only grows, so a torn or mixed store shows.
std::string StatusFor(int n) {
  std::string s;
  for (int f = 0; f < 3; ++f) s += ((n >> f) & 1) ? '1' : '0';
  return s;
}
int ScoreOf(const std::string& status) { return static_cast<int>(std::count(status.begin(), status.end(), '1')); }

[[noreturn]] void RunWriter(const std::string& path, int reportFd) {
  Scene scene;
  Prefs::Install(scene, path);
  // Carries on from what the last run left, as the game does.
  for (int n = Prefs::Of(scene).GetInt("MAX_LEVEL_INDEX_UNLOCKED") + 1;; ++n) {
    Prefs& p = Prefs::Of(scene);
    p.SetInt("INNER_VERSION", 2024102801);
    for (int level = 0; level < 3; ++level) {
      std::string status = StatusFor(n + level);
      p.SetString("LEVEL_" + std::to_string(level) + "_FLOWER_STATUS", status);
      p.SetInt("LEVEL_" + std::to_string(level) + "_SCORE", ScoreOf(status));
    }
    p.SetInt("MAX_LEVEL_INDEX_UNLOCKED", n);
    p.SetInt("flower " + std::to_string(n % 50), 2);
    scene.RunFrame(1.0f / 60);  // the store reaches the disk at the end of the frame
    // Tell the parent which round is known to be on disk.
    if (write(reportFd, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) _exit(3);
  }
}

TEST(ProgressStore, SurvivesAKillAtAnyMomentAndTheGameStartsFromIt) {
  fs::path dir = fs::temp_directory_path() / ("bw_progress_kill_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "prefs.json").string();
  std::mt19937 rng(12345);
  int lastDurable = 0;

  for (int round = 0; round < 12; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      log::SetConsoleEnabled(false);
      RunWriter(path, fds[1]);
    }
    close(fds[1]);
    // Let it write for a random while, then kill it without warning.
    usleep(std::uniform_int_distribution<int>(2000, 40000)(rng));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own";
    int n = 0, reported = 0;
    while (read(fds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n)) reported = n;
    close(fds[0]);

    CapturingLogSink logs;
    Scene scene;
    Prefs& p = Prefs::Install(scene, path);
    for (auto& l : logs.lines()) ADD_FAILURE() << "round " << round << ": the store logged at start: " << l.text;
    EXPECT_EQ(p.loadProblem(), Prefs::LoadProblem::None) << "round " << round;
    for (auto& e : fs::directory_iterator(dir))
      EXPECT_EQ(e.path().filename().string().find("corrupt"), std::string::npos) << e.path();
    if (!fs::exists(path)) {
      // Killed before its first save ever completed: nothing was reported either.
      EXPECT_EQ(reported, 0);
      EXPECT_EQ(lastDurable, 0);
      continue;
    }
    int unlocked = p.GetInt("MAX_LEVEL_INDEX_UNLOCKED", -1);
    ASSERT_GE(unlocked, 1) << "round " << round;
    // What is on disk is the last save the writer saw finish, or the one after it (killed
    // between the rename and its report), never older and never a mix.
    int floor = std::max(reported, lastDurable);
    EXPECT_GE(unlocked, floor) << "round " << round;
    EXPECT_LE(unlocked, floor + 1) << "round " << round;
    EXPECT_EQ(p.GetInt("INNER_VERSION"), 2024102801);
    for (int level = 0; level < 3; ++level) {
      std::string st = p.GetString("LEVEL_" + std::to_string(level) + "_FLOWER_STATUS", "?");
      EXPECT_EQ(st, StatusFor(unlocked + level)) << "round " << round << " level " << level;
      EXPECT_EQ(p.GetInt("LEVEL_" + std::to_string(level) + "_SCORE", -1), ScoreOf(st));
    }
    lastDurable = std::max(lastDurable, unlocked);
  }
  EXPECT_GT(lastDurable, 0) << "no round ever reached the disk";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace bw
