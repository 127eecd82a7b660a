// The runner's loop as scenario tests use it: scripted input reaching components on the
// right frame, the GUI pass in headless runs, the prefs flush, input bindings from the
// scene, screenshots.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <SDL.h>
#include <SDL_image.h>

#include "app/runner.h"
#include "platform/render/render.h"
#include "platform/io/input.h"
#include "platform/base/log.h"
#include "platform/io/prefs.h"
#include "platform/scene/reflect.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

// Opens headless sessions on a one-object scene and checks what the runner delivered. An optional
// input script is written to a temp folder, its path travels in RunOptions, and the component in
// the scene records the frame on which each input reached its Update. The tests read those
// records, or the prefs file, PNGs, error text and exit code left behind. Session is driven as
// Open, then Frame or Frames, then Finish where the exit status matters; bw::Run is used where the
// result of a whole run is enough.
class InputWatcher : public Component {
 public:
  std::vector<int> jumpDownFrames, keyRFrames, clickFrames;
  std::vector<float> horizontal;
  int guiCalls = 0;
  void Update() override {
    Input& in = Input::Of(scene());
    // The count already reads 1 during the first Update, so taking 1 off gives the zero-based
    // numbers the scripts use: an entry at frame 5 is recorded as 5.
    int f = static_cast<int>(time().frameCount) - 1;  // the runner's frame index
    if (in.GetButtonDown("Jump")) jumpDownFrames.push_back(f);
    if (in.GetKeyDown("R")) keyRFrames.push_back(f);
    if (in.GetMouseButtonDown(0)) clickFrames.push_back(f);
    // Pushed on every Update with no condition, so the index into this vector is the frame number
    // and its size is the number of frames run.
    horizontal.push_back(in.GetAxisRaw("Horizontal"));
    // Changes a pref from inside a chosen frame, with the frame number as its value, so the prefs
    // tests can tell both that the change was kept and when it was made.
    if (in.GetKeyDown("P")) Prefs::Of(scene()).SetInt("pressed", f);
  }
  void OnGUI() override { ++guiCalls; }
};
// Makes the type known by the name kScene uses. The body is empty because no field is set from
// JSON.
BW_COMPONENT(InputWatcher, 0) {}

const char* kScene = R"({"objects": [{"name": "Watcher", "components": [{"type": "InputWatcher"}]}]})";

// The process id keeps test processes running side by side out of each other's folder. Two of
// these alive in one process would share a path, and the first destructor would delete the files
// of both, so keep one at a time.
struct TempDir {
  fs::path path = fs::temp_directory_path() / ("bw_runner_" + std::to_string(::getpid()));
  TempDir() { fs::create_directories(path); }
  // Runs on an early return from a failed ASSERT too. A symlink inside is removed as a link; its
  // target is not touched.
  ~TempDir() { fs::remove_all(path); }
  std::string File(const std::string& name, const std::string& text) const {
    std::string p = (path / name).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed to a reader.
    std::ofstream(p) << text;
    return p;
  }
};

// The returned options may hold a path inside d, so d must outlive the run. An empty script leaves
// inputPath unset, and no script file is written.
RunOptions Headless(const TempDir& d, const std::string& script) {
  RunOptions o;
  o.sceneText = kScene;
  // Names the scene in error messages; the scene itself comes from sceneText.
  o.scenePath = "watcher.json";
  o.headless = true;
  o.memoryPrefs = true;
  // Error lines must still get through: two tests look for them in a CapturingLogSink.
  o.logLevel = LogLevel::Error;
  if (!script.empty()) o.inputPath = d.File("script.json", script);
  return o;
}

