// Ten game minutes of random play on the shipped levels, every ability module unlocked: the
// character must never get a non-finite position, never end a step inside solid level
// geometry and never leave the level it is in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "abilities/ability_module.h"
#include "abilities/ability_module_manager.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"
#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "input/player_input.h"
#include "level_objects/turning/world_turner.h"
#include "platform/base/log.h"
#include "platform/io/input.h"
#include "platform/physics/physics3d.h"
#include "platform/scene/scene_io.h"

namespace bw {
namespace {

// The level's extent, its death triggers included: falling towards one is a way out.
Bounds LevelBounds(GameObject& level) {
  // The first box sets both corners by itself; otherwise the starting values of lo and hi would be
  // merged into the extent of a level that lies elsewhere.
  bool any = false;
  Vec3 lo, hi;
  for (BoxCollider* box : level.GetComponentsInChildren<BoxCollider>(true)) {
    const Bounds b = box->bounds();
    lo = any ? Vec3::Min(lo, b.Min()) : b.Min();
    hi = any ? Vec3::Max(hi, b.Max()) : b.Max();
    any = true;
  }
  // Bounds takes a centre and half sizes: corners at x = -2 and x = 6 give centre 2 and half size
  // 4.
  return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

// Modules random play keeps running for hundreds of steps; the rarer ones (the one-step
// jumps, the dash, ladders and nets) are only counted in the printed line.
const char* const kModulesPlayed[] = {"Zipline", "Jetpack", "Crouch", "Slide", "Sprint", "WallRun", "WallSlide", "WallStick", "Swim", "LedgeHang", "EdgeClimb"};

TEST(CharacterSoak, RandomPlayOnTheShippedLevels) {
  log::SetConsoleEnabled(false);
  Scene scene;
  const SceneLoadResult loaded = LoadSceneFile(std::string(BW_SOURCE_DIR) + "/assets/scenes/game.json", scene);
  ASSERT_TRUE(loaded.ok()) << loaded.Report();
  scene.RunFrame(0.02f);
  GameObject* core = scene.FindWithTag("Core");
  ASSERT_NE(core, nullptr);
  auto* controller = core->GetComponent<GroundedCharacterController>();
  auto* collider = core->GetComponent<ControlledCapsuleCollider>();
  ASSERT_NE(controller, nullptr);
  ASSERT_NE(collider, nullptr);
  // Random input reaches the character as a player's does: through the input service and
  // PlayerInput, so every module sees its own element (Crouch, Sprint, Dash, ClimbRelease).
  auto* input = core->GetComponent<PlayerInput>();
  ASSERT_NE(input, nullptr);
  Input& in = Input::Of(scene);

  InSceneLevelManager* manager = InSceneLevelManager::Get();
  const int levels = manager ? manager->GetTotalLevelCount() : 1;
  ASSERT_GT(levels, 0);
  const int totalSteps = 10 * 60 * 50;  // ten minutes of 0.02 s steps
  const int perLevel = totalSteps / levels;
  std::mt19937 rng(20241028);
  std::uniform_real_distribution<float> unit(0, 1);
  Physics3D& physics = Physics3D::Of(scene);
  int overlapSteps = 0, outsideSteps = 0, airborneSteps = 0;
  std::map<std::string, int> stepsRunning;
  float travelled = 0;
  std::string firstProblem;

  for (int level = 0; level < levels; ++level) {
    if (manager) manager->StartLevel(level, false);
    // Every ability in play everywhere, the ones levels hand out (the jetpack) included.
    if (auto* modules = core->GetComponent<AbilityModuleManager>())
      for (const Ref<AbilityModule>& m : modules->m_AbilityModules)
        if (AbilityModule* module = m.get()) module->SetLocked(false);
    scene.RunFrame(0.02f);
    // Reaching a goal moves the character on to the next level; bounds follow the level.
    InSceneLevel* current = nullptr;
    Bounds bounds{{0, 0, 0}, {1e6f, 1e6f, 1e6f}};
    auto refreshBounds = [&] {
      InSceneLevel* now = manager ? manager->GetCurrentLevel() : nullptr;
      // A level built round corners turns: its extent in the view changes with it.
      if (now == current && !(now && now->gameObject().GetComponent<WorldTurner>())) return;
      current = now;
      if (now) bounds = LevelBounds(now->gameObject());
    };
    refreshBounds();
    int hold = 0;
    bool jumpHeld = false;
    for (int step = 0; step < perLevel; ++step) {
      if (--hold <= 0) {
        hold = 5 + static_cast<int>(unit(rng) * 40);
        const float r = unit(rng);
        const float x = r < 0.15f ? 0 : (r < 0.55f ? 1.0f : -1.0f) * (unit(rng) < 0.8f ? 1.0f : 0.5f);
        const float v = unit(rng);
        const float y = v < 0.1f ? -1.0f : (v < 0.3f ? 1.0f : 0.0f);  // Up climbs ladders, nets, walls
        in.SetAxis("Horizontal", x);
        in.SetAxis("Vertical", y);
        in.SetAxis("AimHorizontal", x);
        in.SetAxis("AimVertical", y);
        in.SetButton("Crouch", unit(rng) < 0.08f);
        in.SetButton("Sprint", unit(rng) < 0.3f);
      }
      jumpHeld = unit(rng) < 0.04f || (jumpHeld && unit(rng) < 0.9f);
      in.SetButton("Jump", jumpHeld);
      in.SetButton("Dash", unit(rng) < 0.01f);
      in.SetButton("ClimbRelease", unit(rng) < 0.005f);
      in.SetButton("TeleportEnter", unit(rng) < 0.005f);
      scene.RunFrame(0.02f);
      refreshBounds();

      const std::string running = controller->GetCurrentModuleName();
      ++stepsRunning[running.empty() ? "(walking)" : running];
      const Vec3 p = core->transform().position();
      travelled += std::fabs(collider->GetVelocity().x) * 0.02f;
      if (!collider->IsGrounded()) ++airborneSteps;
      ASSERT_TRUE(IsFinite(p)) << "level " << level << " step " << step;
      ASSERT_TRUE(IsFinite(collider->GetVelocity())) << "level " << level << " step " << step;
      const CapsuleTransform& t = *collider->m_CapsuleTransform;
      for (Collider3D* other : physics.OverlapCapsule(t.GetDownCenter(), t.GetUpCenter(), collider->GetRadius() - 0.02f,
                                                      collider->GetLayerMask(), QueryTriggerInteraction::Ignore)) {
        if (other->attachedRigidbody()) continue;  // crates and moving platforms may press in
        if (firstProblem.empty()) {
          const Bounds ob = other->bounds();
          const Vec3 v = collider->GetVelocity();
          firstProblem = "overlapping " + other->gameObject().name() + " (" + std::to_string(ob.Min().x) + ".." +
                         std::to_string(ob.Max().x) + ", " + std::to_string(ob.Min().y) + ".." +
                         std::to_string(ob.Max().y) + ") in level " + std::to_string(level) + " step " +
                         std::to_string(step) + " at " + std::to_string(p.x) + "," + std::to_string(p.y) +
                         " moving " + std::to_string(v.x) + "," + std::to_string(v.y) + " running '" + running +
                         "'" + (collider->IsGrounded() ? " grounded" : "");
        }
        ++overlapSteps;
        break;
      }
      if (!bounds.Contains({p.x, p.y, bounds.center.z})) {
        if (firstProblem.empty())
          firstProblem = "outside level " + std::to_string(level) + " at " + std::to_string(p.x) + "," + std::to_string(p.y);
        ++outsideSteps;
      }
    }
  }
  // The run must really have exercised the character.
  EXPECT_GT(travelled, 500.0f);
  EXPECT_GT(airborneSteps, totalSteps / 20);
  std::printf("soak: steps per running module:");
  for (const auto& [name, steps] : stepsRunning) std::printf(" %s %d", name.c_str(), steps);
  std::printf("\n");
  // The modules that random play reaches on the shipped levels really ran.
  for (const char* module : kModulesPlayed) EXPECT_GT(stepsRunning[module], 0) << module << " never ran";
  EXPECT_EQ(overlapSteps, 0) << firstProblem;
  EXPECT_EQ(outsideSteps, 0) << firstProblem;
  log::SetConsoleEnabled(true);
}

}  // namespace
}  // namespace bw
