// One rendered frame at 1280x720 with the software renderer: ~150 boxes of level
// geometry, ~40 sprites, text labels, a line and particles, all in view.
//   bench_render [--screenshot FILE.png] [benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/render/camera.h"
#include "platform/io/input.h"
#include "platform/render/particles.h"
#include "platform/base/random.h"
#include "platform/render/render.h"
#include "platform/render/render_components.h"
#include "platform/render/text.h"

namespace {

using namespace bw;

// Draws one dense scene with the software renderer and times it, plain and with a light map laid
// over it. BuildScene fills a scene with every kind of drawable, and the benchmarks and the
// picture modes all start from it. The two benchmarks collect their frame times in global lists,
// from which main prints medians after the library has finished. Asking for a screenshot skips the
// measuring: main draws, saves the picture and exits.
void BuildScene(Scene& scene) {
  // The seed is fixed, so repeated runs of a build draw the same scene. All random values come
  // from this one sequence: adding or moving a draw changes everything placed after it, and
  // earlier timings no longer compare.
  Random rng(7);
  bench::AddMainCamera(scene, Color(0.035f, 0.04f, 0.07f));

  const Color palette[] = {{0.13f, 0.14f, 0.21f}, {0.16f, 0.15f, 0.23f}, {0.11f, 0.15f, 0.19f}};
  auto box = [&](Vec2 p, Vec2 s, int k) {
    auto* o = scene.CreateObject("Box");
    o->transform().SetPosition({p.x, p.y, 0});
    auto* m = o->AddComponent<MeshRenderer>();
    m->size = {s.x, s.y, 1};
    m->color = palette[k % 3];
  };
  // Ground, walls and a ceiling, then platforms and blocks.
  box({0, -6.5f}, {26, 1.5f}, 0);
  box({-12.5f, 0}, {1.5f, 14}, 1);
  box({12.5f, 0}, {1.5f, 14}, 1);
  box({0, 6.6f}, {26, 1}, 2);
  // Starts at 4 because the four boxes above count towards the 150.
  for (int i = 4; i < 150; ++i) {
    Vec2 p{rng.Range(-11.0f, 11.0f), rng.Range(-5.5f, 5.5f)};
    Vec2 s{rng.Range(0.4f, 3.0f), rng.Range(0.3f, 1.2f)};
    box(p, s, i);
  }
  // A slope as a polygon.
  {
    auto* o = scene.CreateObject("Slope");
    o->transform().SetPosition({-6, -5.75f, 0});
    auto* m = o->AddComponent<MeshRenderer>();
    m->shape = MeshShape::Polygon;
    // Corners are relative to the object, so the slope runs from x = -6 to -2. Its base at -5.75
    // is the ground's top: -6.5 plus half of 1.5.
    m->polygon = {{0, 0}, {4, 0}, {4, 2}};
    m->color = palette[0];
  }
  const char* sprites[] = {"Circle", "Glow", "RoundedBox", "SoftCircle"};
  for (int i = 0; i < 40; ++i) {
    auto* o = scene.CreateObject("Sprite");
    o->transform().SetPosition({rng.Range(-11.0f, 11.0f), rng.Range(-5.0f, 5.0f), 0});
    float s = rng.Range(0.3f, 1.2f);
    o->transform().SetLocalScale({s, s, 1});
    // Every fifth sprite, eight in all, is turned by a random angle, so the frame also pays for
    // rotated drawing.
    if (i % 5 == 0) o->transform().SetEulerAngles({0, 0, rng.Range(0.0f, 90.0f)});
    auto* r = o->AddComponent<SpriteRenderer>();
    r->sprite = sprites[i % 4];
    r->color = Color(rng.Range(0.5f, 1.0f), rng.Range(0.5f, 1.0f), rng.Range(0.3f, 0.8f), 1);
    r->sortingOrder = 5;
    r->flipX = i % 2 == 0;
  }
  // One label is Chinese, so glyphs beyond the Latin alphabet are drawn too.
  const char* labels[] = {"Bloomwick", "Level 3", "按 F 分离光", "Find the light"};
  for (int i = 0; i < 4; ++i) {
    auto* o = scene.CreateObject("Label");
    o->transform().SetPosition({-8.0f + i * 5.5f, 4.6f, 0});
    auto* t = o->AddComponent<TextLabel>();
    t->text = labels[i];
    t->size = 0.6f;
    t->color = Color(0.95f, 0.9f, 0.8f);
    t->sortingOrder = 10;
  }
  {
    auto* o = scene.CreateObject("Zipline");
    auto* l = o->AddComponent<LineRenderer>();
    l->SetPositions({{-10, 3, 0}, {-3, 1.5f, 0}, {4, 2.5f, 0}, {10, 0.5f, 0}});
    l->width = 0.06f;
    l->smoothing = 4;
    l->color = Color(0.8f, 0.75f, 0.6f);
  }
  {
    auto* o = scene.CreateObject("Sparks");
    o->transform().SetPosition({3, -4, 0});
    auto* p = o->AddComponent<ParticleEmitter>();
    p->seed = 3;
    p->rate = 60;
    p->gravity = {0, -1};
    p->startColor = Color(1, 0.85f, 0.5f, 0.8f);
    p->Play();
    // Two seconds of simulation before the first frame, 120 steps of 1/60, so particles are
    // already in flight when drawing starts.
    for (int i = 0; i < 120; ++i) p->Simulate(1 / 60.0f);
  }
}

// The frame runs inside the benchmark loop; `ms` collects per-frame times for the median.
std::vector<double> g_FrameMs;

// The library may call this function several times while it settles on an iteration count. Each
// call builds a new scene, but the samples of all calls gather in g_FrameMs.
void BM_RenderFrame(benchmark::State& state) {
  Scene scene;
  BuildScene(scene);
  Renderer& r = Renderer::CreateSoftware(scene, 1280, 720);
  r.RenderFrame();  // warm the texture and text caches
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    r.RenderFrame();
    auto t1 = std::chrono::steady_clock::now();
    // Stored after the second clock reading, so growth of the list is not part of the sample.
    g_FrameMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  state.counters["drawn"] = r.stats().drawn;
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same frame with a light map composited (a fixed map: this measures the upload,
// the filtered stretch and the multiply, not the light code's rasterising).
std::vector<double> g_LitMs;
void BM_RenderFrameWithLightMap(benchmark::State& state) {
  Scene scene;
  BuildScene(scene);
  Renderer& r = Renderer::CreateSoftware(scene, 1280, 720);
  r.SetLightPass([](LightPassContext& lc) {
    for (int y = 0; y < lc.height; ++y)
      for (int x = 0; x < lc.width; ++x) {
        // A grey ramp from left to right. In a map 320 wide, x = 0 gives 80, x = 160 gives 80 + 87
        // = 167 and x = 319 gives 254, so the value stays within a byte. It fills the three upper
        // bytes; the lowest is fixed at 255.
        uint32_t v = static_cast<uint32_t>(80 + 175 * x / lc.width);
        (*lc.pixels)[static_cast<size_t>(y) * lc.width + x] = (v << 24) | (v << 16) | (v << 8) | 255u;
      }
  });
  // One frame outside the loop, as in the plain benchmark, so that both lists hold warmed-up
  // frames only.
  r.RenderFrame();
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    r.RenderFrame();
    auto t1 = std::chrono::steady_clock::now();
    g_LitMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
}
BENCHMARK(BM_RenderFrameWithLightMap)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  std::string shot;
  bool lit = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    // Either flag needs a value after it; as the last argument it is left for the benchmark
    // library. If several are given, the last one decides both path and mode.
    if ((std::strcmp(argv[i], "--screenshot") == 0 || std::strcmp(argv[i], "--screenshot-lit") == 0) && i + 1 < argc) {
      // Must read the flag before the next line moves i on to the file name.
      lit = std::strcmp(argv[i], "--screenshot-lit") == 0;
      shot = argv[++i];
      continue;
    }
    args.push_back(argv[i]);
  }
  // Only takes effect together with a screenshot path, and comes before the software branch, so it
  // wins when both apply. The variable's value is the number of frames to draw; text that is not a
  // number counts as 0.
  if (const char* win = std::getenv("BW_BENCH_WINDOW"); win && !shot.empty()) {
    // Draws the scene in a real window for a few frames (looking at the accelerated path).
    std::string err;
    // Declared before the scene, so the window is destroyed after it and outlives the scene drawn
    // into it.
    auto w = Window::Create("Bloomwick render check", 1280, 720, false, err);
    if (!w) {
      std::fprintf(stderr, "%s\n", err.c_str());
      return 1;
    }
    Scene scene;
    BuildScene(scene);
    Renderer& r = Renderer::CreateForWindow(scene, *w);
    for (int i = 0; i < std::atoi(win); ++i) {
      w->Pump(Input::Of(scene));
      r.RenderFrame();
    }
    std::printf("window %dx%d renderer %dx%d software=%d\n", w->width(), w->height(), r.width(), r.height(),
                r.isSoftware());
    return r.SaveScreenshot(shot) ? 0 : 1;
  }
  if (!shot.empty()) {
    Scene scene;
    BuildScene(scene);
    Renderer& r = Renderer::CreateSoftware(scene, 1280, 720);
    if (lit) {
      // Two warm pools of light over a dim ambient, to look at the filtering.
      r.SetLightPass([](LightPassContext& lc) {
        const Vec2 lights[] = {{-5, -2}, {6, 2}};
        for (int y = 0; y < lc.height; ++y)
          for (int x = 0; x < lc.width; ++x) {
            Vec2 w = lc.PixelToWorld(static_cast<float>(x), static_cast<float>(y));
            float v = 0.15f;
            // Each light adds 1.2 at its centre, falling in a straight line to nothing at 5 units.
            // At 2.5 units that is 0.5 * 1.2 = 0.6, or 0.75 with the ambient. The centres lie
            // about 11.7 apart, so the pools don't overlap.
            for (Vec2 l : lights) v += std::max(0.0f, 1 - Vec2::Distance(w, l) / 5) * 1.2f;
            (*lc.pixels)[static_cast<size_t>(y) * lc.width + x] = Color(v, v * 0.9f, v * 0.75f).ToRGBA8();
          }
      });
    }
    r.RenderFrame();
    // The exit code tells a calling script whether the picture was saved.
    return r.SaveScreenshot(shot) ? 0 : 1;
  }
  // The count has to match the filtered list, not argc, since the screenshot arguments may have
  // been taken out.
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A benchmark filter can leave this list empty; the figure is then left out instead of indexing
  // into nothing.
  if (!g_FrameMs.empty()) {
    std::sort(g_FrameMs.begin(), g_FrameMs.end());
    std::printf("figure render_frame_ms %.3f ms\n", g_FrameMs[g_FrameMs.size() / 2]);
  }
  if (!g_LitMs.empty() && !g_FrameMs.empty()) {
    std::sort(g_LitMs.begin(), g_LitMs.end());
    // Relies on g_FrameMs having been sorted by the block above, which runs whenever this one
    // does.
    double lit = g_LitMs[g_LitMs.size() / 2], plain = g_FrameMs[g_FrameMs.size() / 2];
    // The difference of the two medians is the cost of the light map alone, so both benchmarks
    // must have run.
    std::printf("figure render_lightmap_composite_ms %.3f ms\n", lit - plain);
  }
  return 0;
}
