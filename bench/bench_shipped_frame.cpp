// The software-rendered frame of the shipped game, lights on: every 30th frame of the demo
// (600 frames without one) drawn at 1280x720, 1920x1080 and 3840x2160 on one thread, and
// at 1080p and 4K with the renderer's worker threads. Only the render is timed; the
// simulation between the drawn frames is not.
//   bench_shipped_frame [--size WxH] [--threads N] [--every K] [--repeat R]
// With --size, just that size is measured and printed (for profiling); --repeat draws
// each sampled frame R times.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/runner.h"
#include "bench_support.h"
#include "platform/render/render.h"

namespace bw {
namespace {

const std::string kScene = std::string(BW_SOURCE_DIR) + "/assets/scenes/game.json";
const std::string kDemo = std::string(BW_SOURCE_DIR) + "/assets/input/demo.json";

// The frames' phases (Renderer::Stats), one sample per drawn frame.
struct Phases {
  std::vector<double> world, lightMap, composite, overlay;
};

// Milliseconds per drawn frame; empty when the game cannot be opened.
std::vector<double> ShippedFrameMillis(int w, int h, int threads, int every, int repeat, Phases* phases = nullptr) {
  RunOptions o;
  o.scenePath = kScene;
  o.headless = true;
  o.mute = true;
  o.memoryPrefs = true;
  o.logLevel = LogLevel::Error;
  o.windowWidth = w;
  o.windowHeight = h;
  if (std::filesystem::exists(kDemo)) o.inputPath = kDemo;
  o.screenshotPath = "/dev/null";  // brings the software renderer
  Session s;
  std::string err;
  std::vector<double> ms;
  if (!s.Open(o, err) || !s.renderer()) {
    std::fprintf(stderr, "bench_shipped_frame: %s", err.c_str());
    return ms;
  }
  Renderer* r = s.renderer();
  r->SetWorkerThreads(threads);
  const int frames = o.inputPath.empty() ? 600 : s.plannedFrames();
  for (int i = 0; i < frames; ++i) {
    s.Frame();
    if (i % every != 0) continue;
    for (int k = 0; k < repeat; ++k) {
      auto t0 = std::chrono::steady_clock::now();
      r->RenderFrame();
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      if (phases) {
        const Renderer::Stats st = r->stats();
        phases->world.push_back(st.worldMs);
        phases->lightMap.push_back(st.lightMapMs);
        phases->composite.push_back(st.compositeMs);
        phases->overlay.push_back(st.overlayMs);
      }
    }
  }
  return ms;
}

}  // namespace
}  // namespace bw

int main(int argc, char** argv) {
  int w = 0, h = 0, threads = 0, every = 30, repeat = 1;
  for (int i = 1; i < argc; ++i) {
    auto value = [&](const char* name) -> const char* {
      if (std::strcmp(argv[i], name) != 0) return nullptr;
      if (i + 1 >= argc) {
        std::fprintf(stderr, "bench_shipped_frame: %s needs a value\n", name);
        std::exit(2);
      }
      return argv[++i];
    };
    if (const char* v = value("--size")) {
      if (std::sscanf(v, "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) {
        std::fprintf(stderr, "bench_shipped_frame: --size wants WxH, not \"%s\"\n", v);
        return 2;
      }
    } else if (const char* v = value("--threads")) {
      threads = std::atoi(v);
    } else if (const char* v = value("--every")) {
      every = std::max(1, std::atoi(v));
    } else if (const char* v = value("--repeat")) {
      repeat = std::max(1, std::atoi(v));
    } else if (std::strncmp(argv[i], "--benchmark", 11) == 0) {
      // scripts/bench passes its own flags to every program; none apply here.
    } else {
      std::fprintf(stderr, "bench_shipped_frame: unknown argument \"%s\"\n", argv[i]);
      return 2;
    }
  }
  if (!std::filesystem::exists(bw::kScene)) {
    std::printf("bench_shipped_frame: assets/scenes/game.json is not there yet; no figures\n");
    return 0;
  }
  if (w > 0) {
    bw::Phases ph;
    std::vector<double> ms = bw::ShippedFrameMillis(w, h, threads, every, repeat, &ph);
    if (ms.empty()) return 1;
    using bw::bench::Median;
    std::printf("figure shipped_frame_%dx%d_threads%d_ms %.2f ms\n", w, h, threads, Median(ms));
    std::printf("  medians: world %.2f, light map %.2f, composite %.2f, overlays %.2f ms\n", Median(ph.world),
                Median(ph.lightMap), Median(ph.composite), Median(ph.overlay));
    return 0;
  }
  const struct {
    const char* name;
    int w, h, threads;
  } runs[] = {{"shipped_frame_ms", 1280, 720, 1},
              {"shipped_frame_1080p_ms", 1920, 1080, 1},
              {"shipped_frame_4k_ms", 3840, 2160, 1},
              {"shipped_frame_1080p_threaded_ms", 1920, 1080, 0},
              {"shipped_frame_4k_threaded_ms", 3840, 2160, 0}};
  for (const auto& run : runs) {
    std::vector<double> ms = bw::ShippedFrameMillis(run.w, run.h, run.threads, every, repeat);
    if (ms.empty()) return 1;
    std::printf("figure %s %.2f ms\n", run.name, bw::bench::Median(ms));
  }
  return 0;
}
