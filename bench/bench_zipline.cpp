// Ziplines: one closest-point query on a curved line (the search the zipline module runs
// several times a step), checked against a dense search for its precision; and the
// character's fixed step while riding the curved line of the shipped level "Lines",
// beside its plain step walking that level's floor, in alternating rounds of one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "abilities/ability_module_manager.h"
#include "abilities/zipline/zipline_module.h"
#include "character/capsule_moving_collider_solver.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"
#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "input/button_input.h"
#include "input/direction_input.h"
#include "input/player_input.h"
#include "level_objects/zipline/zipline.h"
#include "bench_support.h"
#include "platform/base/log.h"
#include "platform/scene/scene_io.h"

namespace {
using namespace bw;

using bench::Median;

// A curve with a deep bend, as a level would draw it.
struct CurveScene {
  Scene scene;
  CurvedZipline* line = nullptr;
  std::vector<Vec3> queries;
  CurveScene() {
    scene.BeginDeferredAwake();
    std::vector<GameObject*> made;
    auto point = [&](const char* name, Vec3 p) {
      GameObject* o = scene.CreateObject(name);
      o->transform().SetPosition(p);
      made.push_back(o);
      return &o->transform();
    };
    GameObject* o = scene.CreateObject("Line");
    made.push_back(o);
    line = o->AddComponent<CurvedZipline>();
    line->m_Anchor1.Reset(point("A1", {0, 8, 0}));
    line->m_BP1.Reset(point("B1", {6, 1, 0}));
    line->m_BP2.Reset(point("B2", {18, 1, 0}));
    line->m_Anchor2.Reset(point("A2", {24, 9, 0}));
    scene.EndDeferredAwake(made);
    // Where a rider's attach point is: on the line or up to the reach radius off it.
    for (int i = 0; i < 256; ++i) {
      const float t = (i + 0.5f) / 256;
      const Vec3 on = line->GetPositionAtUnitLength(t);
      queries.push_back(on + Vec3(std::sin(i * 1.7f) * 0.6f, std::cos(i * 2.3f) * 0.6f, 0));
    }
  }
};

void BM_CurveClosestPoint(benchmark::State& st) {
  CurveScene c;
  size_t i = 0;
  for (auto _ : st) benchmark::DoNotOptimize(c.line->GetClosestPointOnZipline(c.queries[i++ & 255]));
}
BENCHMARK(BM_CurveClosestPoint);

double CurveQueryMicros(const CurveScene& c) {
  std::vector<double> per;
  Vec3 sink;
  for (int round = 0; round < 15; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 20000; ++i) sink += c.line->GetClosestPointOnZipline(c.queries[static_cast<size_t>(i) & 255]);
    auto t1 = std::chrono::steady_clock::now();
    per.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / 20000);
  }
  if (!std::isfinite(sink.x)) std::fprintf(stderr, "bench_zipline: non-finite closest point\n");
  return Median(per);
}

// How much farther the search's answer lies than the truly closest point (a dense
// search in double precision).
double CurveWorstExcess(const CurveScene& c) {
  double worst = 0;
  for (const Vec3& q : c.queries) {
    double best = 1e30;
    for (int i = 0; i <= 100000; ++i)
      best = std::min(best, static_cast<double>(Vec3::Distance(q, c.line->GetPositionAtUnitLength(i / 100000.0f))));
    worst = std::max(worst, c.line->GetDistToClosestPointOnZipline(q) - best);
  }
  return worst;
}

// The shipped game started at "Lines", the character driven directly like the character
// benchmark does.
struct Ride {
  Scene scene;
  GameObject* core = nullptr;
  GroundedCharacterController* controller = nullptr;
  ControlledCapsuleCollider* collider = nullptr;
  CapsuleMovingColliderSolver* solver = nullptr;
  ZiplineModule* zip = nullptr;
  CurvedZipline* curve = nullptr;
  std::vector<Zipline*> lines;
  std::shared_ptr<DirectionInput> move = std::make_shared<DirectionInput>("Horizontal", "Vertical", 0.5f);
  std::shared_ptr<ButtonInput> jump = std::make_shared<ButtonInput>(
      ButtonInput::OstrelInputType::Button, ButtonInput::OstrelAxisRecognition::PositiveOrNegative, "Jump");
  Vec3 start;
  bool ok = false;

