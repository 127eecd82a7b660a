#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "character/character_pusher.h"
#include "support/character_rig.h"
#include "level_objects/simple_mover.h"

namespace bw::test {
namespace {

TEST(SimpleMover, PingPongsBetweenWaypointsWithPauses) {
  CharacterRig w;
  GameObject* o = w.scene.CreateObject("Lift");
  o->transform().SetPosition({1, 2, 0});
  w.scene.BeginDeferredAwake();
  auto* m = o->AddComponent<SimpleMover>();
  m->m_Waypoints = {{0, 0, 0}, {0, 1, 0}};
  m->m_Speed = 5;  // 0.1 a step
  m->m_WaitTime = 0.1f;
  w.scene.EndDeferredAwake({o});
  float lo = 10, hi = -10, prev = 2;
  int dwell = 0, longestDwell = 0;
  for (int i = 0; i < 80; ++i) {
    w.Step();
    const float y = o->transform().position().y;
    EXPECT_LE(std::fabs(y - prev), 0.1f + 1e-4f) << i;  // never faster than its speed
    dwell = std::fabs(y - prev) < 1e-6f ? dwell + 1 : 0;
    longestDwell = std::max(longestDwell, dwell);
    lo = std::min(lo, y);
    hi = std::max(hi, y);
    prev = y;
  }
  EXPECT_NEAR(lo, 2.0f, 1e-4f);
  EXPECT_NEAR(hi, 3.0f, 1e-4f);
  EXPECT_GE(longestDwell, 4);  // the pause at each end
  EXPECT_LE(longestDwell, 6);
  EXPECT_EQ(o->transform().position().x, 1);
}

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
    EXPECT_EQ(airborne == 0, k.snapped) << k.drop;
    if (k.snapped) {
      EXPECT_NEAR(c.collider->GetDownCenter().y, 0.25f - k.drop, 0.01f);
    }
  }
}

}  // namespace
}  // namespace bw::test
