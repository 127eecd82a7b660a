// The installed game: `cmake --install` into a fresh prefix, then the installed binary plays
// the demo from its own data, wherever it is started from.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The process id in the folder name keeps test processes that run side by side out of each other's
// trees. Ids get reused, so the constructor first clears whatever an earlier run left under the
// same name.
struct Prefix {
  fs::path root;
  Prefix() {
    root = fs::temp_directory_path() / ("bw-install-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~Prefix() { fs::remove_all(root); }
};

// std::system returns a wait status, not an exit code, so it is unpacked here. A shell that did
// not exit normally gives -1, which matches neither the 0 nor the 2 the tests expect.
int Shell(const std::string& command) {
  int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// A file that cannot be opened reads as an empty string, so a missing trace or log fails the
// search that follows instead of throwing.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class Installed : public testing::Test {
 protected:
  // Runs once for the whole suite, so the tests share one installed tree. The exit code is only
  // stored here; each test asserts it before relying on the tree. The Prefix must exist first,
  // because the shell opens install.log inside it.
  static void SetUpTestSuite() {
    prefix = new Prefix();
    installRc = Shell("cmake --install '" + std::string(BW_BINARY_DIR) + "' --prefix '" + prefix->root.string() +
                    "' > '" + (prefix->root / "install.log").string() + "' 2>&1");
  }
  static void TearDownTestSuite() {
    delete prefix;
    prefix = nullptr;
  }
  static Prefix* prefix;
  static int installRc;
  fs::path bin() const { return prefix->root / "bin" / "bloomwick"; }
  fs::path share() const { return prefix->root / "share"; }
};
Prefix* Installed::prefix = nullptr;
// Starts at -1 so that an install that never ran cannot pass for a successful one.
int Installed::installRc = -1;

TEST_F(Installed, TheTreeHoldsTheGameItsDataItsEntryAndItsIcons) {
  ASSERT_EQ(installRc, 0) << Slurp(prefix->root / "install.log");
  EXPECT_TRUE(fs::exists(bin()));
  EXPECT_TRUE(fs::exists(share() / "bloomwick/assets/scenes/game.json"));
  EXPECT_TRUE(fs::exists(share() / "bloomwick/assets/input/demo.json"));
  EXPECT_FALSE(fs::exists(share() / "bloomwick/assets/scenes/test")) << "test scenes stay out";
  EXPECT_TRUE(fs::exists(share() / "applications/org.bloomwick.Bloomwick.desktop"));
  EXPECT_TRUE(fs::exists(share() / "metainfo/org.bloomwick.Bloomwick.metainfo.xml"));
  for (int size : {64, 128, 256, 512}) {
    fs::path icon = share() / "icons/hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps" /
                    "org.bloomwick.Bloomwick.png";
    ASSERT_TRUE(fs::exists(icon)) << icon;
    EXPECT_GT(fs::file_size(icon), 200u) << icon;
  }
}

// Started from a folder that holds a broken scene of the same name, the installed game
// still plays its own data: it never looks in the current folder.
TEST_F(Installed, TheInstalledGamePlaysTheDemoFromItsOwnData) {
  ASSERT_EQ(installRc, 0);
  fs::path cwd = prefix->root / "elsewhere";
  fs::create_directories(cwd / "assets/scenes");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the game starts.
  std::ofstream(cwd / "assets/scenes/game.json") << "{ not a scene";
  fs::path trace = prefix->root / "demo.jsonl";
  // env -u drops a data folder inherited from the caller's shell, which would otherwise decide
  // where the game looks and make the decoy folder pointless. The dummy drivers let it run with no
  // screen or sound card.
  std::string cmd = "cd '" + cwd.string() + "' && env -u BLOOMWICK_DATA_DIR SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy '" +
                    bin().string() + "' --headless --mute --log-level error --prefs '" +
                    (prefix->root / "prefs.json").string() + "' --input '" +
                    (share() / "bloomwick/assets/input/demo.json").string() + "' --trace '" + trace.string() +
                    "' > '" + (prefix->root / "run.log").string() + "' 2>&1";
  ASSERT_EQ(Shell(cmd), 0) << Slurp(prefix->root / "run.log");
  std::string lines = Slurp(trace);
  EXPECT_NE(lines.find("\"OnLevelFinished\""), std::string::npos) << "the demo finishes levels";
  EXPECT_EQ(Shell("'" + bin().string() + "' --version > /dev/null"), 0);
}

TEST_F(Installed, AnExplicitDataFolderWinsAndABadOneIsNamed) {
  ASSERT_EQ(installRc, 0);
  fs::path out = prefix->root / "bad.log";
  std::string cmd = "BLOOMWICK_DATA_DIR='" + (prefix->root / "nowhere").string() + "' SDL_AUDIODRIVER=dummy '" +
                    bin().string() + "' --headless --frames 2 > '" + out.string() + "' 2>&1";
  // The exact code matters: a plain "not 0" would also accept the -1 from Shell.
  EXPECT_EQ(Shell(cmd), 2);
  EXPECT_NE(Slurp(out).find("game.json"), std::string::npos) << Slurp(out);
}

}  // namespace
