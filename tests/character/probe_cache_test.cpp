// The contact probes are kept while the pose and the world stay the same; anything that
// could change what they see must make the next refresh probe again.
#include <gtest/gtest.h>

#include "support/character_rig.h"

namespace bw::test {
namespace {

TEST(CharacterProbes, RefreshSeesTheWorldChangeAroundAStillCharacter) {
  CharacterRig w;
  GameObject* ground = w.Ground(0);
  auto c = w.Spawn(CharacterSpec::Plain({0, 1, 0}, false, false));
  c.collider->UpdateContextInfo();
  ASSERT_TRUE(c.collider->IsGrounded());
  ASSERT_FALSE(c.collider->GetSideCastInfo().m_HasHitSide);

  // A wall appears right beside the capsule (radius 0.25, side probe reach 0.05).
  GameObject* wall = w.Box({0.25f + 0.5f + 0.02f, 1, 0}, {1, 3, 4}, 0, "Wall");
  c.collider->UpdateContextInfo();
  EXPECT_TRUE(c.collider->GetSideCastInfo().m_HasHitSide) << "a wall added beside the character";

  wall->transform().SetPosition({5, 1, 0});
  c.collider->UpdateContextInfo();
  EXPECT_FALSE(c.collider->GetSideCastInfo().m_HasHitSide) << "the wall moved away";

  wall->transform().SetPosition({0.25f + 0.5f + 0.02f, 1, 0});
  c.collider->UpdateContextInfo();
  EXPECT_TRUE(c.collider->GetSideCastInfo().m_HasHitSide) << "the wall came back";
  wall->SetActive(false);
  c.collider->UpdateContextInfo();
  EXPECT_FALSE(c.collider->GetSideCastInfo().m_HasHitSide) << "the wall was disabled";

  ground->transform().SetPosition({0, -3, 0});
  c.collider->UpdateContextInfo();
  EXPECT_FALSE(c.collider->IsGrounded()) << "the ground dropped away";
  ground->transform().SetPosition({0, -0.5f, 0});
  c.collider->UpdateContextInfo();
  EXPECT_TRUE(c.collider->IsGrounded());
  ground->SetLayer(2);
  c.collider->m_LayerMask = ~(LayerMask::Of(31) | LayerMask::Of(2));
  c.collider->UpdateContextInfo();
  EXPECT_FALSE(c.collider->IsGrounded()) << "the ground left the probed layers";
}

TEST(CharacterProbes, RefreshFollowsTunablesAndPose) {
  CharacterRig w;
  w.Ground(0);
  w.Box({0.25f + 0.5f + 0.2f, 1, 0}, {1, 3, 4}, 0, "Wall");  // 0.2 away: out of the default reach
  auto c = w.Spawn(CharacterSpec::Plain({0, 1, 0}, false, false));
  c.collider->UpdateContextInfo();
  ASSERT_FALSE(c.collider->GetSideCastInfo().m_HasHitSide);
  c.collider->m_SideCastDistance = 0.3f;
  c.collider->UpdateContextInfo();
  EXPECT_TRUE(c.collider->GetSideCastInfo().m_HasHitSide) << "a longer side probe reaches the wall";
  c.collider->m_SideCastDistance = 0.05f;
  c.collider->UpdateContextInfo();
  EXPECT_FALSE(c.collider->GetSideCastInfo().m_HasHitSide);
  // Moved by code from outside: the transform is picked up and probed at once.
  c.object->transform().SetPosition({0.15f, 1, 0});
  c.collider->CheckForUpdatedPosition();
  c.collider->UpdateContextInfo();
  EXPECT_TRUE(c.collider->GetSideCastInfo().m_HasHitSide) << "moved next to the wall";
}

// Walking the same level twice gives the same path whether or not probes were kept: the
// kept ones are exactly what a fresh probe finds.
TEST(CharacterProbes, KeptProbesMatchFreshOnes) {
  CharacterRig w;
  w.Ground(0);
  w.Box({4, 0.5f, 0}, {1, 1, 4}, 0, "Step");
  w.Box({-4, 1.5f, 0}, {1, 3, 4}, 0, "Wall");
  auto c = w.Spawn(CharacterSpec::Plain({0, 0.76f, 0}));
  for (int i = 0; i < 240; ++i) {
    w.Move((i / 60) % 2 == 0 ? 1.0f : -1.0f);
    if (i % 50 == 0) w.Press("Jump");
    w.Step();
    const bool grounded = c.collider->IsGrounded();
    const bool side = c.collider->GetSideCastInfo().m_HasHitSide;
    const int wallCount = c.collider->GetSideCastInfo().m_WallCastCount;
    const bool edge = c.collider->IsTouchingEdge();
    // Nudge a tunable there and back, forcing a fresh probe at the same pose.
    const float margin = c.collider->m_GroundedMargin;
    c.collider->m_GroundedMargin = margin + 1e-3f;
    c.collider->UpdateContextInfo();
    c.collider->m_GroundedMargin = margin;
    c.collider->UpdateContextInfo();
    ASSERT_EQ(c.collider->IsGrounded(), grounded) << "step " << i;
    ASSERT_EQ(c.collider->GetSideCastInfo().m_HasHitSide, side) << "step " << i;
    ASSERT_EQ(c.collider->GetSideCastInfo().m_WallCastCount, wallCount) << "step " << i;
    ASSERT_EQ(c.collider->IsTouchingEdge(), edge) << "step " << i;
  }
}

}  // namespace
}  // namespace bw::test
