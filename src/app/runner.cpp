/*
 * Turns a command line into one run of the game. Parsing fills the options, the data folder is
 * located, and a Session is opened, stepped and finished, its exit code becoming that of the
 * process. Open installs the services and loads the scene, Frame moves input, simulation, drawing
 * and the GUI pass forward by one frame, and Finish writes what the run leaves behind. Frame
 * relies on a successful Open, because it uses the scene and services set up there. Failures to
 * write a file are gathered in the session's exit code instead of stopping the loop, so they
 * surface at the end.
 */
#include "app/runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/io/audio.h"
#include "platform/io/input.h"
#include "platform/io/prefs.h"
#include "platform/base/random.h"
#include "platform/render/png_file.h"
#include "platform/render/render.h"
#include "platform/scene/scene_io.h"
#include "platform/diag/trace.h"
#include "platform/render/window.h"

#ifndef BW_BINARY_DIR
#define BW_BINARY_DIR ""
#endif
#ifndef BW_SOURCE_DIR
#define BW_SOURCE_DIR ""
#endif

namespace bw {

namespace {

// stat follows symbolic links, so a link to a regular file counts, while a folder or an
// unreachable path does not.
bool FileExists(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDir(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates missing parents first by recursion: "a/b/c" goes down to "a", which has no slash, then
// makes each level on the way back. An empty path succeeds, and s > 0 keeps "/shots" from
// recursing into the root.
bool MakeDirs(const std::string& dir) {
  if (dir.empty() || IsDir(dir)) return true;
  size_t s = dir.find_last_of('/');
  if (s != std::string::npos && s > 0 && !MakeDirs(dir.substr(0, s))) return false;
  // The second IsDir covers a mkdir that fails because the folder is already there. For "shots/"
  // the recursion has just made "shots", so mkdir reports an error although the result is what was
  // wanted.
  return ::mkdir(dir.c_str(), 0755) == 0 || IsDir(dir);
}

std::string ExeDir(const std::string& argv0) {
  char buf[4096];
  // readlink adds no terminating zero, so the string is built from the returned length. If the
  // link cannot be read, argv0 stands in, and a name without a slash gives the current folder.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p = n > 0 ? std::string(buf, static_cast<size_t>(n)) : argv0;
  size_t s = p.find_last_of('/');
  return s == std::string::npos ? "." : p.substr(0, s);
}

// Plain decimal digits, with a minus sign only where negatives are meant: strtoll and
// strtoull would also take leading blanks and a plus sign, and strtoull wraps "-1".
bool PlainDecimal(const std::string& s, bool allowMinus) {
  size_t start = allowMinus && !s.empty() && s[0] == '-' ? 1 : 0;
  // Demanding more characters than `start` turns down both an empty string and a lone "-".
  return s.size() > start && s.find_first_not_of("0123456789", start) == std::string::npos;
}

// Parses a whole number within lo..hi, both ends included. A minus sign is accepted only when lo
// is negative, and `out` keeps its old value on failure.
bool ParseInt(const std::string& s, long long lo, long long hi, long long& out) {
  if (!PlainDecimal(s, lo < 0)) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so a stale value would reject
  // a good number.
  errno = 0;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno || !end || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Takes forms such as "0.5", ".5" and "1e-3". The character filter alone would let "1-2" through;
// the stream checks below refuse it because the text is not one complete number.
bool ParseDouble(const std::string& s, double& out) {
  // A number as written in docs: no blanks, no sign in front.
  if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '.') ||
      s.find_first_not_of("0123456789.eE+-") != std::string::npos)
    return false;
  // strtod follows the locale; the C locale is what we document, so parse by hand-ish.
  std::istringstream in(s);
  // Under a locale with a decimal comma, "0.5" would otherwise not be read as one half.
  in.imbue(std::locale::classic());
  double v;
  in >> v;
  // Reaching the end of the stream proves that no characters were left over after the number.
  if (!in || !in.eof() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// SDL's dummy and offscreen drivers count as no display even when DISPLAY is set. A variable that
// is set but empty counts as unset.
bool HasDisplay() {
  const char* drv = std::getenv("SDL_VIDEODRIVER");
  if (drv && (std::strcmp(drv, "dummy") == 0 || std::strcmp(drv, "offscreen") == 0)) return false;
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

}  // namespace

// The defaults quoted here are plain text, so a change to RunOptions or to the limits in
// ParseCommandLine has to be repeated by hand.
std::string UsageText() {
  return R"(Usage: bloomwick [options]

Bloomwick: a small character carries a light through dark levels, waking flowers.

Options:
  --scene FILE             scene to play (default: the shipped assets/scenes/game.json)
  --prefs FILE             preference store (default: $XDG_DATA_HOME/bloomwick/prefs.json
                           or ~/.local/share/bloomwick/prefs.json)
  --seed N                 seed of the game's random numbers (default 1)
  --window WxH             window size in pixels (default 1280x720)
  --fullscreen             full-screen window
  --renderer R             auto, gpu or software: how a window is drawn (default auto:
                           the GPU when there is one, else the game's software renderer)
  --mute                   no sound
  --debug                  the developer's controls (level skip, hint toggles, goal replay,
                           every level button); off by default
  --title, --no-title      open on the title screen, or play at once (default: the title,
                           unless an input script drives the run)
  --log-level LEVEL        verbose, info, warning or error: the least level printed on the
                           terminal (default warning); verbose adds the game's own account
                           of its flow (cut-scenes, scores), which traces always keep
  --headless               no window; fixed frame time; software rendering only for screenshots
  --frames N               stop after N rendered frames
  --frame-time S           headless frame time in seconds (default 0.0166667 = 1/60)
  --input FILE             play a JSON input script (timed buttons, axes, keys, mouse, touches)
  --trace FILE             write one JSON line per fixed step (see docs/command-line.md)
  --screenshot FILE.png    write the last frame as PNG
  --screenshot-every N DIR write every Nth frame as DIR/frame-NNNNNN.png
  --validate               load the scene (and input script), report every problem, exit
  --version                print the version and exit
  --help                   this text

Exit codes: 0 success, 1 runtime failure, 2 bad arguments or an invalid scene or input file.
)";
}

// Works in two passes: the arguments are first split into a flat list, then read in order. Options
// are stored as they are met, so a repeated one overrides the earlier value and an error leaves
// the preceding ones set in `o`. Help and version return at once, leaving the rest of the line
// unread.
ParseStatus ParseCommandLine(int argc, const char* const* argv, RunOptions& o, std::string& error) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // --name=value is the same as --name value.
    size_t eq = a.find('=');
    // Only the first equals sign splits, so "--scene=a=b.json" gives the value "a=b.json". A flag
    // that takes no value, as in "--mute=1", leaves "1" behind as an unknown option.
    if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
      args.push_back(a.substr(0, eq));
      args.push_back(a.substr(eq + 1));
    } else {
      args.push_back(a);
    }
  }
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      // Moving `i` forward keeps the loop from reading the value as an option. `a` is a reference
      // to the option's own element, so later messages still name the option and not its value.
      out = args[++i];
      return true;
    };
    // A file or folder: an empty one would quietly mean "none".
    auto path = [&](std::string& out) {
      if (!value(out)) return false;
      if (!out.empty()) return true;
      error = a + " needs a file name, got an empty one";
      return false;
    };
    std::string v;
    long long n = 0;
    if (a == "--help" || a == "-h") {
      o.help = true;
      return ParseStatus::Help;
    } else if (a == "--version") {
      return ParseStatus::Version;
    } else if (a == "--scene") {
      if (!path(o.scenePath)) return ParseStatus::Error;
    } else if (a == "--prefs") {
      if (!path(o.prefsPath)) return ParseStatus::Error;
    } else if (a == "--seed") {
      if (!value(v)) return ParseStatus::Error;
      char* end = nullptr;
      errno = 0;
      // The seed covers the full unsigned 64-bit range, which ParseInt's signed type cannot hold.
      // PlainDecimal is what refuses "-1", and errno catches numbers that are too large.
      unsigned long long s = std::strtoull(v.c_str(), &end, 10);
      if (!PlainDecimal(v, false) || errno || !end || *end) {
        error = "--seed expects a non-negative integer, got \"" + v + "\"";
        return ParseStatus::Error;
      }
      o.seed = s;
    } else if (a == "--window") {
      if (!value(v)) return ParseStatus::Error;
      size_t x = v.find('x');
      long long w = 0, h = 0;
      // The missing separator is tested first, so substr never sees npos. "800x600x2" splits at
      // the first x and fails because "600x2" is not a plain number.
      if (x == std::string::npos || !ParseInt(v.substr(0, x), 64, 16384, w) || !ParseInt(v.substr(x + 1), 64, 16384, h)) {
        error = "--window expects WIDTHxHEIGHT (64..16384 each), got \"" + v + "\"";
        return ParseStatus::Error;
      }
      o.windowWidth = static_cast<int>(w);
      o.windowHeight = static_cast<int>(h);
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--renderer") {
      if (!value(v)) return ParseStatus::Error;
      if (v == "auto") o.rendering = WindowRendering::Auto;
      else if (v == "gpu") o.rendering = WindowRendering::Gpu;
      else if (v == "software") o.rendering = WindowRendering::Software;
      else {
        error = "--renderer expects auto, gpu or software, got \"" + v + "\"";
        return ParseStatus::Error;
      }
    } else if (a == "--mute") {
      o.mute = true;
    } else if (a == "--debug") {
      o.debugControls = true;
    } else if (a == "--title") {
      o.title = RunOptions::Title::On;
    } else if (a == "--no-title") {
      o.title = RunOptions::Title::Off;
    } else if (a == "--log-level") {
      if (!value(v)) return ParseStatus::Error;
      // Verbose is not a LogLevel of its own: it means Info plus a flag. The flag is assigned on
      // every use, so a later "--log-level warning" switches it off again.
      o.verboseLog = v == "verbose";
      if (o.verboseLog) o.logLevel = LogLevel::Info;
      else if (!log::ParseLevel(v, o.logLevel)) {
        error = "--log-level expects verbose, info, warning or error, got \"" + v + "\"";
        return ParseStatus::Error;
      }
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--frames") {
      if (!value(v)) return ParseStatus::Error;
      // Zero is valid: the scene is loaded and the run is finished without stepping a frame.
      if (!ParseInt(v, 0, 100000000, n)) {
        error = "--frames expects a number of frames 0..100000000, got \"" + v + "\"";
        return ParseStatus::Error;
      }
      o.frames = static_cast<int>(n);
    } else if (a == "--frame-time") {
      if (!value(v)) return ParseStatus::Error;
      double d = 0;
      if (!ParseDouble(v, d) || d <= 0 || d > 1) {
        error = "--frame-time expects seconds in (0, 1], got \"" + v + "\"";
        return ParseStatus::Error;
      }
      o.frameTime = d;
    } else if (a == "--input") {
      if (!path(o.inputPath)) return ParseStatus::Error;
    } else if (a == "--trace") {
      if (!path(o.tracePath)) return ParseStatus::Error;
    } else if (a == "--screenshot") {
      if (!path(o.screenshotPath)) return ParseStatus::Error;
    } else if (a == "--screenshot-every") {
      if (!value(v)) return ParseStatus::Error;
      // This option takes two values, a number and then a folder. Both "--screenshot-every 10
      // shots" and "--screenshot-every=10 shots" work, since the equals form was already split.
      if (!ParseInt(v, 1, 100000000, n)) {
        error = "--screenshot-every expects N (frames, at least 1) and a folder, got \"" + v + "\"";
        return ParseStatus::Error;
      }
      o.screenshotEvery = static_cast<int>(n);
      // Replaces the message set by value(), so a missing folder and an empty one read the same.
      if (!value(o.screenshotDir) || o.screenshotDir.empty()) {
        error = "--screenshot-every needs a folder after the number";
        return ParseStatus::Error;
      }
    } else if (a == "--validate") {
      o.validate = true;
    } else {
      error = "unknown option \"" + a + "\" (see --help)";
      return ParseStatus::Error;
    }
  }
  return ParseStatus::Ok;
}

