// The preference store: values with defaults, the file, atomic writes that survive a
// crash mid-write, a corrupt file set aside, keys of the wrong type left out, paths that
// are not regular files or cannot be read left untouched, flushing at the end of a
// changed frame.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "platform/base/log.h"
#include "platform/io/prefs.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

// Runs the preference store against real files in a scratch folder that is made before each
// fixture test and removed after it. Most tests put something at the store's path, open a store on
// it, change and save it, then read the disk back or open a second store to see what survived.
// Opening takes the file in, setters change memory and mark the store dirty, and a save, the
// destructor or the end of a scene frame writes it out. Log lines are captured where a problem
// must be reported, and forked children are killed where a save must be cut short.
class PrefsFile : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side apart, and the test name keeps
    // tests within one process apart. A folder left by an earlier run with the same id is cleared
    // before use.
    dir = fs::temp_directory_path() / ("bw_prefs_" + std::to_string(::getpid()) + "_" +
                                       testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = (dir / "prefs.json").string();
  }
  void TearDown() override { fs::remove_all(dir); }
  // Reads the bytes unchanged, in binary mode. A file that cannot be opened gives an empty string,
  // so a comparison with non-empty content fails instead of throwing.
  static std::string Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The temporary stream is destroyed at the end of the statement, so the bytes are flushed and
  // the file closed before the next line opens it.
  static void Write(const std::string& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
  fs::path dir;
  std::string path;
};

TEST_F(PrefsFile, IntegersAndStringsWithDefaultsHasKeyAndDeleteAll) {
  {
    Prefs p(path);
    EXPECT_EQ(p.GetInt("INNER_VERSION"), 0);
    EXPECT_EQ(p.GetInt("INNER_VERSION", 7), 7);
    EXPECT_EQ(p.GetString("LEVEL_0_FLOWER_STATUS", "none"), "none");
    EXPECT_FALSE(p.HasKey("INNER_VERSION"));
    // Close to the top of a 32-bit int (2147483647), so a detour through a float would lose
    // digits.
    p.SetInt("INNER_VERSION", 2024102801);
    p.SetInt("LEVEL_2_SCORE", -3);
    p.SetString("LEVEL_0_FLOWER_STATUS", "101");
    p.SetString("名字", "花");  // keys and values are UTF-8
    EXPECT_TRUE(p.HasKey("INNER_VERSION"));
    EXPECT_TRUE(p.HasKey("LEVEL_0_FLOWER_STATUS"));
    EXPECT_EQ(p.GetInt("INNER_VERSION"), 2024102801);
    EXPECT_EQ(p.GetInt("LEVEL_2_SCORE", 5), -3);
    EXPECT_EQ(p.GetString("LEVEL_0_FLOWER_STATUS"), "101");
    // A key of the other type reads as absent.
    EXPECT_EQ(p.GetString("INNER_VERSION", "d"), "d");
    EXPECT_EQ(p.GetInt("LEVEL_0_FLOWER_STATUS", 9), 9);
    EXPECT_TRUE(p.dirty());
    ASSERT_TRUE(p.Save());
    EXPECT_FALSE(p.dirty());
  }
  {
    Prefs p(path);  // read back from the file
    EXPECT_EQ(p.GetInt("INNER_VERSION"), 2024102801);
    EXPECT_EQ(p.GetInt("LEVEL_2_SCORE"), -3);
    EXPECT_EQ(p.GetString("LEVEL_0_FLOWER_STATUS"), "101");
    EXPECT_EQ(p.GetString("名字"), "花");
    p.SetInt("LEVEL_0_FLOWER_STATUS", 4);  // a set replaces the old type
    EXPECT_EQ(p.GetInt("LEVEL_0_FLOWER_STATUS"), 4);
    p.DeleteAll();
    EXPECT_FALSE(p.HasKey("INNER_VERSION"));
    EXPECT_FALSE(p.HasKey("LEVEL_0_FLOWER_STATUS"));
    EXPECT_EQ(p.GetInt("LEVEL_2_SCORE", 11), 11);
  }  // the destructor saves at exit
  // DeleteAll was not followed by a Save, so only the destructor could have emptied the file.
  // Without that write this store would still load the four keys saved in the first block.
  Prefs p(path);
  EXPECT_TRUE(p.values().empty());
}

