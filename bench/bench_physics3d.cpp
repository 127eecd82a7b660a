// Query speed of the 3D physics on a level-sized world of ~200 static boxes: the casts the
// character makes every fixed step, with its capsule moved by code between them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/scene/core.h"
#include "platform/physics/physics3d.h"

namespace {
using namespace bw;

// Times 3D physics queries against a fixed world of 200 boxes. Level builds the boxes and a
// kinematic capsule character, CapsuleCastAll makes a single cast, and CharacterStep moves the
// capsule between groups of casts. The library benchmarks and the medians in main run these same
// functions, each on a Level of its own.
struct Level {
  Scene scene;
  // Bound to the scene above, so `scene` must stay declared first: members are initialised in
  // declaration order.
  Physics3D& phys = Physics3D::Of(scene);
  GameObject* character = nullptr;
  Level() {
    // Floors, walls and floating platforms over a 100 x 40 stretch: 200 boxes.
    int n = 0;
    for (int i = 0; i < 200; ++i, ++n) {
      GameObject* o = scene.CreateObject("box");
      // Inactive while it is placed and sized, so the object turns active with its final collider.
      o->SetActive(false);
      // Fifty columns, four rows, every third box raised by 3: i = 51 is column 1, row 1, at x = 2
      // and y = 10 + 3 = 13.
      float x = static_cast<float>(i % 50) * 2.0f;
      float y = static_cast<float>(i / 50) * 10.0f;
      o->transform().SetPosition({x, y + ((i % 3) ? 0.0f : 3.0f), 0});
      o->AddComponent<BoxCollider>()->size = {1.8f, (i % 7 == 0) ? 6.0f : 1.0f, 4};
      o->SetActive(true);
    }
    character = scene.CreateObject("character");
    character->SetActive(false);
    character->SetLayer(9);
    character->transform().SetPosition({21, 1.6f, 0});
    auto* c = character->AddComponent<CapsuleCollider>();
    c->radius = 0.4f;
    c->height = 1.6f;
    character->AddComponent<Rigidbody3D>()->isKinematic = true;
    character->SetActive(true);
  }
};

// The boxes stay on the default layer 0, while the character is on layer 9, so the casts leave its
// own capsule out.
const LayerMask kWorld = LayerMask::Of(0);

void CapsuleCastAll(Level& l) {
  Vec3 p = l.character->transform().position();
  // The two points are the centres of the capsule's end spheres: half the height less the radius,
  // 0.8 - 0.4 = 0.4 above and below the middle.
  auto hits = l.phys.CapsuleCastAll(p + Vec3(0, -0.4f, 0), p + Vec3(0, 0.4f, 0), 0.4f, {1, 0, 0}, 0.15f, kWorld);
  benchmark::DoNotOptimize(hits);
}

// One fixed step's worth of probing: sweep-and-slide, grounded, side and edge probes,
// the capsule moved between them (so every query first syncs what moved).
void CharacterStep(Level& l, int step) {
  Transform& t = l.character->transform();
  Vec3 p = t.position();
  for (int k = 0; k < 10; ++k) {
    // The offset flips sign each pass and is added to the starting point p, not to the last
    // position. Every pass therefore really moves the capsule, by 0.01 to either side, without
    // drifting.
    float dx = ((step + k) % 2) ? 0.01f : -0.01f;
    t.SetPosition(p + Vec3(dx, 0, 0));
    Vec3 q = t.position();
    auto a = l.phys.CapsuleCastAll(q + Vec3(0, -0.4f, 0), q + Vec3(0, 0.4f, 0), 0.4f, {1, 0, 0}, 0.12f, kWorld);
    auto b = l.phys.SphereCastAll(q, 0.38f, {0, -1, 0}, 0.9f, kWorld);
    RaycastHit h;
    bool c = l.phys.Raycast(q + Vec3(0.5f, 1, 0), {0, -1, 0}, h, 1.5f, kWorld);
    // The results are otherwise unused; this keeps the optimiser from dropping them.
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(c);
  }
  // Back to the start, so that every step probes the same place however many have run.
  t.SetPosition(p);
}

void BM_CapsuleCastAll200Boxes(benchmark::State& s) {
  Level l;
  for (auto _ : s) CapsuleCastAll(l);
}
BENCHMARK(BM_CapsuleCastAll200Boxes);

void BM_Raycast200Boxes(benchmark::State& s) {
  Level l;
  RaycastHit h;
  for (auto _ : s) benchmark::DoNotOptimize(l.phys.Raycast({21, 5, 0}, {0, -1, 0}, h, 10, kWorld));
}
BENCHMARK(BM_Raycast200Boxes);

void BM_CharacterProbeStep(benchmark::State& s) {
  Level l;
  int i = 0;
  for (auto _ : s) CharacterStep(l, i++);
}
BENCHMARK(BM_CharacterProbeStep);

// Averages `reps` calls per round and returns the median round. f receives the call's index within
// the round. Both counts must be at least 1, as the code divides by `reps` and indexes the list
// unchecked.
template <class F>
double MedianMicros(F&& f, int reps, int rounds) {
  std::vector<double> per;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) f(i);
    auto t1 = std::chrono::steady_clock::now();
    per.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / reps);
  }
  std::sort(per.begin(), per.end());
  return per[per.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Level l;
  // A single cast is repeated ten times as often as a character step, which makes 30 queries, to
  // give its rounds a measurable length.
  double cast = MedianMicros([&](int) { CapsuleCastAll(l); }, 20000, 9);
  double step = MedianMicros([&](int i) { CharacterStep(l, i); }, 2000, 9);
  std::printf("figure physics3d_capsule_cast_all_200_boxes_us %.3f us\n", cast);
  std::printf("figure physics3d_character_probe_step_us %.3f us\n", step);
  std::printf("figure physics3d_probe_step_vs_capsule_cast %.2f ratio\n", step / cast);
  return 0;
}
