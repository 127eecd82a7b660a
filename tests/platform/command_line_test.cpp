// The command line and the input-script reader: every option, clear errors with exit
// code 2, and scripts whose mistakes name the file, the entry and the field.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/input_script.h"
#include "app/runner.h"
#include "platform/render/render.h"

namespace bw {
namespace {

// The program name goes in front because the parser gets its arguments as main does, with options
// starting at index 1; without it the first option would sit in the name's place. args is taken by
// value, so the insert leaves the caller's list as it was.
ParseStatus Parse(std::vector<const char*> args, RunOptions& o, std::string& err) {
  args.insert(args.begin(), "bloomwick");
  return ParseCommandLine(static_cast<int>(args.size()), args.data(), o, err);
}

TEST(CommandLine, EveryOptionIsRead) {
  RunOptions o;
  std::string err;
  // The seed is 2^64 - 1, the largest unsigned 64-bit value, so reading it through a signed
  // integer or a double would not give it back. --screenshot-every takes two values, and
  // --validate after it shows that both were consumed and the next option is still recognised.
  ASSERT_EQ(Parse({"--scene", "s.json", "--prefs", "p.json", "--seed", "18446744073709551615", "--window", "800x600",
                   "--fullscreen", "--renderer", "software", "--mute", "--log-level", "warning", "--headless", "--frames", "120", "--frame-time",
                   "0.02", "--input", "i.json", "--trace", "t.jsonl", "--screenshot", "out/x.png",
                   "--screenshot-every", "10", "shots", "--validate"},
                  o, err),
            ParseStatus::Ok)
      << err;
  EXPECT_EQ(o.scenePath, "s.json");
  EXPECT_EQ(o.prefsPath, "p.json");
  EXPECT_EQ(o.seed, 18446744073709551615ull);
  EXPECT_EQ(o.windowWidth, 800);
  EXPECT_EQ(o.windowHeight, 600);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_EQ(o.rendering, WindowRendering::Software);
  EXPECT_TRUE(o.mute);
  EXPECT_EQ(o.logLevel, LogLevel::Warning);
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.frames, 120);
  EXPECT_DOUBLE_EQ(o.frameTime, 0.02);
  EXPECT_EQ(o.inputPath, "i.json");
  EXPECT_EQ(o.tracePath, "t.jsonl");
  EXPECT_EQ(o.screenshotPath, "out/x.png");
  EXPECT_EQ(o.screenshotEvery, 10);
  EXPECT_EQ(o.screenshotDir, "shots");
  EXPECT_TRUE(o.validate);

  // The --name=value form. These options start fresh, so the renderer seen below is the default
  // and not the software one read above.
  RunOptions eq;
  ASSERT_EQ(Parse({"--frames=5", "--window=320x200"}, eq, err), ParseStatus::Ok);
  EXPECT_EQ(eq.frames, 5);
  EXPECT_EQ(eq.windowWidth, 320);
  EXPECT_EQ(eq.rendering, WindowRendering::Auto) << "the default";
  // Auto is also the default, so that pass shows mainly that the word is accepted; the gpu and
  // software passes show that the value is stored.
  for (auto [name, want] : {std::pair{"auto", WindowRendering::Auto}, std::pair{"gpu", WindowRendering::Gpu},
                            std::pair{"software", WindowRendering::Software}}) {
    RunOptions r;
    ASSERT_EQ(Parse({"--renderer", name}, r, err), ParseStatus::Ok) << err;
    EXPECT_EQ(r.rendering, want) << name;
  }
  RunOptions h;
  // Help has its own status, neither Ok nor Error, and it is returned even when a valid option
  // comes first.
  EXPECT_EQ(Parse({"--headless", "--help"}, h, err), ParseStatus::Help);
  EXPECT_NE(UsageText().find("--screenshot-every N DIR"), std::string::npos);
}

TEST(CommandLine, BadArgumentsAreNamedAndExitWithTwo) {
  // message is a fragment looked for inside the error text, so a case pins the option and the kind
  // of mistake without fixing the whole wording.
  struct Case {
    std::vector<const char*> args;
    const char* message;
  } cases[] = {
      {{"--frames"}, "--frames needs a value"},
      {{"--frames", "ten"}, "--frames expects"},
      {{"--frames", "-1"}, "--frames expects"},
      {{"--frame-time", "0"}, "--frame-time expects"},
      {{"--frame-time", "nan"}, "--frame-time expects"},
      {{"--frame-time", "0,5"}, "--frame-time expects"},
      {{"--window", "800"}, "--window expects"},
      {{"--window", "10x10"}, "--window expects"},
      {{"--window", "800x600x3"}, "--window expects"},
      {{"--seed", "-4"}, "--seed expects"},
      {{"--seed", "12abc"}, "--seed expects"},
      {{"--log-level", "debug"}, "--log-level expects"},
      {{"--renderer", "opengl"}, "--renderer expects auto, gpu or software"},
      {{"--renderer"}, "--renderer needs a value"},
      {{"--screenshot-every", "0", "d"}, "--screenshot-every expects"},
      {{"--screenshot-every", "5"}, "needs a folder"},
      {{"--seed", " -1"}, "--seed expects"},  // strtoull would read 2^64 - 1
      {{"--seed", "+5"}, "--seed expects"},
      {{"--frames", " 5"}, "--frames expects"},
      {{"--frames", "+5"}, "--frames expects"},
      {{"--frame-time", " 0.5"}, "--frame-time expects"},
      {{"--frame-time", "+0.5"}, "--frame-time expects"},
      {{"--trace", ""}, "--trace needs a file name"},
      {{"--prefs", ""}, "--prefs needs a file name"},
      {{"--scene", ""}, "--scene needs a file name"},
      {{"--input", ""}, "--input needs a file name"},
      {{"--screenshot", ""}, "--screenshot needs a file name"},
      {{"--screenshot-every", "5", ""}, "needs a folder"},
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"scene.json"}, "unknown option \"scene.json\""},
  };
  // Each case runs twice: through the parser alone for the status and error text, then through
  // Main for the exit code and what reaches stderr.
  for (auto& c : cases) {
    RunOptions o;
    std::string err;
    EXPECT_EQ(Parse(c.args, o, err), ParseStatus::Error) << c.args[0];
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // Parse added the program name to its own copy only, so the full argument list is built again
    // for Main.
    std::vector<const char*> argv = {"bloomwick"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // The capture has to start before Main and be collected after it, once per case, since
    // googletest allows one stderr capture at a time.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Main(static_cast<int>(argv.size()), argv.data()), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos);
  }
}