#ifndef BW_VERSION
#define BW_VERSION "0"
#endif
const char* VersionText() { return BW_VERSION; }

std::string DataDir(const std::string& argv0) {
  // An explicit choice wins; a path that does not hold the game is still the answer, so
  // the error names it instead of quietly playing data from somewhere else.
  if (const char* env = std::getenv("BLOOMWICK_DATA_DIR"); env && *env) return env;
  const std::string exe = ExeDir(argv0);
  // Installed: <prefix>/bin/bloomwick beside <prefix>/share/bloomwick.
  const std::string installed = exe + "/../share/bloomwick";
  // The scene file serves as the mark of a complete data folder; a bare share/bloomwick folder is
  // not enough.
  if (FileExists(installed + "/assets/scenes/game.json")) return installed;
  // Run from the build folder it was built in: the source tree's data.
  const std::string build = BW_BINARY_DIR;
  // The added slash makes the prefix end at a folder boundary: with a build folder "/work/build",
  // "/work/build/bin" matches but "/work/build2" does not.
  const bool inBuild = !build.empty() && (exe == build || exe.rfind(build + "/", 0) == 0);
  if (inBuild && FileExists(std::string(BW_SOURCE_DIR) + "/assets/scenes/game.json"))
    return BW_SOURCE_DIR;
  // Nothing was found, yet the installed location is returned so that Main can name a folder in
  // its message.
  return installed;
}

