// The shipped game: scene load time and peak memory, headless simulation speed with
// its demo input, with and without software rendering, and the time of one software-
// rendered frame. Skips what is not in the tree yet.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/runner.h"
#include "platform/render/render.h"
#include "platform/scene/scene_io.h"

namespace bw {
namespace {

const std::string kScene = std::string(BW_SOURCE_DIR) + "/assets/scenes/game.json";
const std::string kDemo = std::string(BW_SOURCE_DIR) + "/assets/input/demo.json";

bool HaveScene() { return std::filesystem::exists(kScene); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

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

// Game seconds simulated per wall-clock second over the demo (or 30 s without one).
double SimulationSpeed(bool render) {
  RunOptions o;
  o.scenePath = kScene;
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

// Wall-clock milliseconds of each software-rendered frame of the shipped game at
// 1280x720 with its lights on, over the demo (or 600 frames without one). Only the
// render itself is timed: simulation and screenshot writing are left out.
std::vector<double> ShippedFrameMillis() {
  RunOptions o;
  o.scenePath = kScene;
  o.headless = true;
  o.mute = true;
  o.memoryPrefs = true;
  o.logLevel = LogLevel::Error;
  o.windowWidth = 1280;
  o.windowHeight = 720;
  if (std::filesystem::exists(kDemo)) o.inputPath = kDemo;
  o.screenshotPath = "/dev/null";
  Session s;
  std::string err;
  std::vector<double> ms;
  if (!s.Open(o, err) || !s.renderer()) {
    std::fprintf(stderr, "bench_scene: %s", err.c_str());
    return ms;
  }
  Renderer* r = s.renderer();
  const int frames = o.inputPath.empty() ? 600 : s.plannedFrames();
  for (int i = 0; i < frames; ++i) {
    s.Frame();
    auto t0 = std::chrono::steady_clock::now();
    r->RenderFrame();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return ms;
}

}  // namespace
}  // namespace bw

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!bw::HaveScene()) {
    std::printf("bench_scene: assets/scenes/game.json is not there yet; no figures\n");
    return 0;
  }
  std::vector<double> loads;
  for (int i = 0; i < 7; ++i) {
    double ms = bw::LoadMillis();
    if (ms < 0) return 1;
    loads.push_back(ms);
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("figure scene_load_ms %.3f ms\n", bw::Median(loads));
  std::printf("figure scene_peak_rss_mb %.1f MB\n", static_cast<double>(ru.ru_maxrss) / 1024.0);
  std::vector<double> plain, drawn;
  for (int i = 0; i < 3; ++i) {
    plain.push_back(bw::SimulationSpeed(false));
    drawn.push_back(bw::SimulationSpeed(true));
  }
  double p = bw::Median(plain), d = bw::Median(drawn);
  if (p < 0 || d < 0) return 1;
  std::printf("figure headless_speed %.2f game_s_per_s\n", p);
  std::printf("figure headless_speed_software_render %.2f game_s_per_s\n", d);
  std::printf("figure software_render_slowdown %.2f ratio\n", p / d);
  std::vector<double> frameMs = bw::ShippedFrameMillis();
  if (frameMs.empty()) return 1;
  std::printf("figure shipped_frame_ms %.2f ms\n", bw::Median(frameMs));
  return 0;
}
