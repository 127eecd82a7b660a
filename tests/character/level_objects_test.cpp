/*
 * Checks how the character meets things it can push or step off. The crates are rigid bodies held
 * in their plane and kept from turning, and each scene runs a few steps to settle before the part
 * that is measured.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "character/character_pusher.h"
#include "support/character_rig.h"

namespace bw::test {
namespace {

TEST(CharacterPusher, WalkingIntoACrateShovesIt) {
  CharacterRig w;
  w.Ground(0);
  GameObject* crate = w.Box({1.5f, 0.5f, 0}, {0.9f, 0.9f, 1}, 0, "Crate");
  auto* body = crate->AddComponent<Rigidbody3D>();
  body->mass = 2;
  body->constraints = FreezePositionZ | FreezeRotation;
  auto c = w.Spawn(CharacterSpec::Plain({0, 1, 0}));
  c.object->AddComponent<CharacterPusher>();
  w.Step(20);
  // The crate starts 0.05 above the ground, so its position is read only after it has dropped and
  // come to rest.
  const float start = crate->transform().position().x;
  w.Move(1);
  w.Step(60);
  EXPECT_GT(crate->transform().position().x, start + 1.0f);
  // The character follows the crate instead of passing through it.
  EXPECT_LT(c.object->transform().position().x, crate->transform().position().x - 0.45f - 0.25f + 0.02f);
  EXPECT_GT(c.object->transform().position().x, 1.0f);
  EXPECT_FALSE(w.Overlapping(*c.collider));
}

TEST(CharacterPusher, StandingOnACrateLeavesItAlone) {
  CharacterRig w;
  w.Ground(0);
  GameObject* crate = w.Box({0, 0.45f, 0}, {2, 0.9f, 1}, 0, "Crate");
  auto* body = crate->AddComponent<Rigidbody3D>();
  body->mass = 2;
  body->constraints = FreezePositionZ | FreezeRotation;
  // The crate's top is at 0.9, which leaves a drop of 0.05 onto it.
  auto c = w.Spawn(CharacterSpec::Plain({0, 1.9f + 0.05f, 0}));
  c.object->AddComponent<CharacterPusher>();
  w.Step(40);
  EXPECT_TRUE(c.collider->IsGrounded());
  EXPECT_NEAR(crate->transform().position().x, 0, 0.01f);
}

TEST(CharacterRobustnessLedges, SmallStepsDownAreFollowedButLedgesAreNot) {
  struct Case {
    float drop;
    bool snapped;
  } cases[] = {{0.2f, true}, {1.5f, false}};
  for (const Case& k : cases) {
    CharacterRig w;
    w.Box({-5, -0.5f, 0}, {10, 1, 4});
    // The floors meet at x = 0, the second one lower by the drop.
    w.Box({10, -k.drop - 0.5f, 0}, {20, 1, 4});
    auto c = w.Spawn(CharacterSpec::Plain({-3, 1, 0}));
    c.controller->m_WalkForceApplyLimit = 7;
    w.Step(5);
    w.Move(1);
    int airborne = 0;
    for (int i = 0; i < 120 && c.object->transform().position().x < 3; ++i) {
      w.Step();
      if (!c.collider->IsGrounded()) ++airborne;
    }
    // One step off the ground is enough to count as not followed, so the 0.2 drop has to be
    // bridged within the step that crosses the edge.
    EXPECT_EQ(airborne == 0, k.snapped) << k.drop;
    if (k.snapped) {
      EXPECT_NEAR(c.collider->GetDownCenter().y, 0.25f - k.drop, 0.01f);
    }
  }
}

}  // namespace
}  // namespace bw::test
