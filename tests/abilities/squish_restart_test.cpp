// A crouched character under a ceiling that keeps coming down: the crush test sees it and
// the level restarts, putting the character back at its start standing, never left inside
// the crusher.
#include <gtest/gtest.h>

#include <cmath>

#include "abilities/ability_module_manager.h"
#include "character/capsule_volume_integrity.h"
#include "game_flow/on_squish_respawner.h"
#include "support/level_rig.h"
#include "support/path_mover.h"

namespace bw {
namespace {

TEST(CrouchUnderACrusher, IsSquishedAndTheLevelRestartsWithTheCharacterStanding) {
  test::LevelSpec spec;
  spec.core = test::LevelSpec::Core::None;
  spec.startLocal = {-5, 1.01f, 0};
  spec.wakeOnBuild = true;
  test::LevelRig r(spec);
  const nlohmann::json file = test::CharacterRig::ReadJson("assets/levels/templates/abilities_wallground.json");
  r.Template("CrouchModule", file.at("templates").at("CrouchModule")).Slot("CrouchModule");
  CapsuleVolumeIntegrity* volume = nullptr;
  r.Build(2, nullptr, [&](test::LevelRig& r) {
    r.Ground(0);
    // Underside at 1.3 (room for the crouch, 1.0 tall), sinking to 0.6.
    GameObject* block = r.Box({0, 2.3f, 0}, {4, 2, 4}, 0, "Crusher");
    test::AddPathMover(block, {{0, 0, 0}, {0, -0.7f, 0}}, 0.5f);
    test::CharacterSpec c;
    c.position = {0, 1.01f, 0};
    c.crushTest = true;
    test::Character& ch = r.Spawn(c);
    r.core = ch.object;
    r.controller = ch.controller;
    r.manager->character.Reset(ch.controller);
    volume = ch.object->GetComponent<CapsuleVolumeIntegrity>();
    auto* respawn = ch.object->AddComponent<OnSquishRespawner>();
    respawn->m_VolumePreserver.Reset(volume);
    respawn->m_SquishTime = 0.1f;
  });
  ASSERT_NE(volume, nullptr);
  r.Frame();
  r.MoveCore({0, 1.01f, 0});  // under the crusher, not at the start
  r.Hold("Crouch");
  r.Frames(3);
  ASSERT_EQ(r.ModuleName(), "Crouch");
  bool squished = false, restarted = false;
  for (int i = 0; i < 400 && !restarted; ++i) {
    r.Frame();
    squished |= volume->IsBeingSquished();
    restarted = squished && std::fabs(r.CorePos().x - r.StartOf(0).x) < 0.5f;
  }
  EXPECT_TRUE(squished);
  ASSERT_TRUE(restarted) << "back at the start";
  EXPECT_FALSE(r.Overlapping()) << "crouched at the start (Crouch is still held), clear of everything";
  r.Release("Crouch");
  r.Frames(3);
  EXPECT_EQ(r.c.collider->GetLength(), 1.5f) << "standing again";
  EXPECT_FALSE(r.Overlapping());
}

}  // namespace
}  // namespace bw