TEST_F(PrefsFile, SettingTheSameValueDoesNotDirtyTheStore) {
  Prefs p(path);
  p.SetInt("a", 1);
  ASSERT_TRUE(p.Save());
  p.SetInt("a", 1);
  p.SetString("b", "");
  EXPECT_TRUE(p.dirty());  // a new key is a change even when empty
  ASSERT_TRUE(p.Save());
  // Neither call alters anything: "b" already holds the empty string and "missing" was never set.
  // The flag cleared by the last Save must therefore stay clear.
  p.SetString("b", "");
  p.DeleteKey("missing");
  EXPECT_FALSE(p.dirty());
}

TEST_F(PrefsFile, AMissingFolderIsCreated) {
  // Neither "a" nor "b" exists yet, so the save has two levels of folder to create.
  std::string deep = (dir / "a" / "b" / "prefs.json").string();
  Prefs p(deep);
  p.SetInt("k", 1);
  ASSERT_TRUE(p.Save());
  EXPECT_TRUE(fs::exists(deep));
  EXPECT_EQ(Prefs(deep).GetInt("k"), 1);
}

TEST_F(PrefsFile, ACorruptFileIsSetAsideWithAWarningAndPlayStartsEmpty) {
  // One text cut off in mid-object, two that are valid JSON but not an object at the top, and one
  // starting with bytes that never occur in UTF-8. The explicit length counts those two bytes and
  // the eight after them.
  const std::string cases[] = {"{\"INNER_VERSION\": 20241", "[1, 2]", "\"just a string\"",
                               std::string("\xff\xfe garbage", 10)};
  for (const std::string& bad : cases) {
    SCOPED_TRACE(bad);
    // Removes the file set aside in the previous round as well, so each case starts from an empty
    // folder.
    for (auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    Write(path, bad);
    // The sink must exist before the store, because the warning is logged while the constructor
    // loads the file.
    CapturingLogSink sink;
    Prefs p(path);
    EXPECT_TRUE(p.values().empty());
    ASSERT_FALSE(p.setAsidePath().empty());
    EXPECT_EQ(Read(p.setAsidePath()), bad);  // the player's data is kept, not overwritten
    EXPECT_NE(p.setAsidePath().find("prefs.json.corrupt-"), std::string::npos);
    // The bad file was moved rather than copied, so nothing is at the path until the next save.
    EXPECT_FALSE(fs::exists(path));
    ASSERT_EQ(sink.lines().size(), 1u);
    EXPECT_EQ(sink.lines()[0].level, LogLevel::Warning);
    EXPECT_NE(sink.lines()[0].text.find("corrupt"), std::string::npos);
    p.SetInt("fresh", 1);
    ASSERT_TRUE(p.Save());
    EXPECT_EQ(Prefs(path).GetInt("fresh"), 1);
  }
}

TEST_F(PrefsFile, OneWrongValueIsLeftOutAndEveryOtherKeyKept) {
  // Each is valid JSON but neither a string nor an integer that fits an int: 99999999999 is beyond
  // 2147483647, and 2.0 is refused for being written as a fraction, though its value is whole.
  const char* wrongValues[] = {"1.5", "true", "null", "{\"b\": 1}", "[1]", "99999999999", "-99999999999", "2.0"};
  for (const char* bad : wrongValues) {
    SCOPED_TRACE(bad);
    for (auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    // The bad value sits between two good ones, so a loader that gave up at it would lose the
    // flower key behind it and fail the check below.
    const std::string original = std::string("{\"MAX_LEVEL_INDEX_UNLOCKED\": 4, \"bad\": ") + bad +
                                 ", \"LEVEL_0_FLOWER_STATUS\": \"101\"}";
    Write(path, original);
    CapturingLogSink sink;
    {
      Prefs p(path);
      // One bad value does not count as a load problem, which is why the Save further down is
      // allowed to succeed.
      EXPECT_EQ(p.loadProblem(), Prefs::LoadProblem::None);
      EXPECT_EQ(p.GetInt("MAX_LEVEL_INDEX_UNLOCKED"), 4);
      EXPECT_EQ(p.GetString("LEVEL_0_FLOWER_STATUS"), "101");
      EXPECT_FALSE(p.HasKey("bad"));
      // HasKey is false both for a key that was dropped and for one that never existed;
      // WasSetAside tells the two apart.
      EXPECT_TRUE(p.WasSetAside("bad"));
      EXPECT_FALSE(p.WasSetAside("MAX_LEVEL_INDEX_UNLOCKED"));
      // A copy of the whole original sits beside the store; the store itself stays put.
      ASSERT_FALSE(p.setAsidePath().empty());
      EXPECT_EQ(Read(p.setAsidePath()), original);
      EXPECT_EQ(Read(path), original);
      ASSERT_EQ(sink.lines().size(), 1u);
      EXPECT_EQ(sink.lines()[0].level, LogLevel::Warning);
      EXPECT_NE(sink.lines()[0].text.find("\"bad\""), std::string::npos) << sink.lines()[0].text;
      EXPECT_NE(sink.lines()[0].text.find(p.setAsidePath()), std::string::npos);
      p.SetInt("MAX_LEVEL_INDEX_UNLOCKED", 5);
      ASSERT_TRUE(p.Save());
    }
    // The save wrote only the keys that were kept, so the bad one is gone from the file and
    // opening it again has nothing to set aside.
    Prefs back(path);
    EXPECT_EQ(back.GetInt("MAX_LEVEL_INDEX_UNLOCKED"), 5);
    EXPECT_EQ(back.GetString("LEVEL_0_FLOWER_STATUS"), "101");
    EXPECT_EQ(back.values().size(), 2u);
    EXPECT_TRUE(back.setAsidePath().empty());
  }
}

// What is at the path, by lstat.
mode_t KindAt(const std::string& p) {
  struct stat st {};
  // The mask drops the permission bits and leaves the file type. A failed lstat gives 0, which is
  // none of the types compared here.
  return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

TEST_F(PrefsFile, APathThatIsNotARegularFileIsAnErrorThatTouchesNothing) {
  struct Case {
    const char* what;
    // Makes the object at the given path and returns false if the system refuses, which skips the
    // case. The lambdas capture nothing, so they convert to this plain function pointer.
    bool (*make)(const std::string&);
  };
  const Case cases[] = {
      {"a folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; }},
      {"a FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }},
      // Like /dev/null; only made where this process may make device nodes.
      {"a character device", [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }},
  };
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    if (!c.make(path)) {
      std::printf("[ note ] cannot make %s here (%s); case skipped\n", c.what, std::strerror(errno));
      continue;
    }
    ++made;
    // Taken before the store opens, to compare with what is there once its destructor has run.
    const mode_t kind = KindAt(path);
    CapturingLogSink sink;
    {
      Prefs p(path);  // a FIFO with no writer must not stall this
      EXPECT_EQ(p.loadProblem(), Prefs::LoadProblem::NotAFile);
      EXPECT_NE(p.loadError().find(path), std::string::npos) << p.loadError();
      EXPECT_NE(p.loadError().find(c.what), std::string::npos) << p.loadError();
      EXPECT_TRUE(p.values().empty());
      p.SetInt("INNER_VERSION", 2024102801);
      EXPECT_FALSE(p.Save());
      // Staying dirty matters here: the destructor then still has a change to write, so the checks
      // after the block also cover the save at exit.
      EXPECT_TRUE(p.dirty());
    }  // nor at exit
    EXPECT_EQ(KindAt(path), kind);
    size_t entries = 0;
    for (auto& e : fs::directory_iterator(dir)) {
      (void)e;
      ++entries;
    }
    EXPECT_EQ(entries, 1u) << "nothing moved aside, no file written beside it";
  }
  // The folder and the FIFO must be made; only the device node, which usually needs privileges,
  // may be skipped.
  EXPECT_GE(made, 2);
}

TEST_F(PrefsFile, ASymbolicLinkIsFollowedAndTheFileItNamesWritten) {
  const std::string real = (dir / "real.json").string();
  Write(real, "{\"k\": 1}");
  struct Case {
    const char* what;
    std::string target;  // what the link at `path` holds
  };
  // The third case is a chain, from the path to "hop" to real.json, so following a single link is
  // not enough.
  const Case cases[] = {{"absolute", real}, {"relative", "real.json"}, {"to a link", "hop"}};
  fs::create_symlink("real.json", dir / "hop");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the link, not the file it points to, so the count in real.json carries over to the
    // next round.
    fs::remove(path);
    fs::create_symlink(c.target, path);
    {
      Prefs p(path);
      EXPECT_EQ(p.loadProblem(), Prefs::LoadProblem::None);
      EXPECT_EQ(p.targetPath(), (dir / "real.json").string());
      p.SetInt("k", p.GetInt("k") + 1);
      ASSERT_TRUE(p.Save());
    }
    // Renaming a new file onto the path itself would have put a regular file in the link's place.
    // The link must survive with its text unchanged, relative or absolute.
    EXPECT_EQ(KindAt(path), S_IFLNK);
    EXPECT_EQ(fs::read_symlink(path).string(), c.target);
    EXPECT_EQ(KindAt(real), S_IFREG);
  }
  // It started at 1 and each of the three rounds added one through the link: 2, 3, 4.
  EXPECT_EQ(Prefs(real).GetInt("k"), 4);
  // A dangling link names the file to create.
  fs::remove(path);
  fs::create_symlink("later.json", path);
  {
    Prefs p(path);
    p.SetInt("k", 7);
    ASSERT_TRUE(p.Save());
  }
  EXPECT_EQ(KindAt(path), S_IFLNK);
  EXPECT_EQ(Prefs((dir / "later.json").string()).GetInt("k"), 7);
}

// A file that exists but whose read fails is not an empty store: play goes on, nothing
// is saved over it. /proc/self/mem is a regular file whose read at offset 0 fails with
// an I/O error, for root too.
TEST_F(PrefsFile, AFileThatCannotBeReadIsNeverSavedOver) {
  if (::access("/proc/self/mem", R_OK) != 0) GTEST_SKIP() << "no /proc/self/mem here";
  fs::create_symlink("/proc/self/mem", path);
  CapturingLogSink sink;
  {
    Prefs p(path);
    EXPECT_EQ(p.loadProblem(), Prefs::LoadProblem::Unreadable);
    EXPECT_NE(p.loadError().find("cannot be read"), std::string::npos) << p.loadError();
    ASSERT_EQ(sink.lines().size(), 1u);
    EXPECT_EQ(sink.lines()[0].level, LogLevel::Error);
    EXPECT_EQ(sink.lines()[0].text, p.loadError());
    EXPECT_TRUE(p.values().empty());
    p.SetInt("INNER_VERSION", 2024102801);
    EXPECT_FALSE(p.Save());
  }
  // Checked after the block, so it covers the refused Save and the destructor too.
  EXPECT_EQ(KindAt(path), S_IFLNK);
  EXPECT_EQ(fs::read_symlink(path).string(), "/proc/self/mem");
  for (auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().string(), path) << "a file appeared beside it";
}

TEST_F(PrefsFile, AFileWithoutReadPermissionIsNeverSavedOver) {
  const std::string original = "{\"MAX_LEVEL_INDEX_UNLOCKED\": 6}";
  Write(path, original);
  ::chmod(path.c_str(), 0);
  // Root passes this check whatever the mode bits say, so the failure cannot be staged for it.
  if (::access(path.c_str(), R_OK) == 0) {
    ::chmod(path.c_str(), 0644);
    GTEST_SKIP() << "this user reads files without read permission (root)";
  }
  {
    Prefs p(path);
    EXPECT_EQ(p.loadProblem(), Prefs::LoadProblem::Unreadable);
    EXPECT_NE(p.loadError().find("Permission denied"), std::string::npos) << p.loadError();
    p.SetInt("MAX_LEVEL_INDEX_UNLOCKED", 0);
    EXPECT_FALSE(p.Save());
  }
  ::chmod(path.c_str(), 0644);
  // The permission is restored first, since Read could not open the file otherwise. The old level
  // 6 must still be there, not the 0 set in memory.
  EXPECT_EQ(Read(path), original);
}

TEST_F(PrefsFile, AnOversizedFileIsRefusedUnreadAndKept) {
  {
    std::ofstream(path, std::ios::binary) << "{\"k\": 1}";
  }
  // Grows the file to one byte past the limit and leaves its first eight bytes in place, which the
  // last check reads back.
  fs::resize_file(path, Prefs::kMaxFileBytes + 1);  // sparse: costs no disk
  CapturingLogSink sink;
  {
    Prefs p(path);
    EXPECT_EQ(p.loadProblem(), Prefs::LoadProblem::Unreadable);
    EXPECT_NE(p.loadError().find(std::to_string(Prefs::kMaxFileBytes + 1) + " bytes"), std::string::npos) << p.loadError();
    EXPECT_TRUE(p.values().empty());
    p.SetInt("k", 2);
    EXPECT_FALSE(p.Save());
  }
  EXPECT_EQ(fs::file_size(path), Prefs::kMaxFileBytes + 1);
  EXPECT_EQ(Read(path).substr(0, 8), "{\"k\": 1}");
}

TEST_F(PrefsFile, ASaveThatCannotWriteFailsLoudlyAndStaysDirty) {
  Write((dir / "blocker").string(), "a file where a folder should be");
  // Opened before the sink, so the sink counts only lines from the saves. The sink is also
  // destroyed first, which keeps the destructor's own attempt out of the count.
  Prefs p((dir / "blocker" / "prefs.json").string());
  p.SetInt("k", 1);
  CapturingLogSink sink;
  EXPECT_FALSE(p.Save());
  EXPECT_FALSE(p.Save());
  EXPECT_TRUE(p.dirty());
  ASSERT_EQ(sink.lines().size(), 1u);  // one line per run of failures, not one per frame
  EXPECT_EQ(sink.lines()[0].level, LogLevel::Error);
  // The reason is the file in the folder's place, not a leftover errno.
  EXPECT_NE(sink.lines()[0].text.find("cannot create the folder " + (dir / "blocker").string() + ": Not a directory"),
            std::string::npos)
      << sink.lines()[0].text;
}

// The hook is a plain function and can carry no state, so the stage to die at is passed here. Only
// forked children set it; in the parent it stays null.
const char* g_KillAt = nullptr;
void KillAtStage(const char* stage) {
  // SIGKILL cannot be caught and runs no destructors or buffer flushes, so the process stops right
  // at that stage.
  if (g_KillAt && std::string(stage) == g_KillAt) ::raise(SIGKILL);
}

TEST_F(PrefsFile, ACrashInsideASaveLeavesThePreviousFileWhole) {
  {
    Prefs p(path);
    p.SetInt("INNER_VERSION", 2024102801);
    p.SetString("LEVEL_0_FLOWER_STATUS", "111");
    ASSERT_TRUE(p.Save());
  }
  const std::string before = Read(path);
  for (const char* stage : {"mid-write", "before-rename"}) {
    SCOPED_TRACE(stage);
    // The child works on its own copy of memory, so its hook and its changed keys never reach the
    // parent; only the disk is shared.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      g_KillAt = stage;
      Prefs::SetCrashHookForTests(&KillAtStage);
      Prefs p(path);
      for (int i = 0; i < 2000; ++i) p.SetString("key " + std::to_string(i), std::string(50, 'x'));
      p.SetInt("INNER_VERSION", 1);
      p.Save();
      ::_exit(0);  // not reached: the hook kills the writer
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // If the store never reported a stage by this name, the child would run on to its normal exit
    // and fail here, so a renamed stage cannot pass unnoticed.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was not stopped at " << stage;
    EXPECT_EQ(Read(path), before);
    Prefs after(path);
    EXPECT_EQ(after.GetInt("INNER_VERSION"), 2024102801);
    EXPECT_EQ(after.values().size(), 2u);
    EXPECT_TRUE(after.setAsidePath().empty());
  }
  // Without a crash the same save lands whole.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // This child inherits neither a stage nor a hook, as both were set only inside the earlier
    // children. _exit skips the destructor, so the file can come only from the Save whose result
    // becomes the exit code.
    Prefs p(path);
    p.SetInt("INNER_VERSION", 1);
    ::_exit(p.Save() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Prefs(path).GetInt("INNER_VERSION"), 1);
}

TEST_F(PrefsFile, AWriterKilledAtRandomMomentsLeavesTheOldOrTheNewStoreWhole) {
  // Two stores of a few hundred kilobytes each, so a kill often lands inside a write.
  auto makeStore = [](char tag) {
    Prefs::Values v;
    // Both stores have the same keys but differ in every value, so a file holding some of each
    // equals neither.
    for (int i = 0; i < 4000; ++i) v.emplace("key " + std::to_string(i), std::string(60, tag));
    v.emplace("tag", std::string(1, tag));
    return v;
  };
  const Prefs::Values a = makeStore('a'), b = makeStore('b');
  {
    Prefs p(path);
    for (auto& [k, v] : a) p.SetString(k, std::get<std::string>(v));
    ASSERT_TRUE(p.Save());
  }
  // The fixed seed repeats the same delays on every run, though where each kill lands still
  // depends on scheduling.
  std::mt19937 rng(42);
  int sawA = 0, sawB = 0;
  for (int round = 0; round < 15; ++round) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Prefs p(path);
      // Writes b, a, b, a and so on without end; only the parent's kill stops it. Save is called
      // after all keys are set, so the half-changed store in memory is never what gets written.
      for (int i = 0;; ++i) {
        const Prefs::Values& next = (i % 2) ? a : b;
        for (auto& [k, v] : next) p.SetString(k, std::get<std::string>(v));
        p.Save();
      }
    }
    // Between 2000 and 21999 microseconds, so kills can land during loading, setting or saving.
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + rng() % 20000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    // Parses the raw text instead of opening a store, which would set a damaged file aside and
    // clear temp files before they could be seen.
    std::string text = Read(path);
    Prefs::Values got;
    std::string err;
    ASSERT_TRUE(Prefs::Parse(text, got, err)) << "round " << round << ": " << err;
    ASSERT_TRUE(got == a || got == b) << "round " << round << ": a mixed store";
    (got == a ? sawA : sawB)++;
  }
  EXPECT_GT(sawA + sawB, 0);
  // The dead writers' temp files are litter; the next store that opens clears them.
  Prefs cleaner(path);
  for (auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

TEST_F(PrefsFile, TheSceneFlushesAtTheEndOfAFrameThatChangedIt) {
  Scene scene;
  Prefs& p = Prefs::Install(scene, path);
  scene.RunFrame(1.0f / 60);
  EXPECT_FALSE(fs::exists(path));  // nothing changed, nothing written
  // Changes memory only; the file appears when the frame ends.
  p.SetInt("MAX_LEVEL_INDEX_UNLOCKED", 3);
  EXPECT_FALSE(fs::exists(path));  // not before the frame ends
  scene.RunFrame(1.0f / 60);
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(Prefs(path).GetInt("MAX_LEVEL_INDEX_UNLOCKED"), 3);
  // With the file gone, any further write would show up as a new file. The store is clean by now,
  // so the next frame must not bring it back.
  fs::remove(path);
  scene.RunFrame(1.0f / 60);
  EXPECT_FALSE(fs::exists(path));  // an unchanged frame does not write again
  EXPECT_EQ(&Prefs::Of(scene), &p);
}

TEST(Prefs, InMemoryStoreByDefaultAndTheDefaultPathFollowsXdg) {
  Scene scene;
  Prefs& p = Prefs::Of(scene);
  EXPECT_TRUE(p.path().empty());
  p.SetInt("x", 1);
  // With no path there is nothing to write, yet Save reports success, so callers need not treat an
  // in-memory store differently.
  EXPECT_TRUE(p.Save());
  EXPECT_EQ(p.GetInt("x"), 1);

  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  // Copied because the setenv and unsetenv calls below may invalidate the pointer getenv returned.
  std::string keep = oldXdg ? oldXdg : "";
  ::setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
  EXPECT_EQ(Prefs::DefaultPath(), "/tmp/xdg-test/bloomwick/prefs.json");
  ::unsetenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (home) {
    EXPECT_EQ(Prefs::DefaultPath(), std::string(home) + "/.local/share/bloomwick/prefs.json");
  }
  // Puts the variable back for later tests in this process. If it was not set before, the unsetenv
  // above has already left it that way.
  if (oldXdg) ::setenv("XDG_DATA_HOME", keep.c_str(), 1);
}

}  // namespace
}  // namespace bw
