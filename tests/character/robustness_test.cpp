/*
 * Pushes a character through awkward geometry and checks after a physics step that it stayed on
 * the ground, out of the walls or inside its box. Most tests spawn a plain character in a
 * CharacterRig, hold the stick and read position, velocity and contacts from the collider; the
 * tunnelling test feeds velocities straight to the collider instead. The two floor tests share
 * ExpectSmoothRun, which needs a character already settled on a floor at y = 0, hence the few
 * steps run before it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/character_rig.h"

namespace bw::test {
namespace {

// Runs right at full stick for `steps`; checks that the speed, once reached, is never
// lost and that the character neither bumps up nor leaves the floor at y = 0.
void ExpectSmoothRun(CharacterRig& w, Character& c, int steps, float maxX) {
  w.Move(1);
  float top = 0;
  for (int i = 0; i < steps && c.object->transform().position().x < maxX; ++i) {
    w.Step();
    const float vx = c.collider->GetVelocity().x;
    ASSERT_TRUE(c.collider->IsGrounded()) << "step " << i << " x " << c.object->transform().position().x;
    // The lower sphere's centre sits one radius (0.25) above the floor, so a bump of more than
    // 0.01 over a seam shows up here.
    ASSERT_NEAR(c.collider->GetDownCenter().y, 0.25f, 0.01f) << "step " << i;
    // Once at the walking limit (18) the speed only swings within one step of input force.
    if (top > 18) {
      // top still holds the maximum of earlier steps, so the check starts on the step after 18 is
      // first passed and leaves the acceleration alone.
      ASSERT_GE(vx, 17.8f) << "lost speed at x " << c.object->transform().position().x;
    }
    // On a flat floor a contact normal should point straight up; 0.999 allows about 2.5 degrees of
    // lean, so the side face of a neighbouring box is caught.
    for (const CapsuleCollisionOccurrance& hit : c.collider->GetCollisionInfo())
      ASSERT_GT(hit.m_Normal.y, 0.999f) << "phantom wall at x " << hit.m_Point.x;
    top = std::fmax(top, vx);
  }
  // Without this a character that never got going would pass, since the speed check above would
  // never have run.
  EXPECT_GT(top, 17);
}

TEST(CharacterRobustness, FloorOfTwentyBoxesHasNoSeams) {
  CharacterRig w;
  // Centres run from -2.5 to 16.5, so the boxes join into one floor from -3 to 17 and the run
  // stops 1.5 short of its end.
  for (int i = 0; i < 20; ++i) w.Box({-2.5f + i, -0.5f, 0}, {1, 1, 4});
  auto c = w.Spawn(CharacterSpec::Plain({-2.5f, 1, 0}));
  w.Step(5);
  ExpectSmoothRun(w, c, 200, 15.5f);
  EXPECT_GT(c.object->transform().position().x, 15.5f);
}

TEST(CharacterRobustness, TriangleMeshFloorHasNoSeams) {
  CharacterRig w;
  // Awakening is deferred so that the collider already has its vertices and triangles when it
  // awakes.
  w.scene.BeginDeferredAwake();
  GameObject* o = w.scene.CreateObject("Mesh");
  auto* mesh = o->AddComponent<MeshCollider>();
  // A strip of 20 quads, two triangles each, on y = 0.
  for (int i = 0; i <= 20; ++i) {
    mesh->vertices.push_back({-3.0f + i, 0, -2});
    mesh->vertices.push_back({-3.0f + i, 0, 2});
  }
  for (int i = 0; i < 20; ++i) {
    // Column i owns vertices 2i (z = -2) and 2i + 1 (z = 2). Quad 1 gives the triangles 2, 3, 4
    // and 4, 3, 5, both wound so that their normals point up.
    const int a = 2 * i, b = a + 1, cc = a + 2, d = a + 3;
    mesh->triangles.insert(mesh->triangles.end(), {a, b, cc, cc, b, d});
  }
  w.scene.EndDeferredAwake({o});
  auto c = w.Spawn(CharacterSpec::Plain({-2.5f, 1, 0}));
  w.Step(5);
  ExpectSmoothRun(w, c, 200, 15.5f);
}

TEST(CharacterRobustness, GroundedOverCrestsAndSlopeChanges) {
  CharacterRig w;
  // Flat, up 30 degrees, flat top, down 30 degrees, flat.
  const float r = 30 * kDeg2Rad;
  const float run = 3 * std::cos(r), rise = 3 * std::sin(r);
  w.Box({-5, -0.5f, 0}, {10, 1, 4});
  // from is where the top face begins: the centre lies half the length along the slope and half
  // the thickness below it. From the origin at 30 degrees that is about (1.55, 0.32).
  auto slope = [&](Vec3 from, float angle) {
    const float a = angle * kDeg2Rad;
    const Vec3 dir(std::cos(a), std::sin(a), 0), n(-std::sin(a), std::cos(a), 0);
    w.Box(from + dir * 1.5f - n * 0.5f, {3, 1, 4}, angle, "Slope");
  };
  slope({0, 0, 0}, 30);
  w.Box({run + 1.5f, rise - 0.5f, 0}, {3, 1, 4});
  slope({run + 3, rise, 0}, -30);
  w.Box({2 * run + 3 + 5, -0.5f, 0}, {10, 1, 4});
  for (float stick : {0.5f, 1.0f}) {
    CharacterRig* world = &w;
    auto c = world->Spawn(CharacterSpec::Plain({-4, 1, 0}));
    world->Step(5);
    w.Move(stick);
    int airborne = 0;
    for (int i = 0; i < 400 && c.object->transform().position().x < 2 * run + 5; ++i) {
      world->Step();
      if (!c.collider->IsGrounded()) {
        ++airborne;
        ADD_FAILURE() << "airborne at x " << c.object->transform().position().x << " y " << c.object->transform().position().y
                      << " v " << c.collider->GetVelocity().x << "," << c.collider->GetVelocity().y;
      }
      ASSERT_FALSE(world->Overlapping(*c.collider));
    }
    EXPECT_EQ(airborne, 0) << "stick " << stick;
    EXPECT_GT(c.object->transform().position().x, 2 * run + 5);
    // Both stick settings share one world, so the first character must go before the next is
    // spawned.
    world->scene.DestroyImmediate(c.object);
  }
}

TEST(CharacterRobustness, ConcaveCornerNeitherJittersNorLeaks) {
  CharacterRig w;
  w.Ground(0);
  w.Box({3 + 0.5f, 3, 0}, {1, 8, 4});  // wall face at x = 3
  w.Box({-3, 3, 0}, {1, 8, 4}, -35, "Lean");  // a leaning wall on the left makes a sharp corner
  auto c = w.Spawn(CharacterSpec::Plain({0, 1, 0}));
  for (float dir : {1.0f, -1.0f}) {
    w.Move(dir, -1);
    w.Step(150);
    const Vec3 settled = c.object->transform().position();
    for (int i = 0; i < 50; ++i) {
      w.Step();
      ASSERT_FALSE(w.Overlapping(*c.collider)) << dir;
      // Holding the stick into the corner may not shift the character by even 0.002 from where 150
      // steps left it.
      ASSERT_LT(Vec3::Distance(c.object->transform().position(), settled), 2e-3f) << dir << " step " << i;
    }
    EXPECT_GT(settled.y, 0.99f);
    EXPECT_LT(settled.x, 3 - 0.25f + 1e-3f);
  }
}

TEST(CharacterRobustness, FastMovesNeverTunnelThroughThinWalls) {
  struct Case {
    Vec2 velocity;
  } cases[] = {{{200, 0}}, {{200, 60}}, {{-200, -30}}, {{0, -200}}, {{150, -150}}};
  for (const Case& k : cases) {
    CharacterRig w;
    // A closed box of walls 0.1 thick around the character.
    w.Box({2, 0, 0}, {0.1f, 8, 4});
    w.Box({-2, 0, 0}, {0.1f, 8, 4});
    w.Box({0, 3, 0}, {4, 0.1f, 4});
    w.Box({0, -3, 0}, {4, 0.1f, 4});
    auto c = w.Spawn(CharacterSpec::Plain({0, 0, 0}, false, false));
    for (int i = 0; i < 100; ++i) {
      // At 0.02 s a step, 200 units/s asks for 4 units at once, forty times the wall's thickness.
      // Repeating it keeps pressing on the wall after the first hit.
      c.collider->UpdateWithVelocity(k.velocity);
      const Vec3 p = c.object->transform().position();
      // The furthest the centre may go is the wall's inner face less the capsule's extent: 1.95 -
      // 0.25 = 1.7 sideways and 2.95 - 1 = 1.95 up or down.
      ASSERT_LT(std::fabs(p.x), 2 - 0.05f - 0.25f + 1e-3f) << k.velocity.x << "," << k.velocity.y;
      ASSERT_LT(std::fabs(p.y), 3 - 0.05f - 1.0f + 1e-3f) << k.velocity.x << "," << k.velocity.y;
      ASSERT_FALSE(w.Overlapping(*c.collider));
    }
  }
}

}  // namespace
}  // namespace bw::test
