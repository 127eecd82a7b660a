// A level of 50 moving platforms (path movers, swinging movers, balancing planks and
// rotators, kinematic bodies with box colliders and meshes) beside the same level with the
// 50 platforms standing still: the fixed step (movers and both physics worlds) and the
// frame drawn at 1280x720 by the software renderer. Prints medians and the ratios:
//   figure movers_fixed_step_us, static_fixed_step_us, movers_fixed_step_vs_static
//   figure movers_frame_ms, static_frame_ms, movers_frame_vs_static
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/render/camera.h"
#include "platform/render/render.h"
#include "platform/scene/core.h"
#include "platform/scene/scene_io.h"

namespace bw {
namespace {

// Compares a level of moving platforms with the same level standing still. LevelText writes either
// variant as JSON from Box entries, and Level loads it, attaches a software renderer and warms
// both up. FixedStepMicros and FrameMillis then sample a level's step and draw times. The
// benchmark library runs only the fixed step, for each variant; main holds both levels at once,
// measures them in turns and prints the medians with their ratios.
constexpr int kMovers = 50;

// `extra` is pasted inside the components array right after the mesh, so it must be empty or begin
// with a comma. The 3D collider, 2D collider and mesh share one width and height, differing only
// in depth.
std::string Box(const std::string& name, float x, float y, float w, float h, const std::string& extra) {
  const std::string size = std::to_string(w) + ", " + std::to_string(h);
  return "{\"name\": \"" + name + "\", \"layer\": 8, \"transform\": {\"position\": [" + std::to_string(x) + ", " +
         std::to_string(y) + ", 0]}, \"components\": [{\"type\": \"BoxCollider\", \"size\": [" + size +
         ", 2]}, {\"type\": \"BoxCollider2D\", \"size\": [" + size + "]}, {\"type\": \"MeshRenderer\", \"size\": [" +
         size + ", 1], \"color\": \"#3f5f6e\"}" + extra + "]}";
}

// The level: a floor, walls and ledges, and kMovers platforms spread over a 64 x 36 view.
std::string LevelText(bool moving) {
  std::string s = "{\"settings\": {\"layers\": {\"8\": \"PlayerWall\"}}, \"objects\": [";
  // An orthographic size of 18 is half the view height, so the camera sees 36 units up and, at
  // 16:9, 64 across. Centred on (32, 18) it covers 0 to 64 by 0 to 36, the whole level.
  s += "{\"name\": \"Main Camera\", \"tag\": \"MainCamera\", \"transform\": {\"position\": [32, 18, -10]}, "
       "\"components\": [{\"type\": \"Camera\", \"orthographicSize\": 18}]}";
  s += "," + Box("Floor", 32, 0.5f, 64, 1, "");
  s += "," + Box("Left Wall", 0.5f, 18, 1, 36, "");
  s += "," + Box("Right Wall", 63.5f, 18, 1, 36, "");
  // The height repeats every five ledges: i = 7 lies at x = 4 + 35 = 39 and y = 4 + 2.5 * 2 = 9.
  for (int i = 0; i < 12; ++i) s += "," + Box("Ledge", 4 + 5.0f * i, 4 + 2.5f * (i % 5), 3, 0.5f, "");
  // Rises from 0 to 1 and falls back to 0 over a span of 2; since both ends are equal, the loop
  // has no jump.
  const char* curve = "{\"keys\": [[0, 0], [1, 1], [2, 0]], \"post\": \"Loop\"}";
  for (int i = 0; i < kMovers; ++i) {
    // Ten platforms to a row, five rows. The integer division picks the row before the cast: i =
    // 23 is column 3, row 2, at x = 22 and y = 18.
    const float x = 4 + 6.0f * (i % 10), y = 6 + 6.0f * static_cast<float>(i / 10);
    // Both variants get the kinematic body, so the comparison shows the cost of moving and not of
    // having 50 more bodies.
    std::string mover = ", {\"type\": \"Rigidbody3D\", \"isKinematic\": true, \"useGravity\": false}";
    if (moving) {
      // The kinds alternate so they are spread over the level: of 50 platforms, the first two
      // kinds get 13 each and the last two 12 each.
      switch (i % 4) {
        case 0:
          mover += ", {\"type\": \"RunnerDemoPathMover\", \"m_Nodes\": [{\"m_Position\": [0, 0, 0], \"m_Duration\": 1.5}, "
                   "{\"m_Position\": [2, 2, 0], \"m_Duration\": 0.5}, {\"m_Position\": [2, 2, 0], \"m_Duration\": 1.5}, "
                   "{\"m_Position\": [0, 0, 0], \"m_Duration\": 0.5}]}";
          break;
        case 1:
          mover += std::string(", {\"type\": \"RunnerDemoMover\", \"m_MovementSpeed\": 0.25, \"m_MaxDistance\": 2, "
                               "\"m_MoveCurve\": ") + curve + "}";
          break;
        case 2:
          mover += std::string(", {\"type\": \"RunnerDemoBalancer\", \"m_MovementSpeed\": 0.25, \"m_MaxAngle\": 10, "
                               "\"m_StartTime\": 0.5, \"m_RotationCurve\": ") + curve + "}";
          break;
        default:
          mover += ", {\"type\": \"RunnerDemoRotator\", \"m_MovementSpeed\": 30}";
      }
    }
    s += "," + Box("Platform " + std::to_string(i), x, y, 3, 0.4f, mover);
  }
  return s + "]}";
}

struct Level {
  Scene scene;
  Renderer* renderer = nullptr;
  // The scene has to be loaded before the warm-up steps and the first frame, which would otherwise
  // run on an empty level.
  explicit Level(bool moving) {
    const SceneLoadResult r = LoadSceneText(LevelText(moving), "bench_movers.json", scene);
    if (!r.ok()) std::fprintf(stderr, "bench_movers: %s\n", r.Report().c_str());
    renderer = &Renderer::CreateSoftware(scene, 1280, 720);
    for (int i = 0; i < 50; ++i) scene.RunFixedStep();  // warm up: bodies, caches
    renderer->RenderFrame();
  }
};

// Used for batches, frames and rounds alike. The counts used here, 31, 61 and 5, are odd, so the
// middle element is the exact median; an empty list gives -1.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// Batches of 100 fixed steps; the median batch's time per step.
double FixedStepMicros(Level& l) {
  std::vector<double> batches;
  for (int b = 0; b < 31; ++b) {
    const auto t0 = std::chrono::steady_clock::now();
    // A hundred steps per clock reading keep the timer's own cost and resolution small against the
    // work measured.
    for (int i = 0; i < 100; ++i) l.scene.RunFixedStep();
    const auto t1 = std::chrono::steady_clock::now();
    batches.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / 100);
  }
  return Median(batches);
}

double FrameMillis(Level& l) {
  std::vector<double> frames;
  for (int i = 0; i < 61; ++i) {
    // Stepped outside the timed span: the platforms get to move between frames, but only the
    // drawing is counted.
    l.scene.RunFixedStep();
    const auto t0 = std::chrono::steady_clock::now();
    l.renderer->RenderFrame();
    const auto t1 = std::chrono::steady_clock::now();
    frames.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return Median(frames);
}

void BM_MoversFixedStep(benchmark::State& state) {
  Level l(state.range(0) != 0);
  for (auto _ : state) l.scene.RunFixedStep();
}
// Registers two runs, argument 0 for the still level and 1 for the moving one.
BENCHMARK(BM_MoversFixedStep)->Arg(0)->Arg(1)->ArgName("moving");

}  // namespace
}  // namespace bw

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Both levels measured in the same run, alternating, so their ratio compares like with like.
  bw::Level still(false), moving(true);
  std::vector<double> stepStill, stepMoving, frameStill, frameMoving;
  // Each round adds one median per level and kind, and the figures are medians of those five. The
  // levels keep their state, so each round continues where the last stopped, 3100 + 61 steps
  // further on.
  for (int round = 0; round < 5; ++round) {
    stepStill.push_back(bw::FixedStepMicros(still));
    stepMoving.push_back(bw::FixedStepMicros(moving));
    frameStill.push_back(bw::FrameMillis(still));
    frameMoving.push_back(bw::FrameMillis(moving));
  }
  const double ss = bw::Median(stepStill), sm = bw::Median(stepMoving);
  const double fs = bw::Median(frameStill), fm = bw::Median(frameMoving);
  std::printf("figure movers_fixed_step_us %.2f us\n", sm);
  std::printf("figure static_fixed_step_us %.2f us\n", ss);
  // The check avoids dividing by zero; a ratio of 0.00 then means there was no usable baseline.
  std::printf("figure movers_fixed_step_vs_static %.2f ratio\n", ss > 0 ? sm / ss : 0.0);
  std::printf("figure movers_frame_ms %.3f ms\n", fm);
  std::printf("figure static_frame_ms %.3f ms\n", fs);
  std::printf("figure movers_frame_vs_static %.2f ratio\n", fs > 0 ? fm / fs : 0.0);
  return 0;
}