// An empty result is the signal for "not found"; callers test for it before loading.
std::string ResolveScenePath(const std::string& argv0) {
  const std::string path = DataDir(argv0) + "/assets/scenes/game.json";
  return FileExists(path) ? path : "";
}

int DefaultHeadlessFrames(const InputScript& script) {
  // Frames count from 0. With a last action at frame 100 the run has 161 frames, 0 to 160, which
  // leaves 60 after the action.
  return script.empty() ? 600 : script.lastFrame() + 61;
}

// ---------------------------------------------------------------- Session

Session::Session() = default;

// A session dropped without Finish still writes its results. This has to happen before the scene
// is released, because Finish reaches the preferences through it. A failed Open has already set
// m_Finished, so nothing is written then.
Session::~Session() {
  if (!m_Finished && m_Scene) Finish();
  // The scene (and its renderer) goes before the window it draws into.
  m_Scene.reset();
  m_Window.reset();
}

// Problems in the scene, bindings or input script are collected and returned together with code 2.
// A trace that cannot be installed or a screenshot folder that cannot be made gives code 1.
bool Session::Open(const RunOptions& o, std::string& errors) {
  m_Options = o;
  m_ExitCode = 0;
  auto fail = [&](const std::string& e, int code) {
    errors += e;
    // The collected text already ends in a newline, so one is added only where it is missing.
    if (!e.empty() && e.back() != '\n') errors += "\n";
    m_ExitCode = code;
    m_Finished = true;
    return false;
  };
  std::string scenePath = o.scenePath;
  if (scenePath.empty() && o.sceneText.empty()) {
    // No program name is known here, so the lookup depends on /proc/self/exe. Main resolves the
    // path beforehand with argv[0].
    scenePath = ResolveScenePath("");
    if (scenePath.empty()) return fail("cannot find the shipped scene assets/scenes/game.json; pass --scene FILE", 2);
  }
  m_Options.scenePath = scenePath;
  log::SetConsoleLevel(o.logLevel);
  log::SetConsoleVerbose(o.verboseLog);
  // Seeding comes before loading, so numbers drawn from the global generator while components wake
  // also follow from the seed.
  Random::Global().Seed(o.seed);

  // The input script first: a broken one is reported even when the scene is fine.
  std::vector<std::string> scriptErrors;
  if (!o.inputText.empty())
    m_Script.Parse(o.inputText, o.inputPath.empty() ? "<input>" : o.inputPath, scriptErrors);
  else if (!o.inputPath.empty())
    m_Script.Load(o.inputPath, scriptErrors);

  m_Scene = std::make_unique<Scene>();
  Scene& scene = *m_Scene;

  // Services exist before the scene's components wake, so Awake sees them.
  if (!o.validate) {
    // memoryPrefs takes precedence over prefsPath and is passed on as an empty path.
    Prefs& prefs =
        Prefs::Install(scene, o.memoryPrefs ? std::string() : (o.prefsPath.empty() ? Prefs::DefaultPath() : o.prefsPath));
    // Only this load problem stops the run. With others the game goes on, and Finish reports that
    // progress was not saved.
    if (prefs.loadProblem() == Prefs::LoadProblem::NotAFile) return fail(prefs.loadError(), 2);
    Audio::Of(scene).OpenDevice(o.mute || o.headless);
    if (!o.tracePath.empty() || o.traceInMemory) {
      std::string err;
      m_Recorder = trace::Recorder::Install(scene, o.traceInMemory ? std::string() : o.tracePath, err);
      if (!m_Recorder) return fail(err, 1);
    }
    // Lacking a display or a window is not an error. From here on m_Window, not o.headless,
    // decides about pacing, drawing and the planned length, so a run that fell back behaves like a
    // headless one.
    bool wantWindow = !o.headless;
    if (wantWindow && !HasDisplay() && !o.windowWithoutDisplay) {
      std::fprintf(stderr, "No display found; running headless.\n");
      wantWindow = false;
    }
    if (wantWindow) {
      std::string err;
      m_Window = Window::Create("Bloomwick", o.windowWidth, o.windowHeight, o.fullscreen, err);
      if (!m_Window) std::fprintf(stderr, "Cannot open a window (%s); running headless.\n", err.c_str());
    }
    if (m_Window) {
      // Without a window a renderer is made only when a screenshot was asked for. Otherwise
      // m_Renderer stays null and code that draws must check it.
      m_Renderer = &Renderer::CreateForWindow(scene, *m_Window, o.rendering);
    } else if (!o.screenshotPath.empty() || o.screenshotEvery > 0) {
      m_Renderer = &Renderer::CreateSoftware(scene, o.windowWidth, o.windowHeight);
    }
  }

  SceneLoadOptions lo;
  // Validation loads the objects without waking them, since the services they would look for were
  // not installed.
  lo.awaken = !o.validate;
  SceneLoadResult res = o.sceneText.empty() ? LoadSceneFile(scenePath, scene, lo)
                                            : LoadSceneText(o.sceneText, scenePath.empty() ? "<scene>" : scenePath, scene, lo);
  if (o.debugControls) scene.debugControls = true;
  // Auto counts a script given as text the same as one given as a file.
  scene.app.titleScreen = o.title == RunOptions::Title::On ||
                          (o.title == RunOptions::Title::Auto && o.inputPath.empty() && o.inputText.empty());
  scene.app.fullscreen = m_Window ? m_Window->fullscreen() : o.fullscreen;
  scene.app.fullscreenWanted = scene.app.fullscreen;
  std::string all;
  for (auto& e : res.errors) all += e.ToString() + "\n";
  {
    Input& in = Input::Of(scene);
    std::string err;
    // Names are checked only when the bindings, the scene and the script all loaded without
    // errors. Checking against incomplete bindings would bury the real problem under follow-on
    // messages.
    if (!in.LoadBindings(SceneInputBindingsJson(scene), err))
      all += (scenePath.empty() ? std::string("<scene>") : scenePath) + ": field settings.input: " + err + "\n";
    else if (res.ok() && scriptErrors.empty())
      m_Script.CheckNames(in, scriptErrors);
    // Input uses the size of the picture actually drawn, which need not be the size requested for
    // the window.
    if (m_Renderer)
      in.SetScreenSize(m_Renderer->width(), m_Renderer->height());
    else
      in.SetScreenSize(o.windowWidth, o.windowHeight);
  }
  for (auto& e : scriptErrors) all += e + "\n";
  if (!all.empty()) return fail(all, 2);

  // An explicit count wins even with a window. Testing m_Window gives a run that fell back to
  // headless a finite length; without that it would have no window to close and could go on
  // forever.
  if (o.frames >= 0) m_PlannedFrames = o.frames;
  else if (!m_Window) m_PlannedFrames = DefaultHeadlessFrames(m_Script);
  else m_PlannedFrames = -1;
  if (o.screenshotEvery > 0 && !MakeDirs(o.screenshotDir)) return fail("cannot create the folder " + o.screenshotDir, 1);
  // The clock is started last so that loading time is not counted into the first frame.
  m_LastTicks = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return true;
}

