// A character whose position stops being a number (a runaway value in some movement) is
// put back at the level's start, with one error line however often it happens.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/runner.h"
#include "character/character_controller_base.h"
#include "character/controlled_collider.h"
#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "platform/base/log.h"
#include "support/headless_run.h"

namespace bw {
namespace {

// Holds the Horizontal axis at 1 for 60 frames so the character leaves the start point, then
// poisons its collider with NaN three times. Each round allows one frame for the recovery and 30
// more to show that play continues, while a single log sink spans all the rounds.
TEST(NonFiniteRespawn, TheCharacterGoesBackToTheLevelStartAndItIsLoggedOnce) {
  RunOptions o = test::HeadlessRun();
  o.frames = 400;
  o.inputText = R"([{"frame": 0, "axis": "Horizontal", "value": 1}])";
  // Declared before the session, so it is destroyed after it.
  CapturingLogSink logs;
  Session s;
  std::string err;
  ASSERT_TRUE(s.Open(o, err)) << err;
  s.Frames(60);
  InSceneLevelManager* manager = s.scene().FindObjectOfType<InSceneLevelManager>();
  ASSERT_NE(manager, nullptr);
  ASSERT_NE(manager->character.get(), nullptr);
  CharacterControllerBase& character = *manager->character;
  InSceneLevel* level = manager->GetCurrentLevel();
  ASSERT_NE(level, nullptr);
  ASSERT_NE(level->m_StartPoint.get(), nullptr);
  const Vec3 start = level->m_StartPoint->position();
  ASSERT_GT(std::fabs(character.transform().position().x - start.x), 0.1f) << "the character should have walked off";

  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ControlledCollider* collider = character.GetCollider();
    ASSERT_NE(collider, nullptr);
    collider->SetPosition({nan, start.y, 0});
    // NaN spreads through arithmetic, so a respawn that reset only the position could lose it
    // again on the next move.
    collider->m_Velocity = {nan, nan};
    s.Frame();
    Vec3 p = character.transform().position();
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    // The axis is still held, so the tolerance leaves room for movement within the same frame.
    EXPECT_NEAR(p.x, start.x, 0.5f);
    EXPECT_NEAR(p.y, start.y, 0.5f);
    EXPECT_EQ(manager->GetCurrentLevel(), level);
    // It plays on from there.
    s.Frames(30);
    // p is a copy from before the 30 frames, so it must be read again.
    p = character.transform().position();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    EXPECT_TRUE(std::isfinite(collider->m_Velocity.x) && std::isfinite(collider->m_Velocity.y));
  }
  // Three respawns must yield 1 line, not 3.
  EXPECT_EQ(logs.Count("The character's position is not a finite number; respawning it at the level's start"), 1);
}

}  // namespace
}  // namespace bw