  Ride() {
    log::SetConsoleEnabled(false);
    const SceneLoadResult r = LoadSceneFile(std::string(BW_SOURCE_DIR) + "/assets/scenes/game.json", scene);
    if (!r.ok()) std::fprintf(stderr, "%s\n", r.Report().c_str());
    scene.RunFrame(0.02f);
    InSceneLevelManager* m = InSceneLevelManager::Get();
    if (!m) return;
    int index = -1;
    for (int i = 0; i < m->GetTotalLevelCount(); ++i)
      if (m->m_Levels[static_cast<size_t>(i)] && m->m_Levels[static_cast<size_t>(i)]->gameObject().name() == "Lines") index = i;
    if (index < 0) return;
    m->StartLevel(index, false);
    scene.RunFrame(0.02f);
    core = scene.FindWithTag("Core");
    controller = core->GetComponent<GroundedCharacterController>();
    collider = core->GetComponent<ControlledCapsuleCollider>();
    solver = core->GetComponent<CapsuleMovingColliderSolver>();
    if (auto* input = core->GetComponent<PlayerInput>()) input->SetEnabled(false);
    controller->m_MovementInput = move;
    controller->m_JumpInput = jump;
    if (auto* manager = core->GetComponent<AbilityModuleManager>())
      zip = dynamic_cast<ZiplineModule*>(manager->GetModuleWithName("Zipline"));
    for (Zipline* z : m->GetCurrentLevel()->gameObject().GetComponentsInChildren<Zipline>()) {
      lines.push_back(z);
      if (auto* c = dynamic_cast<CurvedZipline*>(z)) curve = c;
    }
    start = core->transform().position();
    ok = zip && curve;
  }
  void Step(float x) {
    Time& t = scene.time();
    t.fixedTime += t.fixedDeltaTime;
    t.time = t.fixedTime;
    ++t.fixedStepCount;
    move->m_ClampedInput = {x, 0};
    controller->FixedUpdate();
    for (Zipline* z : lines) z->FixedUpdate();
    solver->FixedUpdate();
  }
  // Hangs the character just above the curve near its start, falling onto it.
  void ToCurve() {
    controller->SpawnAndResetAtPosition(start);
    const Vec3 p = curve->GetPositionAtUnitLength(0.12f);
    collider->SetUpCenter(p + Vec3(0, 0.1f, 0));
    collider->SetVelocity({3, -1});
    collider->UpdateContextInfo();
    zip->m_LastZiplineClimbTime = -100;  // no cool-down from the last round
  }
  void ToFloor() { controller->SpawnAndResetAtPosition(start); }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  CurveScene c;
  const double query = CurveQueryMicros(c);
  const double excess = CurveWorstExcess(c);
  std::printf("figure zipline_curve_query_us %.3f us\n", query);
  std::printf("figure zipline_curve_closest_excess %.6f units\n", excess);

  Ride ride;
  if (!ride.ok) {
    std::fprintf(stderr, "bench_zipline: no level \"Lines\" with a curved line and a zipline module\n");
    return 1;
  }
  constexpr int kSteps = 60;  // the ride from near the start lasts longer than this
  std::vector<double> riding, plain, ratios;
  int rodeAll = 0;
  for (int round = 0; round < 31; ++round) {
    ride.ToCurve();
    int rode = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kSteps; ++i) {
      ride.Step(0);
      rode += ride.zip->GetIsActive() ? 1 : 0;
    }
    auto t1 = std::chrono::steady_clock::now();
    ride.ToFloor();
    auto t2 = std::chrono::steady_clock::now();
    for (int i = 0; i < kSteps; ++i) ride.Step((i / 20) % 2 == 0 ? 1.0f : -1.0f);
    auto t3 = std::chrono::steady_clock::now();
    if (round == 0) continue;  // warm-up
    rodeAll += rode;
    riding.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / kSteps);
    plain.push_back(std::chrono::duration<double, std::micro>(t3 - t2).count() / kSteps);
    ratios.push_back(riding.back() / plain.back());
  }
  const double share = static_cast<double>(rodeAll) / (30.0 * kSteps);
  std::printf("riding %.0f%% of the timed steps\n", share * 100);
  std::printf("figure character_step_riding_curve_us %.3f us\n", Median(riding));
  std::printf("figure character_step_plain_lines_us %.3f us\n", Median(plain));
  std::printf("figure character_step_riding_curve_vs_plain %.2f ratio\n", Median(ratios));
  return share > 0.9 && excess <= 0.001 ? 0 : 1;
}
