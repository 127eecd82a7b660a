// Light costs: one frame of light detection (30 flowers, 2 counted lights, walls on the
// mask), and one lit frame at 1280 x 720 with the software renderer, every light on.
//   bench_light [--screenshot lit.png] [google benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "light/detectedable_light.h"
#include "light/flower.h"
#include "light/light_detector.h"
#include "platform/render/camera.h"
#include "platform/render/light2d.h"
#include "platform/physics/physics2d.h"
#include "platform/render/render.h"
#include "platform/render/render_components.h"

using namespace bw;

namespace {

// Builds one lit level and times two things on it: the flower detectors' update and the drawing of
// a frame. The constructor creates all objects, wakes them together and runs frames until the
// detectors are past their start delay, so a LitLevel is ready to measure once constructed. Each
// benchmark makes its own level, and main makes two more for the printed medians. DetectOnce
// drives the detectors alone, while the frame benchmarks create a software renderer on the level's
// scene and vary the light pass.
struct LitLevel {
  Scene s;
  std::vector<lightDetector*> detectors;
  DetectedableLightManager* mgr = nullptr;

  LitLevel() {
    // The layer gets its name before the mask is looked up by that name; the walls below join it
    // by the same number, 8.
    s.layerNames[8] = "PlayerWall";
    LayerMask walls(s.LayerMask({"PlayerWall"}));
    s.BeginDeferredAwake();
    std::vector<GameObject*> made;
    // Each object made here is also noted in `made`, the list handed to EndDeferredAwake, so
    // create level objects through this lambda. Without a parent the local position is the world
    // position.
    auto obj = [&](const std::string& n, Vec3 p, Transform* parent = nullptr) {
      GameObject* o = s.CreateObject(n, parent);
      o->transform().SetLocalPosition(p);
      made.push_back(o);
      return o;
    };
    GameObject* cam = obj("Camera", {0, 0, -10});
    cam->SetTag("MainCamera");
    cam->AddComponent<Camera>()->orthographicSize = 9;
    mgr = obj("LightManager", {})->AddComponent<DetectedableLightManager>();
    // Level geometry: a floor of boxes, platforms and walls (about 150 boxes).
    for (int i = 0; i < 60; ++i) {
      auto* m = obj("Floor", {-30.0f + i, -8, 0})->AddComponent<MeshRenderer>();
      m->size = {1, 1, 1};
    }
    for (int i = 0; i < 70; ++i) {
      // Fourteen columns and five rows: i = 15 is column 1, row 1, at x = -16 + 2.3 = -13.7 and y
      // = -5 + 2.8 = -2.2.
      auto* m = obj("Block", {-16.0f + (i % 14) * 2.3f, -5.0f + (i / 14) * 2.8f, 0})->AddComponent<MeshRenderer>();
      m->size = {1.6f, 0.4f, 1};
    }
    // Shadow walls on PlayerWall.
    for (int i = 0; i < 20; ++i) {
      // Odd walls stand at y = 2 and even ones at y = -3, spaced 1.6 apart from x = -15 to 15.4.
      GameObject* w = obj("Wall", {-15.0f + i * 1.6f, (i % 2) ? 2.0f : -3.0f, 0});
      w->SetLayer(8);
      w->AddComponent<BoxCollider2D>()->size = {0.4f, 2.5f};
      w->AddComponent<MeshRenderer>()->size = {0.4f, 2.5f, 1};
    }
    // Scene lights (big and soft), the heart light and a split light.
    auto light = [&](const std::string& n, Vec2 p, float range, float k, Color c, LayerMask m) {
      auto* l = obj(n, {p.x, p.y, 0})->AddComponent<Light2D>();
      l->range = range;
      l->intensity = k;
      l->color = c;
      l->shadowMask = m;
      return l;
    };
    // The three scene lights take a default mask; only the heart, split and flower lights get the
    // PlayerWall mask.
    light("Main", {0, 12}, 40, 0.35f, {0.7f, 0.75f, 1, 1}, LayerMask());
    light("Sub", {-12, 0}, 18, 0.25f, {0.6f, 0.7f, 1, 1}, LayerMask());
    light("Half", {12, 0}, 18, 0.25f, {0.8f, 0.6f, 1, 1}, LayerMask());
    // Glow as on the shipped heart and flower lights, so the frame pays for the glow pass.
    Light2D* heart = light("Heart", {-1, -1}, 7, 1, {1, 0.85f, 0.6f, 1}, walls);
    heart->glow = 0.3f;
    // This component is put on the heart and split lights alone, which makes them the two counted
    // lights; the flower lights below add drawing cost only.
    heart->gameObject().AddComponent<DetectedableLight>();
    Light2D* split = light("Split", {5, 1}, 7, 0.7f, {1, 0.85f, 0.6f, 1}, walls);
    split->glow = 0.3f;
    split->gameObject().AddComponent<DetectedableLight>();
    // 30 flowers with detectors; six of them glowing.
    for (int i = 0; i < 30; ++i) {
      // Ten flowers to a row, three rows: i = 12 is column 2, row 1, at x = -14 + 6.2 = -7.8 and y
      // = -6.5 + 5 = -1.5.
      Vec3 p{-14.0f + (i % 10) * 3.1f, -6.5f + (i / 10) * 5.0f, 0};
      GameObject* f = obj("Flower", p);
      detectors.push_back(f->AddComponent<lightDetector>());
      GameObject* head = obj("Circle", {0, 0.3f, 0}, &f->transform());
      head->transform().SetLocalScale({0.4f, 0.4f, 1});
      auto* sr = head->AddComponent<SpriteRenderer>();
      sr->sprite = "FlowerBloom";
      sr->sortingOrder = 10;
      auto* stem = obj("Stem", {0, -0.5f, 0}, &f->transform())->AddComponent<SpriteRenderer>();
      stem->sprite = "FlowerStem";
      // True for i = 0, 5, 10, 15, 20 and 25, which gives the six lights. They have no parent, so
      // they take the flower's own position p.
      if (i % 5 == 0) light("FlowerLight", {p.x, p.y}, 2.5f, 0.3f, {1, 0.8f, 0.9f, 1}, walls)->glow = 0.5f;
    }
    s.EndDeferredAwake(made);
    s.RunFrame(1.0f / 60.0f);  // starts, lists the counted lights
    s.RunFrame(1.0f / 60.0f);  // the counted lights become detectable
    for (int i = 0; i < 40; ++i) s.RunFrame(1.0f / 60.0f);  // past the detectors' start delay
  }

