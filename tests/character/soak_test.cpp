// Ten game minutes of random play on the shipped levels, every ability module unlocked: the
// character must never get a non-finite position, never end a step inside solid level
// geometry and never leave the level it is in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "abilities/ability_module.h"
#include "abilities/ability_module_manager.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"
#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "input/button_input.h"
#include "input/direction_input.h"
#include "input/player_input.h"
#include "platform/base/log.h"
#include "platform/physics/physics3d.h"
#include "platform/scene/scene_io.h"

namespace bw {
namespace {

// The level's extent, its death triggers included: falling towards one is a way out.
Bounds LevelBounds(GameObject& level) {
  bool any = false;
  Vec3 lo, hi;
  for (BoxCollider* box : level.GetComponentsInChildren<BoxCollider>(true)) {
    const Bounds b = box->bounds();
    lo = any ? Vec3::Min(lo, b.Min()) : b.Min();
    hi = any ? Vec3::Max(hi, b.Max()) : b.Max();
    any = true;
  }
  return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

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
  // Random input goes straight into the controller's elements.
  if (auto* input = core->GetComponent<PlayerInput>()) input->SetEnabled(false);
  auto move = std::make_shared<DirectionInput>("Horizontal", "Vertical", 0.5f);
  auto jump = std::make_shared<ButtonInput>(ButtonInput::OstrelInputType::Button,
                                            ButtonInput::OstrelAxisRecognition::PositiveOrNegative, "Jump");
  controller->m_MovementInput = move;
  controller->m_JumpInput = jump;

  InSceneLevelManager* manager = InSceneLevelManager::Get();
  const int levels = manager ? manager->GetTotalLevelCount() : 1;
  ASSERT_GT(levels, 0);
  const int totalSteps = 10 * 60 * 50;  // ten minutes of 0.02 s steps
  const int perLevel = totalSteps / levels;
  std::mt19937 rng(20241028);
  std::uniform_real_distribution<float> unit(0, 1);
  Physics3D& physics = Physics3D::Of(scene);
  int overlapSteps = 0, outsideSteps = 0, airborneSteps = 0, ridingSteps = 0, flyingSteps = 0;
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
      if (now == current) return;
      current = now;
      if (now) bounds = LevelBounds(now->gameObject());
    };
    refreshBounds();
    int hold = 0;
    for (int step = 0; step < perLevel; ++step) {
      if (--hold <= 0) {
        hold = 5 + static_cast<int>(unit(rng) * 40);
        const float r = unit(rng);
        const float x = r < 0.15f ? 0 : (r < 0.55f ? 1.0f : -1.0f) * (unit(rng) < 0.8f ? 1.0f : 0.5f);
        move->m_ClampedInput = Vec2(x, unit(rng) < 0.1f ? -1.0f : 0.0f);
        move->m_RawInput = move->m_ClampedInput;
      }
      const bool press = unit(rng) < 0.04f;
      jump->m_WasJustPressed = press && !jump->m_IsPressed;
      jump->m_IsPressed = press || (jump->m_IsPressed && unit(rng) < 0.9f);
      scene.RunFrame(0.02f);
      refreshBounds();

      const std::string running = controller->GetCurrentModuleName();
      ridingSteps += running == "Zipline";
      flyingSteps += running == "Jetpack";
      const Vec3 p = core->transform().position();
      travelled += std::fabs(collider->GetVelocity().x) * 0.02f;
      if (!collider->IsGrounded()) ++airborneSteps;
      ASSERT_TRUE(IsFinite(p)) << "level " << level << " step " << step;
      ASSERT_TRUE(IsFinite(collider->GetVelocity())) << "level " << level << " step " << step;
      const CapsuleTransform& t = *collider->m_CapsuleTransform;
      for (Collider3D* other : physics.OverlapCapsule(t.GetDownCenter(), t.GetUpCenter(), collider->GetRadius() - 0.02f,
                                                      collider->GetLayerMask(), QueryTriggerInteraction::Ignore)) {
        if (other->attachedRigidbody()) continue;  // crates and moving platforms may press in
        if (firstProblem.empty())
          firstProblem = "overlapping " + other->gameObject().name() + " in level " + std::to_string(level) + " at " +
                         std::to_string(p.x) + "," + std::to_string(p.y);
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
  std::printf("soak: %d steps riding a line, %d flying\n", ridingSteps, flyingSteps);
  EXPECT_GT(ridingSteps, 0);
  EXPECT_GT(flyingSteps, 0);
  EXPECT_EQ(overlapSteps, 0) << firstProblem;
  EXPECT_EQ(outsideSteps, 0) << firstProblem;
  log::SetConsoleEnabled(true);
}

}  // namespace
}  // namespace bw