TEST(CommandLine, TheShippedSceneIsFoundFromTheSourceTree) {
  // An empty path stands for no --scene given, leaving the function to find the scene itself. The
  // result is checked only when the shipped scene exists in the source tree.
  std::string p = ResolveScenePath("");
  if (!std::filesystem::exists(std::string(BW_SOURCE_DIR) + "/assets/scenes/game.json"))
    GTEST_SKIP() << "the shipped scene is not in the tree yet";
  EXPECT_TRUE(std::filesystem::exists(p)) << p;
}

// ---------------------------------------------------------------- input scripts

TEST(InputScript, AllActionKindsAreReadAndSortedByFrame) {
  // The entries are out of order on purpose: frames 12, 0, 40, 50, 60, 61, 12 must come out as 0,
  // 12, 12, 40, 50, 60, 61. The Jump release is last in the file but belongs at index 2, right
  // after its press.
  const char* text = R"([
    {"frame": 12, "button": "Jump", "down": true},
    {"frame": 0, "axis": "Horizontal", "value": 1},
    {"frame": 40, "key": "R", "down": true, "comment": "restart"},
    {"frame": 50, "touch": 0, "phase": "Began", "x": 100, "y": 200},
    {"frame": 60, "mouse": [10, 20], "buttonDown": 0},
    {"frame": 61, "mouseButton": 0, "down": false},
    {"frame": 12, "button": "Jump", "down": false}
  ])";
  InputScript s;
  std::vector<std::string> errors;
  // The message is built only when Parse fails, so errors[0] relies on a failed Parse having
  // reported at least one error.
  ASSERT_TRUE(s.Parse(text, "demo.json", errors)) << errors[0];
  ASSERT_EQ(s.actions().size(), 7u);
  EXPECT_EQ(s.actions()[0].kind, InputAction::Kind::Axis);
  EXPECT_EQ(s.actions()[1].frame, 12);
  EXPECT_TRUE(s.actions()[1].down);  // same frame keeps file order
  EXPECT_FALSE(s.actions()[2].down);
  EXPECT_EQ(s.actions()[3].name, "R");
  EXPECT_EQ(s.actions()[4].phase, TouchPhase::Began);
  EXPECT_EQ(s.actions()[4].position, (Vec2{100, 200}));
  EXPECT_EQ(s.actions()[5].buttonDown, 0);
  EXPECT_EQ(s.actions()[6].kind, InputAction::Kind::MouseButton);
  EXPECT_EQ(s.lastFrame(), 61);
  // The default run length goes beyond the last action, here 122 frames for a script ending at
  // frame 61, so the run does not stop on the action itself.
  EXPECT_EQ(DefaultHeadlessFrames(s), 122);

  // The other accepted form: an object holding the list under "actions", with a comment allowed
  // beside it.
  InputScript wrapped;
  ASSERT_TRUE(wrapped.Parse(R"({"comment": "x", "actions": [{"frame": 3, "key": "F12", "down": true}]})", "w.json", errors));
  EXPECT_EQ(wrapped.lastFrame(), 3);
}