TEST(Runner, ScriptedInputArrivesOnItsFrameThroughTheInputService) {
  TempDir d;
  RunOptions o = Headless(d, R"([
    {"frame": 0, "axis": "Horizontal", "value": -1},
    {"frame": 5, "button": "Jump", "down": true},
    {"frame": 8, "button": "Jump", "down": false},
    {"frame": 9, "button": "Jump", "down": true},
    {"frame": 10, "axis": "Horizontal", "value": 0.5},
    {"frame": 12, "key": "R", "down": true},
    {"frame": 13, "key": "R", "down": false},
    {"frame": 14, "mouse": [20, 30], "buttonDown": 0}
  ])");
  Session s;
  std::string err;
  ASSERT_TRUE(s.Open(o, err)) << err;
  // The last entry is on frame 14. Frames 0 to 14 make 15, and 60 more follow, 75 in all.
  EXPECT_EQ(s.plannedFrames(), 14 + 61);
  s.Frames(20);
  auto* w = s.scene().FindObjectOfType<InputWatcher>();
  ASSERT_NE(w, nullptr);
  // Jump is held through frames 5 to 7 and released on 8, so the down edge shows once per press,
  // on 5 and again on 9.
  EXPECT_EQ(w->jumpDownFrames, (std::vector<int>{5, 9}));
  EXPECT_EQ(w->keyRFrames, (std::vector<int>{12}));
  EXPECT_EQ(w->clickFrames, (std::vector<int>{14}));
  ASSERT_EQ(w->horizontal.size(), 20u);
  EXPECT_EQ(w->horizontal[0], -1.0f);
  // An axis keeps its scripted value until the next entry for it: frame 9 is the last before the
  // change on 10.
  EXPECT_EQ(w->horizontal[9], -1.0f);
  EXPECT_EQ(w->horizontal[10], 0.5f);
  EXPECT_EQ(Input::Of(s.scene()).mousePosition(), (Vec2{20, 30}));
  // The immediate-mode pass runs in headless frames too.
  EXPECT_EQ(w->guiCalls, 20);
  EXPECT_EQ(s.Finish(), 0);
}

TEST(Runner, ScriptNamesTheBindingsDoNotKnowAreErrors) {
  TempDir d;
  RunOptions o = Headless(d, R"([{"frame": 0, "button": "Jmup", "down": true}, {"frame": 1, "axis": "Sideways", "value": 1}])");
  Session s;
  std::string err;
  EXPECT_FALSE(s.Open(o, err));
  EXPECT_EQ(s.exitCode(), 2);
  // Both bad entries must be in one error text, so checking goes on past the first, and each is
  // named by its zero-based place in the script.
  EXPECT_NE(err.find("entry 0: field button: the scene's input has no button \"Jmup\""), std::string::npos) << err;
  EXPECT_NE(err.find("entry 1: field axis: the scene's input has no axis \"Sideways\""), std::string::npos) << err;
}

TEST(Runner, ScriptNameErrorsAreCappedAndLongNamesCut) {
  TempDir d;
  const std::string longName(20000, 'J');
  std::string script = "[";
  for (int i = 0; i < 800; ++i) script += std::string(i ? "," : "") + R"({"frame": 0, "button": ")" + longName + R"(", "down": true})";
  script += "]";
  RunOptions o = Headless(d, script);
  Session s;
  std::string err;
  EXPECT_FALSE(s.Open(o, err));
  EXPECT_EQ(s.exitCode(), 2);
  size_t lines = 0, start = 0;
  // Counts newline-ended lines; text after the last newline would not be counted.
  for (size_t nl; (nl = err.find('\n', start)) != std::string::npos; start = nl + 1) {
    ++lines;
    EXPECT_LT(nl - start, 400u) << err.substr(start, 200);
  }
  // 800 entries are wrong but the report stops at 500 lines. With the length limit above, 16 MB of
  // names cannot become an equally large error.
  EXPECT_EQ(lines, 500u);
  EXPECT_NE(err.find("no button \"JJJ"), std::string::npos);
  EXPECT_NE(err.find("... (20000 bytes)\""), std::string::npos) << err.substr(0, 400);
}

