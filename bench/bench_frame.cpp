// The cost of the headless loop itself: one frame with 100 objects of 3 components
// that do nothing, no rendering. Prints "figure empty_frame_us <median> us".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/runner.h"
#include "platform/scene/reflect.h"

namespace bw {
namespace {

// Measures what an idle frame of the engine loop costs. SceneText builds a JSON scene of 100
// objects, each carrying the three do-nothing component types below, and OpenSession loads it into
// a headless, muted Session. The scene is stepped twice in separate sessions: once under the
// benchmark library, once by MedianFrameMicros, whose result main prints as the figure.
class BenchIdleA : public Component {
 public:
  float value = 0;
  void Update() override {}
  void FixedUpdate() override {}
};
BW_COMPONENT(BenchIdleA, 0) { t.Field("value", &BenchIdleA::value); }
class BenchIdleB : public BenchIdleA {};
BW_COMPONENT(BenchIdleB, 10) { t.Field("value", &BenchIdleB::value); }
class BenchIdleC : public BenchIdleA {
 public:
  void LateUpdate() override {}
};
BW_COMPONENT(BenchIdleC, 20) { t.Field("value", &BenchIdleC::value); }

std::string SceneText() {
  std::string s = "{\"objects\": [";
  for (int i = 0; i < 100; ++i) {
    // The comma goes before each object but the first, since JSON allows no trailing comma.
    if (i) s += ",";
    s += "{\"name\": \"Obj " + std::to_string(i) + "\", \"transform\": {\"position\": [" + std::to_string(i) +
         ", 0, 0]}, \"components\": [{\"type\": \"BenchIdleA\"}, {\"type\": \"BenchIdleB\"}, {\"type\": \"BenchIdleC\"}]}";
  }
  return s + "]}";
}

// On failure the reason goes to stderr and the result is false; both callers then leave without
// stepping the session.
bool OpenSession(Session& s) {
  RunOptions o;
  o.sceneText = SceneText();
  o.scenePath = "bench.json";
  o.headless = true;
  o.mute = true;
  o.memoryPrefs = true;
  o.logLevel = LogLevel::Error;
  std::string err;
  if (!s.Open(o, err)) {
    std::fprintf(stderr, "bench_frame: %s", err.c_str());
    return false;
  }
  return true;
}

void BM_EmptyHeadlessFrame(benchmark::State& state) {
  Session s;
  if (!OpenSession(s)) {
    state.SkipWithError("scene did not load");
    return;
  }
  for (auto _ : state) s.Frame();
}
BENCHMARK(BM_EmptyHeadlessFrame);

double MedianFrameMicros() {
  Session s;
  // A negative time can't be measured, so -1 marks a failed load and main turns it into exit code
  // 1.
  if (!OpenSession(s)) return -1;
  s.Frames(600);  // warm up
  std::vector<double> batches;
  const int perBatch = 600;  // ten seconds of game time: the fixed steps average out
  for (int b = 0; b < 15; ++b) {
    auto t0 = std::chrono::steady_clock::now();
    s.Frames(perBatch);
    auto t1 = std::chrono::steady_clock::now();
    batches.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / perBatch);
  }
  std::sort(batches.begin(), batches.end());
  // With 15 batches this is index 7, the exact middle, so a few batches disturbed by other work
  // don't move the figure.
  return batches[batches.size() / 2];
}

}  // namespace
}  // namespace bw

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  double us = bw::MedianFrameMicros();
  if (us < 0) return 1;
  std::printf("figure empty_frame_us %.3f us\n", us);
  return 0;
}