// Returns false when the window was closed or the game asked to quit, but a frame already under
// way is still completed. While the window is hidden it returns early without raising m_Frame, so
// the input script waits as well.
bool Session::Frame() {
  Scene& scene = *m_Scene;
  bool open = true;
  float dt = static_cast<float>(m_Options.frameTime);
  Input& in = Input::Of(scene);
  // Must precede Pump and Apply, which both feed this frame's input.
  in.BeginFrame();
  if (m_Window) {
    open = m_Window->Pump(in);
    if (!m_Window->shown()) {
      // Minimised or hidden: the game stands still (no steps, no drawing) until it is
      // back, and the time away does not count as a frame's time.
      if (open) m_Window->WaitForEvents(100);
      m_LastTicks = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
      // Zero means no schedule, so the next visible frame is timed from m_LastTicks.
      m_NextDue = 0;
      return open;
    }
    // A window drawn in software has no vsync to pace it: frames start on a 60 Hz
    // schedule, so oversleeping one frame is made up by the next; a frame that ran late
    // by more than a whole period starts the schedule again.
    if (m_Renderer && m_Renderer->windowSoftware() && m_LastTicks != 0) {
      using Clock = std::chrono::steady_clock;
      const Clock::duration period = std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(16667));
      Clock::time_point due = m_NextDue ? Clock::time_point(Clock::duration(m_NextDue))
                                        : Clock::time_point(Clock::duration(m_LastTicks)) + period;
      const Clock::time_point now = Clock::now();
      // Say a frame is due at 100 ms. Arriving at 95 it sleeps, and the next is due at 116.667
      // even if it wakes at 103. Arriving at 110 it starts at once and keeps that schedule.
      // Arriving at 130, more than a period late, it restarts there and the next is due at
      // 146.667.
      if (now > due + period) due = now;
      std::this_thread::sleep_until(due);
      m_NextDue = static_cast<uint64_t>((due + period).time_since_epoch().count());
    }
    // Real time between frames, clamped so a stall (a dragged window, a breakpoint)
    // does not turn into a burst of catch-up steps.
    uint64_t now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // Converts clock ticks to seconds through the clock's own period; with nanosecond ticks,
    // 16667000 becomes 0.016667.
    double secs = static_cast<double>(now - m_LastTicks) * std::chrono::steady_clock::period::num /
                  std::chrono::steady_clock::period::den;
    m_LastTicks = now;
    // A two-second stall counts as 0.1 s, and the lower bound keeps the step above zero.
    dt = static_cast<float>(std::clamp(secs, 0.0005, 0.1));
  }
  // Scripted actions come after the window's own events and before the step, so the scene sees
  // both in the same frame.
  m_Script.Apply(m_Frame, in);
  scene.RunFrame(dt);
  // Without a window the software renderer draws only the frames that are written: the
  // screenshot every N frames and the last one.
  const bool shotDue = m_Options.screenshotEvery > 0 && (m_Frame + 1) % m_Options.screenshotEvery == 0;
  // With 300 planned frames this holds at m_Frame 299. An open-ended run has no known last frame,
  // so it is never true there and Finish takes whatever was drawn last.
  const bool lastDue = !m_Options.screenshotPath.empty() && m_PlannedFrames >= 0 && m_Frame + 1 >= m_PlannedFrames;
  m_Rendered = false;
  if (m_Renderer && (m_Window || shotDue || lastDue)) RenderNow();
  scene.RunGUI();
  Prefs::Of(scene).EndOfFrame(scene);  // the GUI pass may have changed it too
  ++m_Frame;
  if (scene.app.fullscreenChanged) {
    // Cleared first so that one request is served once. The state is then read back from the
    // window, because the switch may not have taken effect; without a window the wish itself is
    // recorded.
    scene.app.fullscreenChanged = false;
    if (m_Window) m_Window->SetFullscreen(scene.app.fullscreenWanted);
    scene.app.fullscreen = m_Window ? m_Window->fullscreen() : scene.app.fullscreenWanted;
  }
  if (scene.app.quit) open = false;
  if (shotDue) {
    char name[64];
    // m_Frame has already been raised, so with N = 10 the first file is frame-000010.png, written
    // after ten frames.
    std::snprintf(name, sizeof name, "/frame-%06d.png", m_Frame);
    if (!QueueShot(m_Options.screenshotDir + name)) m_ExitCode = 1;
  }
  return open;
}