TEST(Runner, PrefsChangedDuringAFrameReachTheFileThatFrame) {
  TempDir d;
  RunOptions o = Headless(d, R"([{"frame": 3, "key": "P", "down": true}])");
  o.memoryPrefs = false;
  // The store folder does not exist yet, so saving has to create it.
  o.prefsPath = (d.path / "store" / "prefs.json").string();
  Session s;
  std::string err;
  ASSERT_TRUE(s.Open(o, err)) << err;
  // Runs frames 0, 1 and 2. Nothing has changed a pref by then, so no file may appear.
  s.Frames(3);
  EXPECT_FALSE(fs::exists(o.prefsPath));
  s.Frame();
  ASSERT_TRUE(fs::exists(o.prefsPath));
  // A second Prefs reads the file from disk, so a value held just in the session's memory would
  // not pass.
  EXPECT_EQ(Prefs(o.prefsPath).GetInt("pressed", -1), 3);
}

TEST(Runner, AStorePathThatIsNotAFileStopsTheStartAndIsLeftAlone) {
  TempDir d;
  RunOptions o = Headless(d, R"([{"frame": 1, "key": "P", "down": true}])");
  o.memoryPrefs = false;
  o.prefsPath = (d.path / "store").string();
  // The inner folder gives the path some content, so replacing or emptying it would be noticed
  // below.
  fs::create_directories(fs::path(o.prefsPath) / "inside");
  RunResult r = bw::Run(o);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.error.find(o.prefsPath + " is a folder, not a regular file"), std::string::npos) << r.error;
  EXPECT_TRUE(fs::is_directory(fs::path(o.prefsPath) / "inside"));
  // Looks for leftovers of a save beside the store, such as a name starting with "store."; the
  // folder itself has no dot and does not match.
  for (auto& e : fs::directory_iterator(d.path))
    EXPECT_EQ(e.path().filename().string().find("store."), std::string::npos) << e.path();
}

TEST(Runner, AStoreThatCannotBeReadPlaysOnSavesNothingAndExitsOne) {
  if (::access("/proc/self/mem", R_OK) != 0) GTEST_SKIP() << "no /proc/self/mem here";
  TempDir d;
  RunOptions o = Headless(d, R"([{"frame": 1, "key": "P", "down": true}])");
  o.memoryPrefs = false;
  o.prefsPath = (d.path / "prefs.json").string();
  fs::create_symlink("/proc/self/mem", o.prefsPath);  // a read of it fails with EIO
  // Declared before the session and alive past Finish, since the line looked for is logged at the
  // end.
  CapturingLogSink logs;
  Session s;
  std::string err;
  ASSERT_TRUE(s.Open(o, err)) << err;
  s.Frames(5);
  EXPECT_EQ(Prefs::Of(s.scene()).GetInt("pressed", -1), 1);  // the game itself goes on
  EXPECT_EQ(s.Finish(), 1);
  bool toldAtEnd = false;
  for (auto& l : logs.lines()) toldAtEnd |= l.level == LogLevel::Error && l.text.find("was not saved") != std::string::npos;
  EXPECT_TRUE(toldAtEnd);
  // Still a link, so the failed store was not swapped for a fresh regular file.
  EXPECT_TRUE(fs::is_symlink(o.prefsPath));
  EXPECT_EQ(fs::read_symlink(o.prefsPath).string(), "/proc/self/mem");
}

TEST(Runner, TheDefaultHeadlessRunLengthFollowsTheScript) {
  TempDir d;
  RunOptions o = Headless(d, R"([{"frame": 30, "key": "R", "down": true}])");
  RunResult r = bw::Run(o);
  EXPECT_EQ(r.exitCode, 0);
  // 30 + 61: frames 0 to 30, then 60 more.
  EXPECT_EQ(r.frames, 91);
  o.inputPath.clear();
  o.frames = 7;
  EXPECT_EQ(bw::Run(o).frames, 7);
}

