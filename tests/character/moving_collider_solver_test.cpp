/*
 * Checks how a character is carried by what it stands on. Moving the collider registers its
 * contact as a marker on the touched object; the object then moves, and the solver shifts the
 * character by what the marker went through and clears its list. Contact must therefore be
 * registered again for each step. Characters with a controller get this from it, while tests that
 * spawn without one call UpdateWithVelocity themselves before stepping.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/character_rig.h"
#include "level_objects/movers/movers.h"
#include "platform/scene/reflect.h"

namespace bw {
// A carrier whose velocity the test sets step by step; runs where moving level objects run.
class TestVelocityMover : public Component {
 public:
  Vec3 velocity;
  void FixedUpdate() override { transform().Translate(velocity * time().fixedDeltaTime); }
};
BW_COMPONENT(TestVelocityMover, 200) { t.Field("velocity", &TestVelocityMover::velocity); }
}  // namespace bw

namespace bw::test {
namespace {

// Takes the centre of the top face: the box is 1 high, so its own centre goes 0.5 lower. A capsule
// spawned 1 above topCentre rests on it.
GameObject* Platform(CharacterRig& w, Vec3 topCentre, float width = 4) {
  return w.Box(topCentre - Vec3(0, 0.5f, 0), {width, 1, 4}, 0, "Platform");
}

TEST(CapsuleMovingColliderSolver, ResetDefaults) {
  CharacterRig w;
  GameObject* o = w.scene.CreateObject("c");
  auto* collider = o->AddComponent<ControlledCapsuleCollider>();
  auto* s = o->AddComponent<CapsuleMovingColliderSolver>();
  EXPECT_EQ(s->m_ControlledCollider.get(), collider);
  EXPECT_TRUE(s->m_ApplyRotationCorrection);
  EXPECT_FALSE(s->m_ApplyLastMovementAsVelocity);
  EXPECT_FALSE(s->m_DisableDownwardsLastMovement);
  EXPECT_FALSE(s->m_UseEscapeAcceleration);
  EXPECT_FLOAT_EQ(s->m_EscapeAcceleration, 10);
}

TEST(CapsuleMovingColliderSolver, PlatformCarriesTheCharacter) {
  CharacterRig w;
  GameObject* p = Platform(w, {0, 0, 0});
  auto* mover = p->AddComponent<TestVelocityMover>();
  auto c = w.Spawn(CharacterSpec::Plain({0, 1, 0}));
  w.Step(5);
  mover->velocity = {5, 0, 0};  // 0.1 per step
  w.Step();
  // Read one step after the platform sets off, so that the start isn't part of the measurement;
  // ten steps of 0.1 then give 1.0.
  const float x0 = c.object->transform().position().x;
  w.Step(10);
  EXPECT_NEAR(c.object->transform().position().x - x0, 1.0f, 1e-3f);
  EXPECT_TRUE(c.collider->IsGrounded());
  // Walking adds to the carried motion.
  w.Move(1);
  const float x1 = c.object->transform().position().x;
  w.Step(10);
  EXPECT_GT(c.object->transform().position().x - x1, 1.5f);
  // Markers live only until the solver's step.
  EXPECT_TRUE(c.solver->m_ColPoints.empty());
}

int MarkerCount(const Scene& scene) {
  int n = 0;
  // Destroyed objects can still be in the scene's list, so only living ones are counted.
  for (const auto& o : scene.objects()) n += o->IsAlive() && o->name() == "MovingColPoint";
  return n;
}

// Markers are placed again on the object the character still touches instead of being
// made anew each step; none build up, and none outlive what they hang on or the solver.
TEST(CapsuleMovingColliderSolver, MarkersAreReusedAndCleanedUp) {
  CharacterRig w;
  GameObject* a = Platform(w, {0, 0, 0});
  GameObject* b = Platform(w, {4, 0, 0});
  auto* mover = a->AddComponent<TestVelocityMover>();
  auto c = w.Spawn(CharacterSpec::Plain({0, 1, 0}));
  w.Step(5);
  // The platform rises 0.01 per step, which also lifts it above its neighbour for the walk across.
  mover->velocity = {0, 0.5f, 0};
  for (int i = 0; i < 50; ++i) {
    w.Step();
    EXPECT_LE(MarkerCount(w.scene), 2) << "step " << i;
  }
  // Still carried exactly: a reused marker starts where a new one would.
  const float y0 = c.object->transform().position().y;
  w.Step(10);
  EXPECT_NEAR(c.object->transform().position().y - y0, 0.1f, 1e-3f);
  EXPECT_TRUE(c.collider->IsGrounded());
  // Walking over to the other, lower platform: the first one's markers go.
  mover->velocity = {};
  w.Move(1);
  for (int i = 0; i < 200 && c.object->transform().position().x < 4; ++i) w.Step();
  w.Move(0);
  w.Step(40);
  ASSERT_GT(c.object->transform().position().x, 3.0f);
  ASSERT_TRUE(c.collider->IsGrounded());
  for (const auto& o : w.scene.objects())
    if (o->IsAlive() && o->name() == "MovingColPoint") {
      // A marker left behind on the first platform would have the wrong parent and fail here.
      EXPECT_EQ(o->transform().parent(), &b->transform());
    }
  // The carrier goes, and its markers with it; the solver places fresh ones on the next.
  w.scene.DestroyImmediate(b);
  w.Step(30);
  EXPECT_LE(MarkerCount(w.scene), 2);
  w.scene.DestroyImmediate(c.object);
  // The markers hang on other objects, so destroying the character doesn't remove them as its
  // children; the solver has to.
  EXPECT_EQ(MarkerCount(w.scene), 0);
}

TEST(CapsuleMovingColliderSolver, TurningPlatformWithAndWithoutRotationCorrection) {
  for (bool correction : {true, false}) {
    CharacterRig w;
    GameObject* pivot = w.scene.CreateObject("Pivot");
    auto* mover = pivot->AddComponent<Rotator>();
    mover->m_MovementSpeed = 90;  // 1.8 degrees a step
    GameObject* box = w.Box({6, -0.5f, 0}, {4, 1, 4});
    box->transform().SetParent(&pivot->transform(), true);
    auto c = w.Spawn(CharacterSpec::Plain({6, 1, 0}, false, true));
    c.solver->m_ApplyRotationCorrection = correction;
    ASSERT_TRUE(c.collider->IsGrounded());
    const Vec3 centre = c.object->transform().position();
    const Vec3 contact = c.collider->GetGroundedInfo().GetPoint();
    c.collider->UpdateWithVelocity({0, 0});  // registers the ground point, as the controller does
    w.Step();
    const Quat q = Quat::AngleAxis(1.8f, Vec3::Forward());
    // With correction the centre itself turns about the pivot: (6, 1) goes to about (5.966,
    // 1.188). Without it the centre only shifts by as much as the contact (6, 0) moves, to about
    // (5.997, 1.188). The 0.031 between them is well over the tolerance. The capsule tilts by 1.8
    // degrees either way.
    const Vec3 expected = correction ? q * centre : centre + (q * contact - contact);
    EXPECT_NEAR(Vec3::Distance(c.object->transform().position(), expected), 0, 2e-3f) << correction;
    EXPECT_NEAR(Vec3::Angle(c.collider->GetUpDirection(), Vec3::Up()), 1.8f, 0.05f);
  }
}

TEST(CapsuleMovingColliderSolver, LastMovementBecomesVelocityOnJumpingOff) {
  struct Case {
    float platformVy;
    bool applyLast, disableDown;
    float expectedVy;
  } cases[] = {
      {5, true, false, 37}, {5, false, false, 32}, {-5, true, true, 32}, {-5, true, false, 27},
  };
  // The jump gives 32 and the platform's last movement is added to it: 32 + 5 = 37 when rising, 32
  // - 5 = 27 when sinking. Disabling downward movement drops only the sinking part.
  for (const Case& k : cases) {
    CharacterRig w;
    GameObject* p = Platform(w, {0, 0, 0});
    auto* mover = p->AddComponent<TestVelocityMover>();
    auto c = w.Spawn(CharacterSpec::Plain({0, 1, 0}));
    c.solver->m_ApplyLastMovementAsVelocity = k.applyLast;
    c.solver->m_DisableDownwardsLastMovement = k.disableDown;
    w.Step(10);
    mover->velocity = {0, k.platformVy, 0};
    w.Step(10);
    ASSERT_TRUE(c.collider->IsGrounded()) << k.platformVy;
    w.Hold("Jump");
    w.Step();
    EXPECT_NEAR(c.collider->GetVelocity().y, k.expectedVy, 0.05f) << k.platformVy << k.applyLast << k.disableDown;
  }
}

TEST(CapsuleMovingColliderSolver, EscapeAccelerationLetsGoOnlyWhenPulledAway) {
  struct Case {
    float before, after;
    bool carried;
  } cases[] = {{3, -8, false}, {-3, 8, true}};
  // Both cases change the platform's velocity by 11 within one step, far over the escape
  // acceleration of 10. Only the direction differs: dropping from 3 to -8 pulls the platform away
  // and the character is let go, while going from -3 to 8 pushes into it and it is carried.
  for (const Case& k : cases) {
    CharacterRig w;
    GameObject* p = Platform(w, {0, 0, 0});
    auto* mover = p->AddComponent<TestVelocityMover>();
    auto c = w.Spawn(CharacterSpec::Plain({0, 1, 0}, false, true));
    c.solver->m_UseEscapeAcceleration = true;
    mover->velocity = {0, k.before, 0};
    for (int i = 0; i < 5; ++i) {
      c.collider->UpdateWithVelocity({0, -1});
      w.Step();
    }
    ASSERT_EQ(c.solver->m_PreviousAmountOfColPoints, 1);
    mover->velocity = {0, k.after, 0};
    c.collider->UpdateWithVelocity({0, -1});
    // Read after the collider's own move, so the difference holds only what the solver adds during
    // the step: 8 * 0.02 = 0.16 when carried, otherwise nothing.
    const float y = c.object->transform().position().y;
    w.Step();
    const float moved = c.object->transform().position().y - y;
    if (k.carried) {
      EXPECT_NEAR(moved, k.after * 0.02f, 1e-3f);
      EXPECT_EQ(c.solver->m_PreviousAmountOfColPoints, 1);
    } else {
      EXPECT_NEAR(moved, 0, 1e-4f);
      EXPECT_EQ(c.solver->m_PreviousAmountOfColPoints, 0);
    }
  }
}

TEST(CapsuleMovingColliderSolver, CarriedMotionDoesNotPushIntoWalls) {
  CharacterRig w;
  GameObject* p = Platform(w, {0, 0, 0}, 8);
  auto* mover = p->AddComponent<TestVelocityMover>();
  w.Box({1.5f + 0.5f, 3, 0}, {1, 4, 4});  // a wall the platform slides under
  auto c = w.Spawn(CharacterSpec::Plain({0, 1, 0}));
  w.Step(5);
  mover->velocity = {5, 0, 0};
  // The platform travels 60 * 0.1 = 6 units, but the wall's face at 1.5 leaves the capsule's
  // centre only 1.25.
  w.Step(60);
  EXPECT_LE(c.object->transform().position().x, 1.5f - 0.25f + 1e-3f);
  EXPECT_FALSE(w.Overlapping(*c.collider));
}

}  // namespace
}  // namespace bw::test
