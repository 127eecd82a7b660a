// The game's runner: the command line, the windowed and headless loops, tracing,
// screenshots. A library so scenario tests run the real loop in-process:
//
//   bw::RunOptions o;  o.scenePath = "assets/scenes/test/x.json";  o.headless = true;
//   o.memoryPrefs = true;
//   bw::Session s;  std::string err;
//   ASSERT_TRUE(s.Open(o, err)) << err;
//   s.Frames(120);   // the full loop: input, RunFrame, render, GUI pass, prefs flush
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/input_script.h"
#include "platform/scene/core.h"
#include "platform/base/log.h"

namespace bw {

class Window;
class Renderer;
class ScreenshotWriter;
enum class WindowRendering : int;  // platform/render/render.h
namespace trace {
class Recorder;
}

struct RunOptions {
  std::string scenePath;            // "" = the shipped scene, found by ResolveScenePath
  std::string sceneText;            // when set, loaded instead of a file (tests); scenePath labels it
  std::string prefsPath;            // "" = Prefs::DefaultPath()
  bool memoryPrefs = false;         // no file at all (tests)
  uint64_t seed = 1;
  int windowWidth = 1280, windowHeight = 720;
  bool fullscreen = false;
  WindowRendering rendering{};     // --renderer: Auto
  bool mute = false;
  bool debugControls = false;
  // Open on the title screen: Auto = unless an input script drives the run.
  enum class Title { Auto, On, Off };
  Title title = Title::Auto;
  // The terminal shows warnings and errors that report faults; the game's account of its
  // own flow only when verbose.
  LogLevel logLevel = LogLevel::Warning;
  bool verboseLog = false;
  bool headless = false;
  bool windowWithoutDisplay = false;  // open the window even where no display is seen (tests, SDL's dummy driver)
  int frames = -1;                  // -1: until the window closes; headless: see DefaultHeadlessFrames
  double frameTime = 1.0 / 60.0;    // headless frame time, seconds
  std::string inputPath;
  std::string inputText;            // when set, used instead of a file (tests); inputPath labels it
  std::string tracePath;            // "" = no trace; "-" is not special
  bool traceInMemory = false;       // keep trace lines in memory (tests)
  std::string screenshotPath;
  int screenshotEvery = 0;
  std::string screenshotDir;
  bool validate = false;
  bool help = false;
};

enum class ParseStatus { Ok, Help, Version, Error };
// The game's version, from the build.
const char* VersionText();
// Fills `out` from argv (argv[0] is the program). Errors name the option.
ParseStatus ParseCommandLine(int argc, const char* const* argv, RunOptions& out, std::string& error);
std::string UsageText();

// The shipped scene: assets/scenes/game.json in the current directory, next to the
// executable or a few folders above it, or in the source tree. "" if none is found.
// Where the game's data lives: $BLOOMWICK_DATA_DIR, else <exe>/../share/bloomwick when
// installed, else the source tree when run from the build folder it was built in. Never
// the current folder.
std::string DataDir(const std::string& argv0);
std::string ResolveScenePath(const std::string& argv0);

// Headless runs without --frames: one second past the input script's last action, or
// ten seconds without a script.
int DefaultHeadlessFrames(const InputScript& script);

// One run of the game: the scene, its services and the loop.
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Installs the services, loads the scene and the input script. On failure returns
  // false with every problem in `errors` (one per line); exitCode() is then 2.
  bool Open(const RunOptions& options, std::string& errors);
  // One rendered frame: input, fixed steps and updates, render, GUI pass, prefs flush.
  // False once the player closed the window.
  bool Frame();
  void Frames(int n);
  // Screenshot, prefs, trace: the end of a run. Returns the exit code.
  int Finish();

  Scene& scene() { return *m_Scene; }
  int frame() const { return m_Frame; }
  Window* window() const { return m_Window.get(); }
  bool windowed() const { return m_Window != nullptr; }
  const InputScript& script() const { return m_Script; }
  trace::Recorder* recorder() const { return m_Recorder; }
  Renderer* renderer() const { return m_Renderer; }
  const RunOptions& options() const { return m_Options; }
  int exitCode() const { return m_ExitCode; }
  // Planned number of frames (-1: until the window closes).
  int plannedFrames() const { return m_PlannedFrames; }

 private:
  bool SaveShot(const std::string& path);
  // Hands the frame to the background writer (--screenshot-every).
  bool QueueShot(const std::string& path);
  // Waits for queued screenshots; false (errors logged) when one could not be written.
  bool FlushShots();
  bool ReportShotErrors();  // logs the writer's failures so far; false if there were any
  // Draws the current frame (headless runs draw only the frames they write).
  void RenderNow();
  RunOptions m_Options;
  std::unique_ptr<Window> m_Window;
  std::unique_ptr<Scene> m_Scene;
  Renderer* m_Renderer = nullptr;
  trace::Recorder* m_Recorder = nullptr;
  InputScript m_Script;
  int m_Frame = 0;
  int m_PlannedFrames = -1;
  int m_ExitCode = 0;
  bool m_Finished = false;
  bool m_Rendered = false;  // the current frame was drawn
  uint64_t m_LastTicks = 0;
  uint64_t m_NextDue = 0;  // when a window drawn in software starts its next frame
  std::unique_ptr<ScreenshotWriter> m_ShotWriter;
};

struct RunResult {
  int exitCode = 0;
  int frames = 0;
  std::string error;
};
// A whole run as the command line describes it (prints to stdout / stderr).
RunResult Run(const RunOptions& options);
// main(): parse, run, exit code.
int Main(int argc, const char* const* argv);

}  // namespace bw