TEST(InputScript, MistakesNameTheFileTheEntryAndTheField) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"[{\"frame\": 1, \"button\": \"Jump\"", "s.json: broken JSON"},
      {"{\"frame\": 1}", "s.json: expected a list of actions"},
      {"[{\"frame\": 1, \"axis\": \"Horizontal\", \"value\": 1e999}]", "s.json: broken JSON"},
      {"[3]", "s.json: entry 0: expected an object"},
      {"[{\"button\": \"Jump\", \"down\": true}]", "entry 0: field frame: missing"},
      {"[{\"frame\": -2, \"button\": \"Jump\", \"down\": true}]", "entry 0: field frame: expected a frame number"},
      {"[{\"frame\": 1.5, \"button\": \"Jump\", \"down\": true}]", "entry 0: field frame"},
      {"[{\"frame\": 1, \"down\": true}]", "entry 0: needs one of button"},
      {"[{\"frame\": 1, \"button\": \"Jump\", \"key\": \"R\", \"down\": true}]", "has more than one"},
      {"[{\"frame\": 0, \"axis\": \"Horizontal\", \"value\": 1}, {\"frame\": 1, \"button\": \"Jump\", \"down\": 1}]",
       "entry 1: field down: expected true or false"},
      {"[{\"frame\": 1, \"button\": \"\", \"down\": true}]", "field button: expected a non-empty name"},
      {"[{\"frame\": 1, \"axis\": \"Horizontal\", \"value\": 3}]", "field value: expected a number in [-1, 1]"},
      {"[{\"frame\": 1, \"axis\": \"Horizontal\"}]", "field value: missing"},
      {"[{\"frame\": 1, \"key\": \"Hyper\", \"down\": true}]", "field key: unknown key \"Hyper\""},
      {"[{\"frame\": 1, \"touch\": 0, \"phase\": \"Tapped\", \"x\": 1, \"y\": 2}]", "field phase: expected Began"},
      {"[{\"frame\": 1, \"touch\": 0, \"phase\": \"Began\", \"x\": 1}]", "field y: missing"},
      {"[{\"frame\": 1, \"touch\": 99, \"phase\": \"Began\", \"x\": 1, \"y\": 1}]", "field touch: expected an integer 0..9"},
      {"[{\"frame\": 1, \"mouse\": [1]}]", "field mouse: expected [x, y]"},
      {"[{\"frame\": 1, \"mouse\": [1, 2], \"buttonDown\": 9}]", "field buttonDown"},
      {"[{\"frame\": 1, \"button\": \"Jump\", \"down\": true, \"downn\": true}]", "field downn: unknown field"},
      // A key given twice would be last-wins without a word.
      {"[{\"frame\": 1, \"button\": \"Jump\", \"down\": true, \"down\": false}]", "s.json: entry 0: field down: duplicate key"},
      {"{\"actions\": [{\"frame\": 1, \"key\": \"R\", \"down\": true}], \"actions\": []}",
       "s.json: duplicate top-level key \"actions\""},
      {"{\"actions\": [{\"frame\": 0, \"key\": \"R\", \"down\": true}, {\"frame\": 2, \"frame\": 3, \"key\": \"R\", \"down\": true}]}",
       "s.json: entry 1: field frame: duplicate key"},
      {"{\"actions\": [], \"extra\": 1}", "s.json: unknown top-level key \"extra\""},
  };
  for (auto& c : cases) {
    InputScript s;
    std::vector<std::string> errors;
    EXPECT_FALSE(s.Parse(c.text, "s.json", errors)) << c.text;
    bool found = false;
    // A script may report several errors, so the expected text may be in any of them, not just the
    // first.
    for (auto& e : errors) found |= e.find(c.message) != std::string::npos;
    // The empty check keeps the failure message from indexing an empty list when Parse refuses a
    // script without saying why.
    EXPECT_TRUE(found) << c.text << "\n" << (errors.empty() ? "(no error)" : errors[0]);
  }
}

TEST(InputScript, ABrokenScriptStopsTheRunWithExitCodeTwo) {
  // The process id in the name keeps test processes running at the same time from overwriting each
  // other's script.
  std::string path = std::filesystem::temp_directory_path() / ("bw_script_" + std::to_string(::getpid()) + ".json");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before Run reads it. Entry 0 is valid, so the error must name entry 1, counting from
  // zero.
  std::ofstream(path) << R"([{"frame": 0, "axis": "Horizontal", "value": 1}, {"frame": "soon", "key": "R", "down": true}])";
  RunOptions o;
  o.scenePath = std::string(BW_SOURCE_DIR) + "/assets/scenes/test/example.json";
  o.headless = true;
  o.memoryPrefs = true;
  o.inputPath = path;
  testing::internal::CaptureStderr();
  RunResult r = bw::Run(o);
  std::string err = testing::internal::GetCapturedStderr();
  std::filesystem::remove(path);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(err.find(path + ": entry 1: field frame"), std::string::npos) << err;
  // The script is refused before the first frame, not when the run reaches the bad entry.
  EXPECT_EQ(r.frames, 0);

  const std::string folder = std::filesystem::temp_directory_path().string();
  // A missing file and a folder get different messages. The other options stay as set above, so
  // only the input path changes.
  for (const std::string& line : {std::string("/nonexistent/script.json: cannot open the input script"),
                                  folder + ": is a folder, not an input script"}) {
    // The path is cut from the expected line itself, up to the first colon and space:
    // "/nonexistent/script.json: cannot open the input script" gives "/nonexistent/script.json".
    // This needs a path that contains no such pair.
    o.inputPath = line.substr(0, line.find(": "));
    testing::internal::CaptureStderr();
    EXPECT_EQ(bw::Run(o).exitCode, 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(line), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace bw
