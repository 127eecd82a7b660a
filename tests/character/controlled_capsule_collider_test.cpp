/*
 * Moves a capsule through single calls of UpdateWithVelocity and checks where it ends, what
 * velocity is left and which collisions were recorded. A call covers one step of 0.02 s, spends
 * the movement against the boxes around it, keeps the unblocked part of the velocity and refreshes
 * the ground result. No test here steps the scene, so each result comes from the direct calls
 * alone.
 */
#include <gtest/gtest.h>

#include "support/character_rig.h"
#include "platform/base/log.h"

namespace bw::test {
namespace {

constexpr float kStand = 0.25f + 0.75f;  // centre height of a capsule resting on y = 0

TEST(ControlledCapsuleCollider, ResetDefaultsAndLayers) {
  CharacterRig w;
  GameObject* onDefault = w.scene.CreateObject("a");
  auto* a = onDefault->AddComponent<ControlledCapsuleCollider>();
  EXPECT_EQ(onDefault->layer(), 31);
  // The mask is every layer but the object's own, so the capsule's casts don't hit the capsule
  // itself. It follows from the layer held when the component is added, which is why the second
  // object gets its layer first.
  EXPECT_EQ(a->GetLayerMask().value, ~(1u << 31));
  EXPECT_FLOAT_EQ(a->GetDefaultLength(), 1.5f);
  EXPECT_FLOAT_EQ(a->GetRadius(), 0.25f);
  EXPECT_FLOAT_EQ(a->GetMaxGroundedAngle(), 45.5f);
  EXPECT_FLOAT_EQ(a->GetMovementCapsuleCastMargin(), 0.5f);
  EXPECT_FLOAT_EQ(a->GetWallCastMargin(), 0.25f);

  GameObject* onOther = w.scene.CreateObject("b");
  onOther->SetLayer(9);
  auto* b = onOther->AddComponent<ControlledCapsuleCollider>();
  EXPECT_EQ(onOther->layer(), 9);
  EXPECT_EQ(b->GetLayerMask().value, ~(1u << 9));

  EXPECT_TRUE(b->AreCollisionsActive());
  b->ToggleCollisionsActive();
  EXPECT_FALSE(b->AreCollisionsActive());
  b->ToggleCollisionsActive();
  EXPECT_TRUE(b->AreCollisionsActive());
  const Vec3 before = onOther->transform().position();
  b->SetVelocity({5, 5});
  // SetVelocity only stores the value; moving takes an UpdateWithVelocity call.
  EXPECT_EQ(onOther->transform().position(), before);
  EXPECT_EQ(b->GetVelocity(), Vec2(5, 5));
}

TEST(ControlledCapsuleCollider, MaskCoveringItsOwnLayerIsReported) {
  CharacterRig w;
  CapturingLogSink sink;
  // Awake is held back so that the mask can be widened after AddComponent but before the check
  // runs. Otherwise the check would see the default mask, which leaves out the object's own layer.
  w.scene.BeginDeferredAwake();
  GameObject* o = w.scene.CreateObject("Hero");
  auto* c = o->AddComponent<ControlledCapsuleCollider>();
  c->m_LayerMask = LayerMask::All();
  w.scene.EndDeferredAwake({o});
  EXPECT_TRUE(sink.Contains(LogLevel::Error,
                            "ControlledCapsuleCollider Layermask will hit the player itself! Please uncheck the \"Player\" "
                            "layer in the ControlledCapsuleCollider collision LayerMask, or switch the player Brevik layer to "
                            "one not covered by that LayerMask"));
}

TEST(ControlledCapsuleCollider, ZeroVelocityMovesNothing) {
  CharacterRig w;
  w.Ground(0);
  auto c = w.Spawn(CharacterSpec::Plain({0, kStand, 0}, false, false));
  c.collider->m_Velocity = {3, 1};
  c.collider->UpdateWithVelocity({0, 0});
  EXPECT_EQ(c.object->transform().position(), Vec3(0, kStand, 0));
  // Resting on the ground is not a collision: without movement nothing is recorded, although the
  // capsule touches the floor.
  EXPECT_TRUE(c.collider->GetCollisionInfo().empty());
  EXPECT_EQ(c.collider->GetPreviousVelocity(), Vec2(3, 1));
  EXPECT_EQ(c.collider->GetVelocity(), Vec2(0, 0));
}

TEST(ControlledCapsuleCollider, FallingOntoFlatGroundStopsOnIt) {
  CharacterRig w;
  w.Ground(0);
  auto c = w.Spawn(CharacterSpec::Plain({0, kStand + 0.1f, 0}, false, false));
  EXPECT_FALSE(c.collider->IsGrounded());
  c.collider->UpdateWithVelocity({0, -20});  // 0.4 this step, 0.1 of free space
  EXPECT_NEAR(c.collider->GetDownCenter().y, 0.25f, 0.01f);
  ASSERT_EQ(c.collider->GetCollisionInfo().size(), 1u);
  const CapsuleCollisionOccurrance& hit = c.collider->GetCollisionInfo()[0];
  EXPECT_NEAR(hit.m_VelocityLossPure.x, 0, 1e-4f);
  // The loss has the sign of the velocity that was blocked, -20 for a fall, not that of the
  // change, which would be +20.
  EXPECT_NEAR(hit.m_VelocityLossPure.y, -20, 1e-3f);
  EXPECT_NEAR(hit.m_Normal.y, 1, 1e-3f);
  EXPECT_NEAR(c.collider->GetVelocity().Magnitude(), 0, 1e-3f);
  EXPECT_TRUE(c.collider->IsGrounded());
  EXPECT_NEAR(c.collider->GetGroundedInfo().GetNormal().y, 1, 1e-3f);
}

TEST(ControlledCapsuleCollider, WallRemovesOnlyTheBlockedComponent) {
  CharacterRig w;
  // Wall face at x = 0.3; the capsule's side is at x = 0.25.
  w.Box({0.8f, 5, 0}, {1, 20, 4});
  auto c = w.Spawn(CharacterSpec::Plain({0, 5, 0}, false, false));
  c.collider->UpdateWithVelocity({10, 5});
  EXPECT_NEAR(c.collider->GetVelocity().x, 0, 1e-3f);
  EXPECT_NEAR(c.collider->GetVelocity().y, 5, 0.01f);
  EXPECT_NEAR(c.object->transform().position().x, 0.05f, 0.01f);
  // The step asks for 0.2 sideways and 0.1 up. Only 0.05 is free sideways, yet the whole 0.1
  // upwards is still covered, so hitting the wall doesn't end the step.
  EXPECT_NEAR(c.object->transform().position().y, 5.1f, 0.01f);
  EXPECT_FALSE(w.Overlapping(*c.collider));
}

TEST(ControlledCapsuleCollider, SlopeIsClimbedInTheSameStep) {
  CharacterRig w;
  w.Slope(45);
  // Resting on the slope at x = -2: surface y = x.
  const float r = 0.25f;
  const Vec3 n = Vec3(-1, 1, 0).Normalized();
  const Vec3 contact(-2, -2, 0);
  auto c = w.Spawn(CharacterSpec::Plain(contact + n * r + Vec3(0, 0.75f, 0), false, false));
  ASSERT_TRUE(c.collider->IsGrounded());
  const float y0 = c.object->transform().position().y;
  c.collider->UpdateWithVelocity({10, 0});
  const Vec2 v = c.collider->GetVelocity();
  EXPECT_NEAR(v.x, 5, 0.05f);  // projected on the slope direction (1, 1)/sqrt 2
  EXPECT_NEAR(v.y, 5, 0.05f);
  // A velocity of 5 upwards over 0.02 s is 0.1, so the climb takes up the full step and not just
  // what is left after a first stop.
  EXPECT_NEAR(c.object->transform().position().y - y0, 0.1f, 0.01f);
  EXPECT_FALSE(w.Overlapping(*c.collider));
}

TEST(ControlledCapsuleCollider, CornerStopsAfterFifteenIterations) {
  CharacterRig w;
  // A narrow V: two steep faces the capsule keeps bouncing between while pushed down.
  w.Box({-0.5f, 0, 0}, {1, 6, 4}, -20);
  w.Box({0.5f, 0, 0}, {1, 6, 4}, 20);
  auto c = w.Spawn(CharacterSpec::Plain({0, 4.5f, 0}, false, false));
  // Each call asks for 8 units downwards, far more than the V leaves free, so the limit on
  // iterations has to end the movement.
  for (int i = 0; i < 30; ++i) c.collider->UpdateWithVelocity({0, -400});
  EXPECT_LE(c.collider->GetCollisionInfo().size(), 15u);
  EXPECT_FALSE(w.Overlapping(*c.collider));
  EXPECT_TRUE(IsFinite(c.object->transform().position()));
}

TEST(ControlledCapsuleCollider, InactiveCollisionsPassThroughWalls) {
  CharacterRig w;
  w.Box({0.8f, 5, 0}, {1, 20, 4});
  auto c = w.Spawn(CharacterSpec::Plain({0, 5, 0}, false, false));
  c.collider->ToggleCollisionsActive();
  c.collider->UpdateWithVelocity({100, 0});
  // 100 * 0.02 = 2 puts the capsule beyond the wall, which spans x 0.3 to 1.3, with its velocity
  // untouched.
  EXPECT_NEAR(c.object->transform().position().x, 2, 1e-4f);
  EXPECT_TRUE(c.collider->GetCollisionInfo().empty());
  EXPECT_EQ(c.collider->GetVelocity(), Vec2(100, 0));
}

TEST(ControlledCapsuleCollider, OutsideMoveIsPickedUpByTheNextStep) {
  CharacterRig w;
  w.Ground(0);
  w.Ground(10)->transform().SetPosition({200, 9.5f, 0});
  auto c = w.Spawn(CharacterSpec::Plain({0, kStand, 0}, false, false));
  // The object is moved through its transform, not through the collider. As the velocity has no
  // sideways part, x can only stay at 200 if the step starts from the transform's current
  // position.
  c.object->transform().SetPosition({200, 10 + kStand + 0.02f, 0});
  c.collider->UpdateWithVelocity({0, -5});
  EXPECT_NEAR(c.object->transform().position().x, 200, 1e-4f);
  EXPECT_NEAR(c.collider->GetDownCenter().y, 10.25f, 0.01f);
  EXPECT_TRUE(c.collider->IsGrounded());
}

}  // namespace
}  // namespace bw::test