TEST(Runner, ScreenshotsAreWrittenForTheLastFrameAndEveryNth) {
  TempDir d;
  RunOptions o = Headless(d, "");
  o.frames = 6;
  o.windowWidth = 160;
  o.windowHeight = 90;
  o.screenshotPath = (d.path / "out" / "last.png").string();
  // File numbers count finished frames from 1, unlike script frames: with 6 frames and a step of
  // 3, files 3 and 6 are written.
  o.screenshotEvery = 3;
  o.screenshotDir = (d.path / "shots").string();
  testing::internal::CaptureStdout();
  RunResult r = bw::Run(o);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.exitCode, 0) << r.error;
  EXPECT_GT(fs::file_size(o.screenshotPath), 0u);
  EXPECT_TRUE(fs::exists(d.path / "shots" / "frame-000003.png"));
  EXPECT_TRUE(fs::exists(d.path / "shots" / "frame-000006.png"));
  EXPECT_FALSE(fs::exists(d.path / "shots" / "frame-000004.png"));
  std::ifstream png(o.screenshotPath, std::ios::binary);
  char magic[4] = {};
  png.read(magic, 4);
  // A PNG file opens with a non-ASCII byte followed by the letters PNG, hence the skip of one.
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

TEST(Runner, ScreenshotsWrittenInTheBackgroundHoldTheFrameAndFailuresStillFailTheRun) {
  TempDir d;
  // The frames go to the writer thread; what lands on disk is the frame as read back.
  RunOptions o = Headless(d, "");
  o.frames = 4;
  o.windowWidth = 96;
  o.windowHeight = 64;
  o.screenshotEvery = 2;
  o.screenshotDir = (d.path / "shots").string();
  {
    Session s;
    std::string err;
    ASSERT_TRUE(s.Open(o, err)) << err;
    s.Frames(4);
    std::vector<uint32_t> frame;
    // Frame 4 is both the last one drawn and a multiple of 2, so the pixels read back here belong
    // to the same frame as the file.
    ASSERT_TRUE(s.renderer()->ReadPixels(frame));
    SDL_Surface* img = IMG_Load((d.path / "shots" / "frame-000004.png").string().c_str());
    ASSERT_NE(img, nullptr) << "written by the time Frames() returns";
    // This format packs red in the top byte and alpha in the lowest, the layout the comparison
    // below relies on.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(img, SDL_PIXELFORMAT_RGBA8888, 0);
    SDL_FreeSurface(img);
    ASSERT_NE(rgba, nullptr);
    ASSERT_EQ(rgba->w, 96);
    ASSERT_EQ(rgba->h, 64);
    int differ = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 96; ++x) {
        // Pitch is in bytes and may include padding, so a row is pitch / 4 pixels long, not
        // necessarily 96.
        uint32_t got = static_cast<const uint32_t*>(rgba->pixels)[y * (rgba->pitch / 4) + x];
        // Filling the low byte on both sides leaves alpha out: 0x11223300 and 0x112233FF count as
        // equal.
        if ((got | 0xFFu) != (frame[static_cast<size_t>(y) * 96 + x] | 0xFFu)) ++differ;
      }
    SDL_FreeSurface(rgba);
    EXPECT_EQ(differ, 0) << "the PNG is lossless";
    EXPECT_EQ(s.Finish(), 0);
  }
  // A folder the writer cannot write into: the run says which file and exits 1.
  fs::create_directories(d.path / "blocked");
  fs::create_directories(d.path / "blocked" / "frame-000002.png");  // a folder where the file goes
  o.screenshotDir = (d.path / "blocked").string();
  CapturingLogSink sink;
  RunResult r = bw::Run(o);
  EXPECT_EQ(r.exitCode, 1);
  bool named = false;
  for (const auto& l : sink.lines())
    if (l.level == LogLevel::Error && l.text.find("frame-000002.png") != std::string::npos) named = true;
  EXPECT_TRUE(named) << "the error names the file";
}

TEST(Runner, BadInputBindingsInTheSceneAreASceneError) {
  TempDir d;
  RunOptions o = Headless(d, "");
  // Replaces the watcher scene with one whose buttons value has the wrong type.
  o.sceneText = R"({"settings": {"input": {"buttons": 5}}, "objects": []})";
  Session s;
  std::string err;
  EXPECT_FALSE(s.Open(o, err));
  EXPECT_EQ(s.exitCode(), 2);
  EXPECT_NE(err.find("watcher.json: field settings.input"), std::string::npos) << err;
}

}  // namespace
}  // namespace bw
