// The shipped game: scene load time and peak memory; headless simulation speed with its
// demo input (the frame loop alone, and a whole `bloomwick` run with its start), with and
// without software rendering; the start of a run; the frame loop with 5,000 inert objects
// added far from the play (the software-rendered frame is bench_shipped_frame's). Skips
// what is not in the tree yet.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/runner.h"
#include "bench_support.h"
#include "platform/render/render.h"
#include "platform/scene/scene_io.h"

namespace bw {
namespace {

const std::string kScene = std::string(BW_SOURCE_DIR) + "/assets/scenes/game.json";
const std::string kDemo = std::string(BW_SOURCE_DIR) + "/assets/input/demo.json";

bool HaveScene() { return std::filesystem::exists(kScene); }

using bench::Median;

double LoadMillis() {
  auto t0 = std::chrono::steady_clock::now();
  {
    Scene scene;
    SceneLoadResult r = LoadSceneFile(kScene, scene);
    if (!r.ok()) {
      std::fprintf(stderr, "bench_scene: %s", r.Report().c_str());
      return -1;
    }
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_LoadShippedScene(benchmark::State& state) {
  if (!HaveScene()) {
    state.SkipWithError("assets/scenes/game.json is not there yet");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(LoadMillis());
}
BENCHMARK(BM_LoadShippedScene)->Unit(benchmark::kMillisecond);

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The shipped scene with `count` inert objects far from the play: half of them active
// (a box collider and a mesh on each, nothing that works per frame), half inside an
// inactive parent, like the objects of a level that is not being played.
std::string SceneWithExtraObjects(int count) {
  std::string text = ReadFile(kScene);
  const std::string key = "\"objects\": [";
  const size_t at = text.find(key);
  if (at == std::string::npos) return text;
  auto object = [](int i, float x) {
    return "{\"name\": \"Extra " + std::to_string(i) + "\", \"transform\": {\"position\": [" + std::to_string(x) +
           ", " + std::to_string(-400 - (i % 50) * 3) + ", 0]}, \"components\": [{\"type\": \"BoxCollider\", " +
           "\"size\": [2, 1, 2]}, {\"type\": \"MeshRenderer\", \"size\": [2, 1, 1], \"color\": \"#1c2133\"}]}";
  };
  std::string extra;
  const int active = count / 2;
  for (int i = 0; i < active; ++i) extra += object(i, -3000.0f + static_cast<float>(i / 50) * 4) + ",";
  extra += "{\"name\": \"Extra level\", \"active\": false, \"children\": [";
  for (int i = active; i < count; ++i) {
    if (i > active) extra += ',';
    extra += object(i, 3000.0f + static_cast<float>(i / 50) * 4);
  }
  extra += "]},";
  text.insert(at + key.size(), extra);
  return text;
}

// Game seconds simulated per wall-clock second over the demo (or 30 s without one).
double SimulationSpeed(bool render, const std::string& sceneText = "") {
  RunOptions o;
  o.scenePath = kScene;
  o.sceneText = sceneText;
  o.headless = true;
  o.mute = true;
  o.memoryPrefs = true;
  o.logLevel = LogLevel::Error;
  if (std::filesystem::exists(kDemo)) o.inputPath = kDemo;
  if (render) o.screenshotPath = "/dev/null";  // any screenshot request brings the software renderer
  Session s;
  std::string err;
  if (!s.Open(o, err)) {
    std::fprintf(stderr, "bench_scene: %s", err.c_str());
    return -1;
  }
  const int frames = o.inputPath.empty() ? 1800 : s.plannedFrames();
  auto t0 = std::chrono::steady_clock::now();
  s.Frames(frames);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return frames * o.frameTime / wall;
}

// Seconds of a whole `bloomwick` process (start, play, exit) with these arguments.
double ProcessSeconds(const std::vector<std::string>& args) {
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    static std::string exe = BW_BLOOMWICK;
    argv.push_back(exe.data());
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (int fd = open("/dev/null", O_WRONLY); fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Each group of figures prints its lines; false when a run failed.
bool LoadFigures() {
  std::vector<double> loads;
  for (int i = 0; i < 7; ++i) {
    double ms = LoadMillis();
    if (ms < 0) return false;
    loads.push_back(ms);
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("figure scene_load_ms %.3f ms\n", Median(loads));
  std::printf("figure scene_peak_rss_mb %.1f MB\n", static_cast<double>(ru.ru_maxrss) / 1024.0);
  return true;
}

bool SpeedFigures() {
  std::vector<double> plain, drawn;
  for (int i = 0; i < 3; ++i) {
    plain.push_back(SimulationSpeed(false));
    drawn.push_back(SimulationSpeed(true));
  }
  double p = Median(plain), d = Median(drawn);
  if (p < 0 || d < 0) return false;
  std::printf("figure headless_speed %.2f game_s_per_s\n", p);
  std::printf("figure headless_speed_software_render %.2f game_s_per_s\n", d);
  std::printf("figure software_render_slowdown %.2f ratio\n", p / d);
  return true;
}

// Whole runs, start included: the demo as `bloomwick --headless --input demo.json` plays
// it, and a run of one frame (the start alone). The store is saved at the end of every frame
// that changed it, each save waiting for the disk twice (the file, then its folder), so the
// demo is also run with its store on a RAM disk where there is one: the difference is the
// disk's share.
bool RunFigures() {
  const std::string prefs = (std::filesystem::temp_directory_path() / "bench_scene_prefs.json").string();
  const std::string ramPrefs = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/bench_scene_prefs.json" : "";
  std::vector<double> runs, ramRuns, starts;
  const double demoGameSeconds = [] {
    Session s;
    RunOptions o;
    o.scenePath = kScene;
    o.headless = true;
    o.memoryPrefs = true;
    o.inputPath = kDemo;
    std::string err;
    return s.Open(o, err) ? s.plannedFrames() * o.frameTime : -1.0;
  }();
  if (demoGameSeconds <= 0) return false;
  auto demoRun = [&](const std::string& store) {
    std::filesystem::remove(store);
    double run = ProcessSeconds({"--headless", "--scene", kScene, "--input", kDemo, "--prefs", store});
    std::filesystem::remove(store);
    return run < 0 ? -1.0 : demoGameSeconds / run;
  };
  for (int i = 0; i < 5; ++i) {
    runs.push_back(demoRun(prefs));
    if (!ramPrefs.empty()) ramRuns.push_back(demoRun(ramPrefs));
    double start = ProcessSeconds({"--headless", "--scene", kScene, "--frames", "1", "--prefs", prefs});
    std::filesystem::remove(prefs);
    if (runs.back() < 0 || (!ramRuns.empty() && ramRuns.back() < 0) || start < 0) return false;
    starts.push_back(start * 1000);
  }
  std::printf("figure headless_run_speed %.2f game_s_per_s\n", Median(runs));
  if (!ramRuns.empty()) std::printf("figure headless_run_speed_store_in_ram %.2f game_s_per_s\n", Median(ramRuns));
  std::printf("figure cold_start_ms %.1f ms\n", Median(starts));
  return true;
}

// 5,000 inert objects elsewhere, in alternating runs with the plain scene.
bool ExtraObjectFigures() {
  const std::string extra = SceneWithExtraObjects(5000);
  std::vector<double> ratios, withExtra;
  for (int i = 0; i < 5; ++i) {
    double a = SimulationSpeed(false), b = SimulationSpeed(false, extra);
    if (a < 0 || b < 0) return false;
    withExtra.push_back(b);
    ratios.push_back(a / b);
  }
  std::printf("figure headless_speed_5000_extra_objects %.2f game_s_per_s\n", Median(withExtra));
  std::printf("figure extra_objects_frame_cost %.3f ratio\n", Median(ratios));
  return true;
}

}  // namespace
}  // namespace bw

// `bench_scene --figures=extra,run` measures only those groups of figures (and skips the
// timing loops of the benchmark library); by default everything is measured.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const struct {
    std::string_view name;
    bool (*run)();
  } groups[] = {{"load", bw::LoadFigures}, {"speed", bw::SpeedFigures}, {"run", bw::RunFigures},
                {"extra", bw::ExtraObjectFigures}};
  std::vector<std::string_view> only;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a.substr(0, 10) != "--figures=") {
      std::fprintf(stderr, "bench_scene: unknown argument %s\n", argv[i]);
      return 2;
    }
    for (a.remove_prefix(10); !a.empty();) {
      const size_t comma = a.find(',');
      only.push_back(a.substr(0, comma));
      a.remove_prefix(comma == std::string_view::npos ? a.size() : comma + 1);
    }
  }
  for (std::string_view name : only)
    if (std::none_of(std::begin(groups), std::end(groups), [&](const auto& g) { return g.name == name; })) {
      std::fprintf(stderr, "bench_scene: no figures called %.*s (load, speed, run, extra)\n",
                   static_cast<int>(name.size()), name.data());
      return 2;
    }
  if (only.empty()) benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!bw::HaveScene()) {
    std::printf("bench_scene: assets/scenes/game.json is not there yet; no figures\n");
    return 0;
  }
  for (const auto& g : groups)
    if (only.empty() || std::find(only.begin(), only.end(), g.name) != only.end())
      if (!g.run()) return 1;
  return 0;
}