  // Calls Update on the detectors directly instead of running a frame, so physics, rendering and
  // other components stay out of the timing.
  void DetectOnce() {
    for (lightDetector* d : detectors) d->Update();
  }
};

// Sorts its own copy, leaving the caller's order alone. An even count takes the upper of the two
// middle values: 400 samples give index 200. An empty list gives 0.
double MedianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Times each call on its own, so the cost of reading the clock is part of every sample; `runs`
// must not be negative because it becomes a size.
template <class F>
double MedianMicros(int runs, F&& f) {
  std::vector<double> t;
  t.reserve(static_cast<size_t>(runs));
  for (int i = 0; i < runs; ++i) {
    auto a = std::chrono::steady_clock::now();
    f();
    auto b = std::chrono::steady_clock::now();
    t.push_back(std::chrono::duration<double, std::micro>(b - a).count());
  }
  return MedianOf(std::move(t));
}

void BM_LightDetectionFrame(benchmark::State& st) {
  LitLevel lvl;
  for (auto _ : st) lvl.DetectOnce();
}
BENCHMARK(BM_LightDetectionFrame);

void BM_LitFrame1280x720(benchmark::State& st) {
  LitLevel lvl;
  Renderer& r = Renderer::CreateSoftware(lvl.s, 1280, 720);
  LightMap2D::InstallInto(lvl.s);
  for (auto _ : st) r.RenderFrame();
}
BENCHMARK(BM_LitFrame1280x720)->Unit(benchmark::kMillisecond);

void BM_UnlitFrame1280x720(benchmark::State& st) {
  LitLevel lvl;
  Renderer& r = Renderer::CreateSoftware(lvl.s, 1280, 720);
  // With no light pass set, the gap between this benchmark and the lit one is the price of
  // lighting on the same level.
  r.ClearLightPass();
  for (auto _ : st) r.RenderFrame();
}
BENCHMARK(BM_UnlitFrame1280x720)->Unit(benchmark::kMillisecond);

void BM_LitFrameNoHaze(benchmark::State& st) {
  LitLevel lvl;
  Renderer& r = Renderer::CreateSoftware(lvl.s, 1280, 720);
  LightMap2D::InstallInto(lvl.s);
  // The setup otherwise equals BM_LitFrame1280x720, so the difference between the two shows what
  // the haze costs.
  float saved = LightMap2D::SettingsOf(lvl.s).haze;
  LightMap2D::SettingsOf(lvl.s).haze = 0;
  for (auto _ : st) r.RenderFrame();
  LightMap2D::SettingsOf(lvl.s).haze = saved;
}
BENCHMARK(BM_LitFrameNoHaze)->Unit(benchmark::kMillisecond);

void BM_LightMapOnly(benchmark::State& st) {
  LitLevel lvl;
  LightMapImage img;
  // The view is 32 by 18 units on 320 by 180 pixels, ten pixels to a unit. The image is declared
  // outside the loop and passed to each render again.
  Rect view{-16, -9, 32, 18};
  for (auto _ : st) LightMap2D::Render(lvl.s, view, 320, 180, img);
}
BENCHMARK(BM_LightMapOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  std::string shot;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    // Takes the flag and its value out before the benchmark library parses the rest. As the last
    // argument, with no value after it, the flag stays in `rest`.
    if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
      shot = argv[++i];
      continue;
    }
    rest.push_back(argv[i]);
  }
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // The figures: medians measured in this run.
  LitLevel det;
  // Untimed passes first, so the 400 measured ones don't include first-use costs.
  for (int i = 0; i < 50; ++i) det.DetectOnce();
  double detectUs = MedianMicros(400, [&] { det.DetectOnce(); });

  LitLevel lit;
  Renderer& r = Renderer::CreateSoftware(lit.s, 1280, 720);
  LightMap2D::InstallInto(lit.s);
  for (int i = 0; i < 5; ++i) r.RenderFrame();
  // MedianMicros returns microseconds; dividing by 1000 gives the milliseconds printed below.
  double frameMs = MedianMicros(40, [&] { r.RenderFrame(); }) / 1000.0;
  // Saved after the timing, so writing the picture is not in the figure.
  if (!shot.empty()) r.SaveScreenshot(shot);

  std::printf("figure light_detection_us %.2f us\n", detectUs);
  std::printf("figure lit_frame_ms %.2f ms\n", frameMs);
  return 0;
}
