// The mixer's audio callback with the beat scene's music playing: the time to mix one
// device buffer (1024 samples, 23.2 ms of sound), at play speed 1 and at the fastest
// eased speed, and its share of the buffer's duration.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/runner.h"
#include "platform/io/audio.h"
#include "prototypes/beat/beat_manager_old.h"

namespace {

constexpr int kBuffer = 1024;
std::vector<double> g_Us;

std::unique_ptr<bw::Session> OpenBeatScene() {
  auto s = std::make_unique<bw::Session>();
  bw::RunOptions o;
  o.scenePath = std::string(BW_SOURCE_DIR) + "/assets/scenes/beat.json";
  o.headless = true;
  o.memoryPrefs = true;
  o.mute = true;
  std::string errors;
  if (!s->Open(o, errors)) {
    std::fprintf(stderr, "%s\n", errors.c_str());
    return nullptr;
  }
  s->Frames(2);  // the music has started
  return s;
}

void BM_MixBufferWithLoop(benchmark::State& state) {
  auto s = OpenBeatScene();
  if (!s) {
    state.SkipWithError("beat scene did not open");
    return;
  }
  auto* beat = s->scene().FindObjectOfType<bw::BeatManagerOld>();
  if (beat) beat->SetTargetPlaySpeed(static_cast<float>(state.range(0)) / 100.0f, true);
  bw::Audio& audio = bw::Audio::Of(s->scene());
  std::vector<float> out(kBuffer);
  for (auto _ : state) {
    audio.Mix(out.data(), kBuffer);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBuffer);
}
BENCHMARK(BM_MixBufferWithLoop)->Arg(100)->Arg(175)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Medians of many single-buffer timings, for the figure line.
void MeasureFigure() {
  auto s = OpenBeatScene();
  if (!s) return;
  bw::Audio& audio = bw::Audio::Of(s->scene());
  std::vector<float> out(kBuffer);
  for (int i = 0; i < 200; ++i) audio.Mix(out.data(), kBuffer);  // warm
  double loudness = 0;
  for (int i = 0; i < 2000; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    audio.Mix(out.data(), kBuffer);
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(out.data());
    g_Us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    for (float v : out) loudness += std::fabs(v);
  }
  if (loudness == 0) {
    // A figure for mixing silence would say nothing about the loop.
    std::fprintf(stderr, "bench_beat_mixer: the music did not play\n");
    g_Us.clear();
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  MeasureFigure();
  if (!g_Us.empty()) {
    std::sort(g_Us.begin(), g_Us.end());
    const double median = g_Us[g_Us.size() / 2];
    const double bufferUs = kBuffer * 1e6 / bw::AudioClip::kSampleRate;
    std::printf("figure beat_mix_buffer_us %.2f us\n", median);
    std::printf("figure beat_mix_buffer_share %.3f percent\n", 100.0 * median / bufferUs);
  }
  return 0;
}
