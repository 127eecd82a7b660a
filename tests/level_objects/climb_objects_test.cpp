// Ladders, nets and one-way platforms on the real physics world.
#include <gtest/gtest.h>

#include "../abilities/jump_climb_world.h"
#include "game_flow/in_scene_level_manager.h"
#include "game_flow/in_scene_level_switcher.h"

namespace bw {
namespace {

constexpr float kEps = 1e-4f;

void ExpectNear(Vec3 a, Vec3 b, const char* what) {
  EXPECT_NEAR(a.x, b.x, kEps) << what;
  EXPECT_NEAR(a.y, b.y, kEps) << what;
  EXPECT_NEAR(a.z, b.z, kEps) << what;
}

struct Objects : ::testing::Test {
  Scene scene;
  template <class T>
  T* Make(Vec3 pos, Vec3 scale = {1, 1, 1}, float angleZ = 0) {
    GameObject* o = scene.CreateObject("Object");
    o->transform().SetPosition(pos);
    o->transform().SetLocalScale(scale);
    o->transform().SetRotation(Quat::Euler(0, 0, angleZ));
    return o->AddComponent<T>();
  }
};

TEST_F(Objects, LadderEndsCountAsOutsideAndTheClosestPointIsClamped) {
  Ladder* l = Make<Ladder>({2, 5, 0});
  l->m_Height = 4;  // from y 3 to y 7
  ExpectNear(l->GetLowestPoint(), {2, 3, 0}, "lowest");
  ExpectNear(l->GetHighestPoint(), {2, 7, 0}, "highest");
  struct Case {
    Vec3 p;
    bool above, below;
    Vec3 closest;
  } cases[] = {
      {{2, 7, 0}, true, false, {2, 7, 0}},      // exactly at the top: left the ladder
      {{2, 3, 0}, false, true, {2, 3, 0}},      // level with the lowest point: left too
      {{3, 5, 0}, false, false, {2, 5, 0}},     // beside it: projected across
      {{1, 9, 0}, true, false, {2, 7, 0}},      // above: the top
      {{2.5f, -1, 0}, false, true, {2, 3, 0}},  // below: the bottom
  };
  for (const Case& k : cases) {
    EXPECT_EQ(l->HasExceededUpperBound(k.p), k.above) << k.p.x << "," << k.p.y;
    EXPECT_EQ(l->HasExceededLowerBound(k.p), k.below) << k.p.x << "," << k.p.y;
    ExpectNear(l->GetClosestPointOnLadder(k.p), k.closest, "closest");
  }
}

TEST_F(Objects, LadderOfHeightZeroIsPastBothEndsEverywhereAndSnapsToItsCentre) {
  Ladder* l = Make<Ladder>({1, 2, 0});
  l->m_Height = 0;
  for (Vec3 p : {Vec3(1, 2, 0), Vec3(1, 5, 0), Vec3(-3, -1, 0)}) {
    EXPECT_TRUE(l->HasExceededUpperBound(p));
    EXPECT_TRUE(l->HasExceededLowerBound(p));
    ExpectNear(l->GetClosestPointOnLadder(p), {1, 2, 0}, "centre");
  }
}

TEST_F(Objects, ScaleCountsOnlyWhenAskedWhileTurnAndCentreAlwaysCount) {
  Ladder* l = Make<Ladder>({0, 0, 0}, {1, 2, 1}, 90);  // turned: its up axis is world -X
  l->m_Height = 3;
  EXPECT_FLOAT_EQ(l->GetHeight(), 6);
  ExpectNear(l->GetHighestPoint(), {-3, 0, 0}, "scaled, turned top");
  l->m_ScaleToLocalScale = false;
  EXPECT_FLOAT_EQ(l->GetHeight(), 3);
  ExpectNear(l->GetHighestPoint(), {-1.5f, 0, 0}, "unscaled top");
  ExpectNear(l->GetUpDirection(), {-1, 0, 0}, "up");

  Net* n = Make<Net>({10, 0, 0}, {2, 3, 1});
  n->m_Width = 2;
  n->m_Height = 1;
  EXPECT_FLOAT_EQ(n->GetWidth(), 4);
  EXPECT_FLOAT_EQ(n->GetHeight(), 3);
  n->m_ScaleToLocalScale = false;
  EXPECT_FLOAT_EQ(n->GetWidth(), 2);
  EXPECT_FLOAT_EQ(n->GetHeight(), 1);
  ExpectNear(n->GetLeftMostPoint(), {9, 0, 0}, "left");
  ExpectNear(n->GetHighestPoint(), {10, 0.5f, 0}, "top");
}

TEST_F(Objects, NetEdgesCountAsInsideExceptForTheFarEdgesOfInBounds) {
  Net* n = Make<Net>({0, 0, 0});
  n->m_Width = 4;   // x from -2 to 2
  n->m_Height = 2;  // y from -1 to 1
  struct Case {
    Vec3 p;
    bool above, below, sides, inBounds;
  } cases[] = {
      {{0, 1, 0}, false, false, false, false},   // on the top edge: not past it, not in bounds
      {{0, -1, 0}, false, false, false, true},   // on the bottom edge
      {{2, 0, 0}, false, false, false, false},   // on the right edge
      {{-2, 0, 0}, false, false, false, true},   // on the left edge
      {{0, 1.01f, 0}, true, false, false, false},
      {{0, -1.01f, 0}, false, true, false, false},
      {{2.01f, 0, 0}, false, false, true, false},
      {{0.5f, 0.5f, 0}, false, false, false, true},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(n->HasExceededUpperBound(k.p), k.above) << k.p.x << "," << k.p.y;
    EXPECT_EQ(n->HasExceededLowerBound(k.p), k.below) << k.p.x << "," << k.p.y;
    EXPECT_EQ(n->HasExceededHorizontalBounds(k.p), k.sides) << k.p.x << "," << k.p.y;
    EXPECT_EQ(n->IsInBounds(k.p), k.inBounds) << k.p.x << "," << k.p.y;
  }
}

TEST_F(Objects, APointOutsideANetCornerMapsToThatCornerAndInsidePointsStayInItsPlane) {
  Net* n = Make<Net>({5, 5, 0}, {1, 1, 1}, 0);
  n->m_Width = 2;
  n->m_Height = 4;
  ExpectNear(n->GetClosestPointOnNet({9, 10, 0}), {6, 7, 0}, "top right");
  ExpectNear(n->GetClosestPointOnNet({0, 0, 0}), {4, 3, 0}, "bottom left");
  ExpectNear(n->GetClosestPointOnNet({0, 10, 0}), {4, 7, 0}, "top left");
  ExpectNear(n->GetClosestPointOnNet({5.5f, 6, 3}), {5.5f, 6, 0}, "inside, off its plane");
  // Turned a quarter: the net's right axis is world up, so a far corner still maps to
  // the net's own corner.
  Net* t = Make<Net>({0, 0, 0}, {1, 1, 1}, 90);
  t->m_Width = 2;
  t->m_Height = 4;
  ExpectNear(t->GetClosestPointOnNet({-10, 10, 0}), {-2, 1, 0}, "turned corner");
}

// One-way platforms: the list, the layer and the collision pair.
struct OneWay : ::testing::Test {
  test::JumpClimbWorld w;
  test::JumpClimbWorld::Platform p;
  BoxCollider* a = nullptr;
  BoxCollider* b = nullptr;
  void SetUp() override {
    p = w.MakeOneWay({0, 2, 0}, 3);
    a = w.Box({10, 0, 0}, {1, 1, 1}, 0, "A")->GetComponent<BoxCollider>();
    b = w.Box({12, 0, 0}, {1, 1, 1}, 0, "B")->GetComponent<BoxCollider>();
  }
  bool Ignored(Collider3D* c) { return Physics3D::Of(w.scene).GetIgnoreCollision(p.solid, c); }
  int Layer() const { return p.solid->gameObject().layer(); }
};

TEST_F(OneWay, DisablingTwiceKeepsOneEntryAndAnyEnableMakesThePlatformSolidForCasts) {
  p.oneWay->DisableForObject(nullptr);
  EXPECT_TRUE(p.oneWay->m_IgnoredColliders.empty());
  EXPECT_EQ(Layer(), 0);
  p.oneWay->DisableForObject(a);
  p.oneWay->DisableForObject(a);
  EXPECT_EQ(p.oneWay->m_IgnoredColliders.size(), 1u);
  EXPECT_EQ(Layer(), 2);
  EXPECT_TRUE(Ignored(a));
  EXPECT_TRUE(p.oneWay->IsIgnoringCollider(a));
  EXPECT_FALSE(p.oneWay->IsIgnoringCollider(b));
  // A switched-off platform is invisible to the character's casts.
  EXPECT_FALSE(Physics3D::Of(w.scene).Raycast({0, 5, 0}, {0, -1, 0}, 10, LayerMask(2147483643u)));
  p.oneWay->DisableForObject(b);
  p.oneWay->EnableForObject(b);
  // The layer is the platform's: back to solid for casts though `a` is still listed.
  EXPECT_EQ(Layer(), 0);
  EXPECT_TRUE(p.oneWay->IsIgnoringCollider(a));
  EXPECT_TRUE(Ignored(a));
  EXPECT_FALSE(Ignored(b));
  EXPECT_TRUE(Physics3D::Of(w.scene).Raycast({0, 5, 0}, {0, -1, 0}, 10, LayerMask(2147483643u)));
  p.oneWay->EnableForObject(b);  // not listed: nothing happens
  p.oneWay->EnableForObject(nullptr);
  EXPECT_EQ(p.oneWay->m_IgnoredColliders.size(), 1u);
}

TEST_F(OneWay, EveryLevelStartMakesThePlatformSolidForEveryone) {
  for (StaticEvent* levelStart : {&InSceneLevelSwitcher::OnLevelStart, &InSceneLevelManager::OnLevelStart}) {
    p.oneWay->DisableForObject(a);
    p.oneWay->DisableForObject(b);
    levelStart->Raise();
    EXPECT_TRUE(p.oneWay->m_IgnoredColliders.empty());
    EXPECT_EQ(Layer(), 0);
    EXPECT_FALSE(Ignored(a));
    EXPECT_FALSE(Ignored(b));
  }
  // A disabled platform no longer listens.
  p.oneWay->SetEnabled(false);
  p.oneWay->DisableForObject(a);
  InSceneLevelManager::OnLevelStart.Raise();
  EXPECT_TRUE(p.oneWay->IsIgnoringCollider(a));
}

// The character's own body moving through the trigger volume, on real trigger calls.
TEST_F(OneWay, TheTriggerListsTheCharacterOnceAndALevelStartInsideItHoldsUntilItReenters) {
  w.Ground(0);
  w.Spawn({0, 1.05f, 0}, {});  // standing on the floor, inside the trigger below the plank
  w.Step(2);
  EXPECT_TRUE(p.oneWay->IsIgnoringCollider(w.body));
  EXPECT_EQ(p.oneWay->m_IgnoredColliders.size(), 1u);
  w.Step(5);  // staying inside re-enters nothing
  EXPECT_EQ(p.oneWay->m_IgnoredColliders.size(), 1u);

  InSceneLevelManager::OnLevelStart.Raise();
  w.Step(5);
  EXPECT_FALSE(p.oneWay->IsIgnoringCollider(w.body)) << "solid for it until it leaves and comes back";
  EXPECT_EQ(Layer(), 0);

  w.Hold(1, 0);  // walk out from under it
  ASSERT_TRUE(w.StepUntil([&] { return w.Pos().x > 3; }));
  w.Step(2);
  w.Hold(-1, 0);  // and back in
  ASSERT_TRUE(w.StepUntil([&] { return p.oneWay->IsIgnoringCollider(w.body); }, 200));
  w.Hold(1, 0);
  ASSERT_TRUE(w.StepUntil([&] { return !p.oneWay->IsIgnoringCollider(w.body); }, 200));
  EXPECT_EQ(Layer(), 0);
  EXPECT_FALSE(Ignored(w.body));
}

}  // namespace
}  // namespace bw
