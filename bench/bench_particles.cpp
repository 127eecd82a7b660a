// A frame with 2,000 live dust particles beside the same frame without them, software
// renderer at 1280x720: the particles' update (simulation) and their drawing, with the
// renderer's threads and on one thread. Also counts
// the heap allocations a frame makes with the particles in flight (the emitters keep a
// fixed pool, so the particles themselves should add none).
//   bench_particles [--screenshot FILE.png] [benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/base/random.h"
#include "platform/render/camera.h"
#include "platform/render/particles.h"
#include "platform/render/render.h"
#include "platform/render/render_components.h"

namespace {
std::atomic<long> g_Allocs{0};
}  // namespace

// The replaced pair allocates with malloc and frees with free; GCC's pairing check sees
// through the inlined calls and cannot tell.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  g_Allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace bw;

constexpr int kEmitters = 8;
constexpr int kPerEmitter = 250;

// A level-like frame: floor, blocks and a few sprites, like the shipped levels in view.
void BuildLevel(Scene& scene) {
  Random rng(11);
  bench::AddMainCamera(scene, Color(0.05f, 0.06f, 0.12f));
  for (int i = 0; i < 60; ++i) {
    auto* o = scene.CreateObject("Block");
    o->transform().SetPosition({rng.Range(-12.0f, 12.0f), rng.Range(-6.0f, 5.0f), 0});
    auto* m = o->AddComponent<MeshRenderer>();
    m->size = {rng.Range(0.5f, 3.0f), rng.Range(0.4f, 1.5f), 1};
    m->color = Color(0.14f, 0.15f, 0.22f);
  }
  for (int i = 0; i < 12; ++i) {
    auto* o = scene.CreateObject("Glow");
    o->transform().SetPosition({rng.Range(-11.0f, 11.0f), rng.Range(-5.0f, 5.0f), 0});
    auto* r = o->AddComponent<SpriteRenderer>();
    r->sprite = "Glow";
    r->additive = true;
    r->color = Color(1, 0.85f, 0.6f, 0.5f);
  }
}

// Eight dust emitters like the character's (soft, blended, fading), each kept at 250
// live particles: long lives, and one burst that fills the pool.
std::vector<ParticleEmitter*> AddDust(Scene& scene) {
  std::vector<ParticleEmitter*> out;
  for (int i = 0; i < kEmitters; ++i) {
    auto* o = scene.CreateObject("Dust");
    o->transform().SetPosition({-10.0f + i * 2.8f, -4.5f + (i % 3) * 2.5f, 0});
    auto* p = o->AddComponent<ParticleEmitter>();
    p->playOnAwake = false;
    p->seed = 100 + i;
    p->rate = 0;
    p->maxParticles = kPerEmitter;
    p->lifetime = {1000, 1000};
    p->speed = {0.02f, 0.2f};
    p->spread = 360;
    p->shapeRadius = 1.2f;
    p->startSize = {0.12f, 0.4f};
    p->startColor = Color(0.78f, 0.74f, 0.7f, 0.5f);
    p->colorOverLife.alphaKeys = {{1, 0}, {0.9f, 1}};
    p->sprite = "SoftCircle";
    p->additive = false;
    p->sortingOrder = 42;
    p->Emit(kPerEmitter);
    out.push_back(p);
  }
  return out;
}

long g_DustAllocsPerFrame = -1, g_PlainAllocsPerFrame = -1;
int g_Live = 0;

// One frame's share of the particles: their update and the render.
double Frame(Scene& scene, Renderer& r, const std::vector<ParticleEmitter*>& dust) {
  auto t0 = std::chrono::steady_clock::now();
  for (ParticleEmitter* p : dust) p->Simulate(1 / 60.0f);
  r.RenderFrame();
  auto t1 = std::chrono::steady_clock::now();
  (void)scene;
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

void BM_FramePlain(benchmark::State& state) {
  Scene scene;
  BuildLevel(scene);
  Renderer& r = Renderer::CreateSoftware(scene, 1280, 720);
  r.RenderFrame();
  long a0 = g_Allocs.load();
  Frame(scene, r, {});
  g_PlainAllocsPerFrame = g_Allocs.load() - a0;
  for (auto _ : state) benchmark::DoNotOptimize(Frame(scene, r, {}));
}
BENCHMARK(BM_FramePlain)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_FrameWith2000Particles(benchmark::State& state) {
  Scene scene;
  BuildLevel(scene);
  std::vector<ParticleEmitter*> dust = AddDust(scene);
  Renderer& r = Renderer::CreateSoftware(scene, 1280, 720);
  r.RenderFrame();
  Frame(scene, r, dust);
  long a0 = g_Allocs.load();
  Frame(scene, r, dust);
  g_DustAllocsPerFrame = g_Allocs.load() - a0;
  for (auto _ : state) benchmark::DoNotOptimize(Frame(scene, r, dust));
  g_Live = 0;
  for (ParticleEmitter* p : dust) g_Live += p->particleCount();
  state.counters["live"] = g_Live;
}
BENCHMARK(BM_FrameWith2000Particles)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The figures: the two frames taken in turns in one scene, the emitters switched off for
// the plain one, so that other work on a busy machine weighs on both alike (one after the
// other, a change of load between them became the figure).
struct Turns {
  double plainMs = 0, dustMs = 0;
};
// `threads`: the renderer's (0: as many as the cores allow, 1: the calling thread alone).
Turns TakeTurns(int rounds, int threads) {
  Scene scene;
  BuildLevel(scene);
  std::vector<ParticleEmitter*> dust = AddDust(scene);
  Renderer& r = Renderer::CreateSoftware(scene, 1280, 720);
  r.SetWorkerThreads(threads);
  r.RenderFrame();
  std::vector<double> plain, withDust;
  for (int i = 0; i < rounds; ++i) {
    for (ParticleEmitter* p : dust) p->SetEnabled(false);
    plain.push_back(Frame(scene, r, {}));
    for (ParticleEmitter* p : dust) p->SetEnabled(true);
    withDust.push_back(Frame(scene, r, dust));
  }
  return {bench::Median(plain), bench::Median(withDust)};
}

}  // namespace

int main(int argc, char** argv) {
  std::string shot;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
      shot = argv[++i];
      continue;
    }
    args.push_back(argv[i]);
  }
  if (!shot.empty()) {
    Scene scene;
    BuildLevel(scene);
    AddDust(scene);
    Renderer& r = Renderer::CreateSoftware(scene, 1280, 720);
    r.RenderFrame();
    return r.SaveScreenshot(shot) ? 0 : 1;
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_Live > 0 && g_PlainAllocsPerFrame >= 0) {
    const Turns t = TakeTurns(600, 0);
    const double plain = t.plainMs, dust = t.dustMs;
    std::printf("figure particles_live %d count\n", g_Live);
    std::printf("figure frame_without_particles_ms %.3f ms\n", plain);
    std::printf("figure frame_with_2000_particles_ms %.3f ms\n", dust);
    std::printf("figure particles_2000_extra_ms %.3f ms\n", dust - plain);
    std::printf("figure particles_2000_frame_ratio %.3f ratio\n", plain > 0 ? dust / plain : 0);
    std::printf("figure particles_frame_extra_allocations %ld count\n", g_DustAllocsPerFrame - g_PlainAllocsPerFrame);
    // The same on the calling thread alone (the threads share the particles' bands too).
    const Turns one = TakeTurns(600, 1);
    std::printf("figure particles_2000_extra_ms_one_thread %.3f ms\n", one.dustMs - one.plainMs);
  }
  return 0;
}