void Session::Frames(int n) {
  for (int i = 0; i < n; ++i)
    if (!Frame()) break;
  // Waits for queued pictures, so they have been dealt with before the caller looks for the files.
  if (!FlushShots()) m_ExitCode = 1;
}

// Pixels are read here, in step with the loop, and only the writing is handed over, so the next
// frame can be drawn meanwhile. Without a renderer SaveShot logs the error.
bool Session::QueueShot(const std::string& path) {
  if (!m_Renderer) return SaveShot(path);
  if (!m_Rendered && !m_Window) RenderNow();
  std::vector<uint32_t> px;
  if (!m_Renderer->ReadPixels(px)) {
    log::Error("cannot write screenshot \"" + path + "\": no frame");
    return false;
  }
  if (!m_ShotWriter) m_ShotWriter = std::make_unique<ScreenshotWriter>();
  m_ShotWriter->Write(path, std::move(px), m_Renderer->width(), m_Renderer->height());
  // A false result may therefore concern an earlier picture and not the one just queued.
  return ReportShotErrors();  // failures of earlier writes are told as soon as they are known
}

bool Session::FlushShots() {
  // The writer is created by the first queued shot, so having none means there is nothing to wait
  // for.
  if (!m_ShotWriter) return true;
  m_ShotWriter->Flush();
  return ReportShotErrors();
}

