/*
 * Places a capsule at set distances from boxes and checks what its ground, side and edge probes
 * report. Spawning already fills the results, so most tests read them at once; one moves the
 * capsule and reruns the probes with UpdateContextInfo. The capsule's radius is 0.25 and its
 * sphere centres lie 0.75 above and below its position, so at height 1 its feet are at y = 0.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/character_rig.h"

namespace bw::test {
namespace {

// x runs along the incline, not the horizontal. For 30 degrees and x = -3 the contact is (-2.60,
// -1.50), the lower sphere's centre, 0.25 out along the normal, is (-2.72, -1.28), and 0.75 more
// upwards gives (-2.72, -0.53).
Vec3 RestingOnSlope(float angle, float x) {
  const float r = angle * kDeg2Rad;
  const Vec3 n(-std::sin(r), std::cos(r), 0);
  const Vec3 contact(x * std::cos(r), x * std::sin(r), 0);
  return contact + n * 0.25f + Vec3(0, 0.75f, 0);
}

TEST(ContactProbes, DirectionAlongNormal) {
  EXPECT_EQ(CState::GetDirectionAlongNormal(Vec2(1, 0), Vec2(0, 1)), Vec2(1, 0));
  // The result is a unit vector along the surface towards the side the input leans to: the length
  // 3 is dropped, the sign kept.
  EXPECT_EQ(CState::GetDirectionAlongNormal(Vec2(-3, 0), Vec2(0, 1)), Vec2(-1, 0));
  // Perpendicular to the tangent: (n.y, -n.x).
  EXPECT_EQ(CState::GetDirectionAlongNormal(Vec2(0, 1), Vec2(0, 1)), Vec2(1, 0));
  const Vec3 t = CState::GetDirectionAlongNormal(Vec3(0, 1, 0), Vec3(-1, 0, 0));
  EXPECT_EQ(t, Vec3(0, 1, 0));
}

TEST(ContactProbes, FlatGround) {
  CharacterRig w;
  w.Ground(0);
  auto c = w.Spawn(CharacterSpec::Plain({0, 1, 0}, false, false));
  const CGroundedInfo& g = c.collider->GetGroundedInfo();
  ASSERT_TRUE(c.collider->IsGrounded());
  EXPECT_NEAR(g.GetNormal().y, 1, 1e-4f);
  EXPECT_NEAR(g.GetPoint().y, 0, 1e-3f);
  EXPECT_EQ(g.GetWalkDirection({3, 0}), Vec2(1, 0));
  // Straight-up input gives no walk direction, while GetDirectionAlongNormal falls back to a
  // tangent for such input.
  EXPECT_EQ(g.GetWalkDirection({0, 5}), Vec2(0, 0));
  EXPECT_FALSE(g.IsDangling());
  ASSERT_NE(g.GetGroundTransform(), nullptr);
  EXPECT_EQ(g.GetGroundTransform()->gameObject().name(), "Box");

  // Lifted 0.06 the ground is beyond the probe's reach.
  c.collider->SetPosition({0, 1.06f, 0});
  c.collider->UpdateContextInfo();
  EXPECT_FALSE(c.collider->IsGrounded());
  // Without ground the normal reads straight up, the same as on flat ground, so only IsGrounded
  // tells the two apart.
  EXPECT_EQ(c.collider->GetGroundedInfo().GetNormal(), Vec2(0, 1));
  EXPECT_EQ(c.collider->GetGroundedInfo().GetWalkDirection({3, 0}), Vec2(0, 0));
}

TEST(ContactProbes, SteepestWalkableSlope) {
  struct Case {
    float angle;
    bool grounded;
  } cases[] = {{30, true}, {45, true}, {46, false}, {60, false}};
  for (const Case& k : cases) {
    CharacterRig w;
    w.Slope(k.angle);
    auto c = w.Spawn(CharacterSpec::Plain(RestingOnSlope(k.angle, -3), false, false));
    EXPECT_EQ(c.collider->IsGrounded(), k.grounded) << k.angle;
    if (k.grounded) {
      const Vec2 walk = c.collider->GetGroundedInfo().GetWalkDirection({1, 0});
      EXPECT_NEAR(std::atan2(walk.y, walk.x) * kRad2Deg, k.angle, 0.5f);
    }
  }
}

TEST(ContactProbes, WallCountsTallWallAndKneeHighBlock) {
  {
    CharacterRig w;
    w.Box({0.28f + 0.5f, 2, 0}, {1, 14, 4});
    auto c = w.Spawn(CharacterSpec::Plain({0, 1, 0}, false, false));
    ASSERT_TRUE(c.collider->GetSideCastInfo().m_HasHitSide);
    EXPECT_EQ(c.collider->GetSideCastInfo().m_WallCastCount, 3);
    EXPECT_TRUE(c.collider->IsCompletelyTouchingWall());
    EXPECT_TRUE(c.collider->IsPartiallyTouchingWall());
    EXPECT_NEAR(c.collider->GetSideCastInfo().GetSideNormal().x, -1, 1e-3f);
    EXPECT_NEAR(c.collider->GetSideCastInfo().GetDistance(), 0.03f, 0.005f);
  }
  {
    CharacterRig w;
    w.Box({0.28f + 0.5f, -0.4f, 0}, {1, 2, 4});  // top at y = 0.6, the capsule's feet are at 0
    auto c = w.Spawn(CharacterSpec::Plain({0, 1, 0}, false, false));
    ASSERT_TRUE(c.collider->GetSideCastInfo().m_HasHitSide);
    // The block is still a side hit, but with fewer than two wall casts on it, it isn't even a
    // partial wall.
    EXPECT_LT(c.collider->GetSideCastInfo().m_WallCastCount, 2);
    EXPECT_FALSE(c.collider->IsPartiallyTouchingWall());
  }
}

TEST(ContactProbes, SideRecordDescribesTheNearerWall) {
  struct Case {
    float leftFace, rightFace, expectedNormalX;
  } cases[] = {{-0.29f, 0.27f, -1}, {-0.27f, 0.29f, 1}, {-0.28f, 0.28f, 1}};
  // In the first case the gaps are 0.04 left and 0.02 right, so the right wall is recorded, with
  // normal -1. The second mirrors it, and equal gaps of 0.03 go to the left wall.
  for (const Case& k : cases) {
    CharacterRig w;
    w.Box({k.leftFace - 0.5f, 2, 0}, {1, 14, 4});
    w.Box({k.rightFace + 0.5f, 2, 0}, {1, 14, 4});
    auto c = w.Spawn(CharacterSpec::Plain({0, 1, 0}, false, false));
    ASSERT_TRUE(c.collider->GetSideCastInfo().m_HasHitSide);
    EXPECT_NEAR(c.collider->GetSideCastInfo().GetSideNormal().x, k.expectedNormalX, 1e-3f) << k.leftFace;
  }
}

TEST(ContactProbes, LedgeProposesTheHangingHeadPosition) {
  CharacterRig w;
  // Wall on the right, its top 0.15 above the capsule's upper sphere centre.
  w.Box({0.28f + 0.5f, 1.9f - 2, 0}, {1, 4, 4});
  auto c = w.Spawn(CharacterSpec::Plain({0, 1, 0}, false, false));
  ASSERT_TRUE(c.collider->IsTouchingEdge());
  const CEdgeCastInfo& e = c.collider->GetEdgeCastInfo();
  EXPECT_NEAR(Vec3::Distance(e.GetUpDirection(), Vec3(0, 1, 0)), 0, 1e-3f);
  EXPECT_NEAR(Vec3::Distance(e.GetWallNormal(), Vec3(-1, 0, 0)), 0, 1e-3f);
  EXPECT_NEAR(Vec3::Distance(e.GetEdgeNormal(), Vec3(0, 1, 0)), 0, 1e-3f);
  const Vec3 grab = e.GetEdgePoint();
  EXPECT_NEAR(grab.y, 1.9f, 1e-3f);
  EXPECT_NEAR(grab.x, 0.32f, 1e-3f);
  const Vec3 head = e.GetProposedHeadPoint();
  EXPECT_NEAR(head.x, grab.x - (0.25f + 0.07f), 1e-3f);
  EXPECT_NEAR(head.y, grab.y - 0.25f, 1e-3f);
  ASSERT_NE(e.GetEdgeTransform(), nullptr);
}

TEST(ContactProbes, BlockedWayOverTheLedgeGivesNoEdge) {
  CharacterRig w;
  w.Box({0.28f + 0.5f, 1.9f - 2, 0}, {1, 4, 4});
  // Something right above the head on the ledge's side.
  w.Box({0.15f + 0.5f, 2.05f, 0}, {1, 0.1f, 4});
  // The same wall alone yields an edge in the test above, so the slab must be what rules it out.
  // Its underside is at y = 2, level with the capsule's top.
  auto c = w.Spawn(CharacterSpec::Plain({0, 1, 0}, false, false));
  EXPECT_FALSE(c.collider->IsTouchingEdge());
}

}  // namespace
}  // namespace bw::test
