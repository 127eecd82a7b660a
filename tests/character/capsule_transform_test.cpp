#include <gtest/gtest.h>

#include "character/capsule_transform.h"
#include "support/character_rig.h"

namespace bw::test {
namespace {

constexpr float kTol = 1e-4f;

TEST(CapsuleTransform, CrouchFromBottomAndStandBackOnlyWhenFree) {
  CharacterRig w;
  w.Ground(-0.5f);  // far below: never in the way
  auto c = w.Spawn(CharacterSpec::Plain({0, 1, 0}, false, false));
  CapsuleTransform& t = c.collider->GetCapsuleTransform();
  t.SetLength(0.75f, CapsuleResizeMethod::FromBottom, CapsuleResizeMethod::None);
  EXPECT_NEAR(t.GetPosition().y, 0.625f, kTol);
  EXPECT_NEAR(t.GetDownCenter().y, 0.25f, kTol);
  EXPECT_EQ(t.m_LastResizeMethod, CapsuleResizeMethod::FromBottom);
  EXPECT_NEAR(c.object->transform().position().y, 0.625f, kTol);  // the live capsule writes the pose
  EXPECT_NEAR(t.GetUpCenter(true).y, 1.75f, kTol);

  // A ceiling just above the crouched head: standing up is blocked, so the probes are
  // told about the current head instead.
  w.Box({0, 1.0f + 0.25f + 0.1f + 0.5f, 0}, {4, 1, 4});
  EXPECT_NEAR(t.GetUpCenter(true).y, 1.0f, kTol);
  EXPECT_NEAR(t.GetUpCenter(false).y, 1.0f, kTol);
}

TEST(CapsuleTransform, RotationsKeepTheirPivot) {
  CharacterRig w;
  auto c = w.Spawn(CharacterSpec::Plain({3, 4, 0}, false, false));
  const Vec3 newUp = Vec3(1, 1, 0).Normalized();
  struct Case {
    RotateMethod method;
    bool keepsTop;
  } cases[] = {{RotateMethod::FromBottom, false}, {RotateMethod::FromTop, true}};
  for (const Case& k : cases) {
    auto copy = c.collider->GetCapsuleTransformCopy();
    const Vec3 pivot = k.keepsTop ? copy->GetUpCenter() : copy->GetDownCenter();
    copy->Rotate(newUp, k.method);
    const Vec3 after = k.keepsTop ? copy->GetUpCenter() : copy->GetDownCenter();
    EXPECT_NEAR(Vec3::Distance(pivot, after), 0, kTol) << static_cast<int>(k.method);
    EXPECT_NEAR(Vec3::Distance(copy->GetUpDirection(), newUp), 0, kTol);
    EXPECT_GT(Vec3::Distance(copy->GetPosition(), Vec3(3, 4, 0)), 0.1f);  // the centre swung
  }
  // Turning to the same direction, or about the centre, leaves the centre alone.
  for (RotateMethod m : {RotateMethod::FromBottom, RotateMethod::FromTop, RotateMethod::FromCenter}) {
    auto copy = c.collider->GetCapsuleTransformCopy();
    copy->Rotate(Vec3::Up(), m);
    EXPECT_NEAR(Vec3::Distance(copy->GetPosition(), Vec3(3, 4, 0)), 0, kTol);
  }
  // Copies never move the character.
  EXPECT_EQ(c.object->transform().position(), Vec3(3, 4, 0));
}

TEST(CapsuleTransform, CopyAppliedBackMovesTheObjectInOneStep) {
  CharacterRig w;
  auto c = w.Spawn(CharacterSpec::Plain({0, 2, 0}, false, false));
  auto copy = c.collider->GetCapsuleTransformCopy();
  copy->Move({1, 0, 0});
  copy->Rotate(Vec3(1, 0, 0), RotateMethod::FromCenter);
  copy->SetLength(1.0f, CapsuleResizeMethod::FromTop, CapsuleResizeMethod::None);
  EXPECT_EQ(c.object->transform().position(), Vec3(0, 2, 0));
  EXPECT_TRUE(copy->m_IsCopy);
  c.collider->ApplyCapsuleTransform(*copy);
  EXPECT_NEAR(Vec3::Distance(c.object->transform().position(), copy->GetPosition()), 0, kTol);
  EXPECT_NEAR(Vec3::Distance(c.object->transform().up(), Vec3(1, 0, 0)), 0, kTol);
  EXPECT_FALSE(c.collider->m_CapsuleTransform->m_IsCopy);
  EXPECT_FLOAT_EQ(c.collider->GetLength(), 1.0f);
}

TEST(CapsuleTransform, FeasibilityTests) {
  CharacterRig w;
  w.Ground(0);
  // Capsule resting exactly on the ground: bottom sphere centre at y = radius.
  auto c = w.Spawn(CharacterSpec::Plain({0, 0.25f + 0.75f, 0}, false, false));
  const CapsuleTransform& t = *c.collider->m_CapsuleTransform;
  EXPECT_TRUE(t.CanExistHere());
  EXPECT_TRUE(t.CanBeResized(1.5f, CapsuleResizeMethod::None));
  // Growing from the bottom keeps the feet on the ground: contact is within the margin.
  EXPECT_TRUE(t.CanBeResized(2.0f, CapsuleResizeMethod::FromBottom));
  // Growing about the centre pushes the feet into the ground; tested with the full radius.
  EXPECT_FALSE(t.CanBeResized(2.0f, CapsuleResizeMethod::FromCenter));
  EXPECT_FALSE(t.CanMove({0, -0.2f, 0}, false));
  EXPECT_TRUE(t.CanMove({0, 0.5f, 0}, false));
  EXPECT_TRUE(t.CanMove({3, 0, 0}, true));
  EXPECT_FALSE(t.IsBeingSquished(0.2f));
  auto copy = t.CreateCopy();
  copy->Move({0, -0.5f, 0});
  EXPECT_FALSE(copy->CanExistHere());
  EXPECT_TRUE(copy->IsBeingSquished(0.05f));
}

}  // namespace
}  // namespace bw::test