// Needs m_ShotWriter to exist; both callers make sure of that.
bool Session::ReportShotErrors() {
  bool ok = true;
  for (const std::string& e : m_ShotWriter->TakeErrors()) {
    log::Error(e);
    ok = false;
  }
  return ok;
}

void Session::RenderNow() {
  m_Renderer->RenderFrame();
  // Frame clears this flag before deciding whether to draw, which lets the screenshot code tell a
  // current picture from an old one.
  m_Rendered = true;
}

bool Session::SaveShot(const std::string& path) {
  if (m_Renderer) {
    if (!m_Rendered && !m_Window) RenderNow();  // a frame that was not drawn (an early stop)
    return m_Renderer->SaveScreenshot(path);
  }
  log::Error("No renderer for the screenshot " + path);
  return false;
}

// Can be called again: later calls return the stored code. A failed step sets the code to 1 and
// the rest still run, so a screenshot that cannot be written does not cost the player's progress.
int Session::Finish() {
  if (m_Finished) return m_ExitCode;
  m_Finished = true;
  // A validating session never installed preferences, so it has to leave before they are fetched
  // below.
  if (!m_Scene || m_Options.validate) return m_ExitCode;
  if (!FlushShots()) m_ExitCode = 1;
  if (!m_Options.screenshotPath.empty()) {
    // "out/last.png" gives "out", while "last.png" gives an empty folder, which MakeDirs accepts.
    // Its result is not checked because SaveShot reports a failure anyway.
    std::string dir = m_Options.screenshotPath.substr(0, m_Options.screenshotPath.find_last_of('/') == std::string::npos
                                                             ? 0
                                                             : m_Options.screenshotPath.find_last_of('/'));
    MakeDirs(dir);
    if (!SaveShot(m_Options.screenshotPath)) m_ExitCode = 1;
  }
  Prefs& p = Prefs::Of(*m_Scene);
  // Preferences that did not load properly are not saved here, so the file with the problem is not
  // replaced by this run's values.
  if (p.loadProblem() != Prefs::LoadProblem::None) {
    log::Error("Progress of this run was not saved: " + p.loadError());
    m_ExitCode = 1;
  } else if (p.dirty() && !p.Save()) {
    m_ExitCode = 1;
  }
  if (m_Recorder && !m_Recorder->Close()) {
    log::Error("Could not write the trace file " + m_Options.tracePath);
    m_ExitCode = 1;
  }
  return m_ExitCode;
}

