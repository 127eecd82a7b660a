/*
 * Checks two parts of a character in small physics scenes: timed movement paths for the capsule,
 * and the solid volume that reacts to geometry pressing on it. The path tests build a list of
 * nodes, advance the current index and compare the object's pose and capsule length with values
 * worked out by hand. The volume tests put a kinematic body and shape on a spawned character
 * first, then the integrity component, and read its verdict only after a physics step.
 */
#include <gtest/gtest.h>

#include "character/capsule_movement_path.h"
#include "character/capsule_volume_integrity.h"
#include "support/character_rig.h"
#include "platform/base/log.h"

namespace bw::test {
namespace {

// Builds a node with no predecessor to copy from, so up direction and length have to be set here,
// unlike nodes from DuplicateAndAddLastNode.
std::shared_ptr<CapsuleMovementPathNode> Node(float duration, Vec3 pos, float length = 1.5f) {
  auto n = std::make_shared<CapsuleMovementPathNode>();
  n->m_Duration = duration;
  n->m_Position = pos;
  n->m_UpDirection = Vec3::Up();
  n->m_Length = length;
  return n;
}

TEST(CapsuleMovementPath, TimingAndInterpolation) {
  CharacterRig w;
  auto c = w.Spawn(CharacterSpec::Plain({0, 5, 0}, false, false));
  CapsuleMovementPath path;
  path.CreateFirstNode(c.collider->GetCapsuleTransform());
  auto second = path.DuplicateAndAddLastNode();
  second->m_Duration = 0.5f;
  second->m_Position = {2, 5, 0};
  second->m_Length = 1.0f;
  auto third = path.DuplicateAndAddLastNode();
  third->m_Position = {2, 7, 0};
  // The third node inherits the 0.5 s of the second, and 0.5 + 0.5 = 1.0, so the first node adds
  // no time.
  EXPECT_FLOAT_EQ(path.GetTotalTime(), 1.0f);
  path.IncrementCurrentNode();
  ASSERT_EQ(path.m_CurrentIndex, 1);
  EXPECT_TRUE(path.CanApplyMotion(c.collider->GetCapsuleTransform(), 0.25f));
  // 0.25 s is half of the node's 0.5 s, so x goes from 0 to 1 on the way to 2, and the length from
  // 1.5 to 1.25 on the way to 1.0.
  path.ApplyMotion(c.collider->GetCapsuleTransform(), 0.25f);
  EXPECT_NEAR(c.object->transform().position().x, 1.0f, 1e-4f);
  EXPECT_NEAR(c.collider->GetLength(), 1.25f, 1e-4f);
  path.IncrementCurrentNode();
  // Index 1 plus two increments runs past the last node, index 2, which is what makes the path
  // done.
  path.IncrementCurrentNode();
  EXPECT_TRUE(path.IsDone());
  EXPECT_FALSE(path.CanApplyMotion(c.collider->GetCapsuleTransform(), 0));
  path.ApplyFinalNode(c.collider->GetCapsuleTransform());
  EXPECT_EQ(c.object->transform().position(), Vec3(2, 7, 0));
  path.Move({1, 0, 0});
  EXPECT_EQ(path.m_PathNodes[2]->m_Position, Vec3(3, 7, 0));
  path.Clear();
  EXPECT_TRUE(path.m_PathNodes.empty());
  EXPECT_TRUE(path.IsDone());
}

TEST(CapsuleMovementPath, ZeroDurationNodeIsAppliedAtOnce) {
  CharacterRig w;
  auto c = w.Spawn(CharacterSpec::Plain({0, 5, 0}, false, false));
  CapsuleMovementPath path;
  path.CreateFirstNode(c.collider->GetCapsuleTransform());
  // With no duration there is no fraction of elapsed time to interpolate by, so the node's end
  // pose has to be applied directly.
  path.AddNode(Node(0, {4, 5, 0}));
  path.IncrementCurrentNode();
  path.ApplyMotion(c.collider->GetCapsuleTransform(), 0.0f);
  EXPECT_EQ(c.object->transform().position(), Vec3(4, 5, 0));
}

TEST(CapsuleMovementPath, OnlyTheFinalPoseIsTested) {
  CharacterRig w;
  w.Box({1, 5, 0}, {0.1f, 10, 4});  // thin wall between start and end
  auto c = w.Spawn(CharacterSpec::Plain({0, 5, 0}, false, false));
  CapsuleMovementPath path;
  path.CreateFirstNode(c.collider->GetCapsuleTransform());
  path.AddNode(Node(0.2f, {2, 5, 0}));
  EXPECT_TRUE(path.IsPossible(c.collider->GetCapsuleTransform()));
  path.AddNode(Node(0.2f, {1, 5, 0}));  // ends inside the wall
  EXPECT_FALSE(path.IsPossible(c.collider->GetCapsuleTransform()));
  EXPECT_EQ(c.object->transform().position(), Vec3(0, 5, 0));  // tested on a copy

  // At the first node the motion is always possible, even from an overlapping pose.
  CapsuleMovementPath inside;
  c.collider->SetPosition({1, 5, 0});
  inside.CreateFirstNode(c.collider->GetCapsuleTransform());
  EXPECT_TRUE(inside.CanApplyMotion(c.collider->GetCapsuleTransform(), 0));
}

TEST(CapsuleMovementPath, EmptyPathIsReported) {
  CapturingLogSink sink;
  CapsuleMovementPath path;
  auto detached = path.DuplicateAndAddLastNode();
  EXPECT_TRUE(sink.Contains(LogLevel::Error, "Path is empty!"));
  // The caller still gets a node it can write to, but the empty path does not store it.
  ASSERT_NE(detached, nullptr);
  EXPECT_TRUE(path.m_PathNodes.empty());
}

struct SolidCharacter {
  Character parts;
  CapsuleVolumeIntegrity* integrity = nullptr;
};

// The body and shape go on before the integrity component, which logs an error and disables itself
// when they are missing. The height of 2.0 is the capsule length 1.5 plus two radii of 0.25.
SolidCharacter MakeSolid(CharacterRig& w, Vec3 pos) {
  SolidCharacter s;
  s.parts = w.Spawn(CharacterSpec::Plain(pos));
  GameObject* o = s.parts.object;
  auto* body = o->AddComponent<Rigidbody3D>();
  body->isKinematic = true;
  body->useGravity = false;
  auto* shape = o->AddComponent<CapsuleCollider>();
  shape->radius = 0.25f;
  shape->height = 2.0f;
  shape->RefreshShape();
  s.integrity = o->AddComponent<CapsuleVolumeIntegrity>();
  return s;
}

TEST(CapsuleVolumeIntegrity, MissingReferencesDisableIt) {
  CharacterRig w;
  CapturingLogSink sink;
  auto* v = w.scene.CreateObject("x")->AddComponent<CapsuleVolumeIntegrity>();
  EXPECT_TRUE(sink.Contains(LogLevel::Error, "Missing references on CapsuleVolumeIntegrity"));
  EXPECT_FALSE(v->enabled());
}

TEST(CapsuleVolumeIntegrity, SquishedOnlyWhenGeometryReachesTheCore) {
  CharacterRig w;
  w.Ground(0);
  auto s = MakeSolid(w, {0, 1, 0});
  GameObject* ceiling = w.Box({0, 2.0f + 0.5f, 0}, {4, 1, 4});  // resting on the head
  w.Step();
  // The underside is at 2.0, a full radius of 0.25 above the axis end at 1.75, so touching the
  // head is not a squish. The next position leaves only 0.04.
  EXPECT_FALSE(s.integrity->IsBeingSquished());
  ceiling->transform().SetPosition({0, 1.75f + 0.04f + 0.5f, 0});  // within the squish radius of the axis
  w.Step();
  EXPECT_TRUE(s.integrity->IsBeingSquished());
  // The block stays where it is; only the switched-off collisions clear the verdict.
  s.integrity->ToggleCollisionsActive();
  w.Step();
  EXPECT_FALSE(s.integrity->IsBeingSquished());
}

TEST(CapsuleVolumeIntegrity, SolidShapeFollowsTheCapsuleLength) {
  CharacterRig w;
  w.Ground(0);
  auto s = MakeSolid(w, {0, 1, 0});
  s.parts.collider->SetLength(0.75f, CapsuleResizeMethod::FromBottom, CapsuleResizeMethod::None);
  w.Step();
  auto* shape = s.parts.object->GetComponent<CapsuleCollider>();
  // Length 0.75 plus two radii of 0.25 gives 1.25.
  EXPECT_NEAR(shape->height, 0.75f + 0.5f, 1e-4f);
}

TEST(CapsuleVolumeIntegrity, CratePushesTheCharacterOut) {
  CharacterRig w;
  w.Ground(0);
  auto s = MakeSolid(w, {0, 1, 0});
  // Settling happens before x0 is taken, so it cannot be mistaken for the push.
  w.Step(5);
  const float x0 = s.parts.object->transform().position().x;
  // A crate pressing 0.05 into the character's right side.
  GameObject* crate = w.Box({0.25f - 0.05f + 0.5f, 0.5f, 0}, {1, 1, 1}, 0, "Crate");
  auto* body = crate->AddComponent<Rigidbody3D>();
  body->mass = 5;
  body->constraints = FreezePositionZ | FreezeRotation;
  w.Step();
  const float pushed = x0 - s.parts.object->transform().position().x;
  // The push is towards negative x, so the difference is positive; the bounds bracket the 0.05
  // overlap.
  EXPECT_GT(pushed, 0.02f);
  EXPECT_LT(pushed, 0.1f);
}

}  // namespace
}  // namespace bw::test