// ---------------------------------------------------------------- Run / Main

RunResult Run(const RunOptions& options) {
  RunResult r;
  Session s;
  std::string errors;
  if (!s.Open(options, errors)) {
    std::fputs(errors.c_str(), stderr);
    r.exitCode = s.exitCode();
    r.error = errors;
    return r;
  }
  // Nothing is stepped; the destructor's call to Finish returns early because of the same option.
  if (options.validate) {
    std::printf("%s: OK (%zu objects)\n", s.options().scenePath.c_str(), s.scene().objects().size());
    r.exitCode = 0;
    return r;
  }
  // A negative plan loops until Frame returns false. Frames spent hidden do not raise s.frame(),
  // so --frames counts only frames that were played.
  const int planned = s.plannedFrames();
  while (planned < 0 || s.frame() < planned)
    if (!s.Frame()) break;
  r.frames = s.frame();
  r.exitCode = s.Finish();
  if (r.exitCode == 0 && !options.screenshotPath.empty()) std::printf("Screenshot: %s\n", options.screenshotPath.c_str());
  return r;
}

// Requested text goes to stdout with code 0, and argument errors go to stderr with code 2.
int Main(int argc, const char* const* argv) {
  RunOptions o;
  std::string error;
  switch (ParseCommandLine(argc, argv, o, error)) {
    case ParseStatus::Help: std::fputs(UsageText().c_str(), stdout); return 0;
    case ParseStatus::Version: std::printf("bloomwick %s\n", VersionText()); return 0;
    case ParseStatus::Error: std::fprintf(stderr, "bloomwick: %s\n", error.c_str()); return 2;
    case ParseStatus::Ok: break;
  }
  if (o.scenePath.empty()) {
    // Resolved here, where argv[0] is at hand, so that a failure can name the folder that was
    // searched.
    o.scenePath = ResolveScenePath(argc > 0 ? argv[0] : "");
    if (o.scenePath.empty()) {
      const std::string data = DataDir(argc > 0 ? argv[0] : "");
      std::fprintf(stderr, "bloomwick: cannot find %s/assets/scenes/game.json; pass --scene FILE or set BLOOMWICK_DATA_DIR\n",
                   data.c_str());
      return 2;
    }
  }
  return Run(o).exitCode;
}

}  // namespace bw
