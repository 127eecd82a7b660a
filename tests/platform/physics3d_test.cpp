// The 3D physics facility on real Bullet worlds: queries, triggers, contacts, bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/scene/core.h"
#include "platform/base/log.h"
#include "platform/physics/physics3d.h"
#include "platform/scene/scene_io.h"

namespace bw {
namespace {

// Absolute and in world units; it applies to distances and hit points. Normals are unit vectors
// and get looser bounds of their own, mostly 1e-3.
constexpr float kTol = 1e-4f;  // what a cast may differ from the exact answer

// Records the physics calls its object receives.
class Recorder : public Component {
 public:
  // One string per call, in arrival order: the kind of call, a space, then the other object's
  // name. Collision calls put a "c" before the kind, so "center floor" means a collision with the
  // floor was entered. The name is copied when the call comes in, so entries stay readable after
  // that object is destroyed.
  std::vector<std::string> events;
  // Both enter and stay append here, so back() is the latest contact. There is no override for the
  // end of a collision, so an ended contact shows up only as the absence of further stays.
  std::vector<Collision3D> collisions;
  void OnTriggerEnter(Collider3D* c) override { events.push_back("enter " + c->gameObject().name()); }
  void OnTriggerStay(Collider3D* c) override { events.push_back("stay " + c->gameObject().name()); }
  void OnTriggerExit(Collider3D* c) override { events.push_back("exit " + c->gameObject().name()); }
  void OnCollisionEnter(const Collision3D& c) override {
    events.push_back("center " + c.gameObject->name());
    collisions.push_back(c);
  }
  void OnCollisionStay(const Collision3D& c) override {
    events.push_back("cstay " + c.gameObject->name());
    collisions.push_back(c);
  }
  // Compares whole strings, so "enter mover" does not also count "center mover".
  int Count(const std::string& e) const {
    int n = 0;
    for (auto& x : events) n += x == e;
    return n;
  }
};

struct World {
  Scene scene;
  // Members are initialised in declaration order, so scene has to stay above this reference, which
  // is bound to that scene's physics.
  Physics3D& phys = Physics3D::Of(scene);

  // Objects are filled in while inactive so colliders join the world with their real size.
  template <class C, class F>
  C* Add(const std::string& name, Vec3 pos, F&& setup, int layer = 0) {
    GameObject* o = scene.CreateObject(name);
    o->SetActive(false);
    o->SetLayer(layer);
    o->transform().SetPosition(pos);
    C* c = o->AddComponent<C>();
    setup(*c);
    o->SetActive(true);
    return c;
  }
  BoxCollider* Box(const std::string& name, Vec3 pos, Vec3 size, int layer = 0, bool trigger = false) {
    // The size is the full edge length, not the half extent: {2, 2, 2} at the origin reaches from
    // -1 to 1 on each axis.
    return Add<BoxCollider>(name, pos, [&](BoxCollider& b) { b.size = size; b.isTrigger = trigger; }, layer);
  }
  SphereCollider* Sphere(const std::string& name, Vec3 pos, float r, int layer = 0) {
    return Add<SphereCollider>(name, pos, [&](SphereCollider& s) { s.radius = r; }, layer);
  }
  // A closed square prism: the outline (-1,-1)..(1,1) extruded 2 deep along Z.
  MeshCollider* Prism(const std::string& name, Vec3 pos, int layer = 0) {
    // The extrusion is centred on the object, so the end faces lie at z - 1 and z + 1. The ray
    // test relies on it: from z = -6 it meets a prism at z = 0 after 5 units.
    return Add<MeshCollider>(name, pos, [&](MeshCollider& m) { m.polygon = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}; m.depth = 2; }, layer);
  }
  // A kinematic capsule body like the character's.
  GameObject* KinematicCapsule(const std::string& name, Vec3 pos, float r = 0.5f, float h = 2) {
    // The height includes both round caps: with r = 0.5 and h = 2 the capsule reaches 1 above and
    // 1 below pos, and its straight middle part is 1 long.
    GameObject* o = scene.CreateObject(name);
    o->SetActive(false);
    o->transform().SetPosition(pos);
    auto* c = o->AddComponent<CapsuleCollider>();
    c->radius = r;
    c->height = h;
    o->AddComponent<Rigidbody3D>()->isKinematic = true;
    o->SetActive(true);
    return o;
  }
  // The cube has edges of 1, so at rest on a floor whose top is y = 0 its centre is at 0.5. The
  // constraints are flags joined with |, and the default leaves the body free.
  GameObject* Crate(const std::string& name, Vec3 pos, int constraints = FreezeNone) {
    GameObject* o = scene.CreateObject(name);
    o->SetActive(false);
    o->transform().SetPosition(pos);
    o->AddComponent<BoxCollider>()->size = {1, 1, 1};
    o->AddComponent<Rigidbody3D>()->constraints = constraints;
    o->SetActive(true);
    return o;
  }
  void Steps(int n) {
    // Contacts and bodies advance only in these fixed steps, so tests count steps rather than
    // seconds. Queries need no step to see a change.
    for (int i = 0; i < n; ++i) scene.RunFixedStep();
  }
};

const LayerMask kAll = LayerMask::All();

// ---------------------------------------------------------------- rays

TEST(Physics3DRay, HitsEachShapeKindWithPointNormalAndDistance) {
  struct Case {
    const char* name;
    Vec3 origin, dir;
    float distance;
    Vec3 point, normal;
  };
  World w;
  w.Box("box", {0, 0, 0}, {2, 2, 2});
  w.Sphere("ball", {10, 0, 0}, 1);
  w.Prism("prism", {20, 0, 0});
  // Each distance is the gap from the origin to the near surface. For the first box that is 5 - 1
  // = 4. The prism is tried from the side (25 - 21 = 4) and against an end cap (from -6 to -1 is
  // 5), since those faces are built from different parts of its outline.
  const Case cases[] = {
      {"box", {0, 5, 0}, {0, -1, 0}, 4, {0, 1, 0}, {0, 1, 0}},
      {"box", {-5, 0.5f, 0}, {1, 0, 0}, 4, {-1, 0.5f, 0}, {-1, 0, 0}},
      {"ball", {10, 0, -5}, {0, 0, 1}, 4, {10, 0, -1}, {0, 0, -1}},
      {"prism", {25, 0, 0}, {-1, 0, 0}, 4, {21, 0, 0}, {1, 0, 0}},
      {"prism", {20, 0, -6}, {0, 0, 1}, 5, {20, 0, -1}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RaycastHit hit;
    // ASSERT leaves the test on a miss. The lines below read the hit's object, which is filled in
    // only when the ray struck something.
    ASSERT_TRUE(w.phys.Raycast(c.origin, c.dir, hit, 100, kAll));
    EXPECT_EQ(hit.gameObject()->name(), c.name);
    EXPECT_NEAR(hit.distance, c.distance, kTol);
    EXPECT_NEAR(Vec3::Distance(hit.point, c.point), 0, kTol);
    EXPECT_NEAR(Vec3::Distance(hit.normal, c.normal), 0, 1e-3f);
  }
  // Out of reach, and a miss.
  EXPECT_FALSE(w.phys.Raycast({0, 5, 0}, {0, -1, 0}, 3.9f, kAll));
  EXPECT_FALSE(w.phys.Raycast({0, 5, 0}, {0, 1, 0}, 100, kAll));
}

TEST(Physics3DRay, LayerMaskHidesOtherLayers) {
  World w;
  w.Box("near", {0, 0, 3}, {1, 1, 1}, 8);
  w.Box("far", {0, 0, 6}, {1, 1, 1}, 9);
  RaycastHit hit;
  // The ray has to pass through "near" on layer 8 rather than stop there and report nothing. With
  // both layers in the mask, the closer box wins again.
  ASSERT_TRUE(w.phys.Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, LayerMask::Of(9)));
  EXPECT_EQ(hit.gameObject()->name(), "far");
  ASSERT_TRUE(w.phys.Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, LayerMask::Of(8) | LayerMask::Of(9)));
  EXPECT_EQ(hit.gameObject()->name(), "near");
  EXPECT_FALSE(w.phys.Raycast({0, 0, 0}, {0, 0, 1}, 100, LayerMask::Of(0)));
  EXPECT_TRUE(w.phys.RaycastAll({0, 0, 0}, {0, 0, 1}, 100, LayerMask::Of(0)).empty());
}

TEST(Physics3DRay, AllHitsOnePerColliderNearestFirstFace) {
  World w;
  w.Box("a", {0, 0, 3}, {1, 1, 1});
  w.Prism("mesh", {0, 0, 10});  // a ray through it crosses two of its faces
  w.Sphere("s", {0, 0, 20}, 1);
  auto hits = w.phys.RaycastAll({0, 0, 0}, {0, 0, 1}, 100, kAll);
  // The count is checked before the map is filled, because the map is keyed by name and would
  // swallow a duplicate. The ray leaves the prism through its far face at z = 11, and that
  // crossing must not add a fourth hit.
  ASSERT_EQ(hits.size(), 3u);
  std::map<std::string, float> dist;
  // Looking distances up by name keeps the test independent of the order in which RaycastAll
  // returns its hits.
  for (auto& h : hits) dist[h.gameObject()->name()] = h.distance;
  EXPECT_NEAR(dist["a"], 2.5f, kTol);
  EXPECT_NEAR(dist["mesh"], 9, kTol);
  EXPECT_NEAR(dist["s"], 19, kTol);
}

TEST(Physics3DRay, OriginInsideConvexColliderIsNotAHit) {
  World w;
  w.Box("around", {0, 0, 0}, {2, 2, 2});
  w.Box("ahead", {0, 0, 5}, {1, 1, 1});
  RaycastHit hit;
  // The ray starts at the centre of "around" and leaves through its face at z = 1, which must not
  // count either. The first hit is the front of "ahead", at 5 - 0.5 = 4.5.
  ASSERT_TRUE(w.phys.Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, kAll));
  EXPECT_EQ(hit.gameObject()->name(), "ahead");
  EXPECT_NEAR(hit.distance, 4.5f, kTol);
  EXPECT_EQ(w.phys.RaycastAll({0, 0, 0}, {0, 0, 1}, 100, kAll).size(), 1u);
}

TEST(Physics3DRay, BadArgumentsGiveNoHits) {
  World w;
  w.Box("box", {0, 0, 3}, {1, 1, 1});
  // NaN compares false with everything, so a plain test for a negative distance would let it
  // through. That is why it is tried apart from -1, and in the distance, the origin and one
  // component of a direction.
  const float nan = std::nanf("");
  EXPECT_FALSE(w.phys.Raycast({0, 0, 0}, {0, 0, 0}, 100, kAll));
  EXPECT_FALSE(w.phys.Raycast({0, 0, 0}, {0, 0, 1}, -1, kAll));
  EXPECT_FALSE(w.phys.Raycast({0, 0, 0}, {0, 0, 1}, nan, kAll));
  EXPECT_FALSE(w.phys.Raycast({nan, 0, 0}, {0, 0, 1}, 100, kAll));
  EXPECT_TRUE(w.phys.CapsuleCastAll({0, 0, 0}, {0, 1, 0}, 0.2f, {nan, 0, 1}, 10, kAll).empty());
  // An endless ray is fine.
  EXPECT_TRUE(w.phys.Raycast({0, 0, 0}, {0, 0, 1}, INFINITY, kAll));
}

// ---------------------------------------------------------------- casts

TEST(Physics3DCast, CastAllReportsOneHitPerColliderAtTheRightDistance) {
  // Three boxes in a row along +X; a mesh prism behind them. Capsule of radius 0.25
  // standing upright, its spheres at y 0 and 1.
  World w;
  w.Box("b1", {3, 0.5f, 0}, {1, 4, 1});
  w.Box("b2", {6, 0.5f, 0}, {1, 4, 1});
  w.Sphere("s3", {9, 0.5f, 0}, 0.5f);
  w.Prism("m4", {13, 0.5f, 0});
  struct Case {
    const char* what;
    float radius;
    std::map<std::string, float> expect;
  };
  // Each distance is the collider's near surface minus the capsule's radius. For "b1" that is 3 -
  // 0.5 - 0.25 = 2.25, and for the prism, with a half width of 1, 13 - 1 - 0.25 = 11.75. The
  // ball's centre is level with the capsule's straight part, so it too is met at its full radius:
  // 9 - 0.5 - 0.25 = 8.25.
  const Case cases[] = {
      {"capsule r .25", 0.25f, {{"b1", 2.25f}, {"b2", 5.25f}, {"s3", 8.25f}, {"m4", 11.75f}}},
      {"capsule r .5", 0.5f, {{"b1", 2.0f}, {"b2", 5.0f}, {"s3", 8.0f}, {"m4", 11.5f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto hits = w.phys.CapsuleCastAll({0, 0, 0}, {0, 1, 0}, c.radius, {1, 0, 0}, 50, kAll);
    ASSERT_EQ(hits.size(), c.expect.size());
    for (auto& h : hits) {
      std::string n = h.gameObject()->name();
      // Guards the lookup below: at() throws on a name that is not in the map, which would hide
      // which collider was unexpected.
      ASSERT_TRUE(c.expect.count(n)) << n;
      EXPECT_NEAR(h.distance, c.expect.at(n), kTol) << n;
      EXPECT_LT(h.normal.x, -0.99f) << n;  // faces back toward the cast
    }
  }
  // Sphere casts follow the same rules; the box face is hit at the sphere's contact point.
  auto hits = w.phys.SphereCastAll({0, 0.5f, 0}, 0.5f, {1, 0, 0}, 50, kAll);
  ASSERT_EQ(hits.size(), 4u);
  for (auto& h : hits)
    if (h.gameObject()->name() == "b1") {
      // The box's face is at x = 2.5 and the sphere's radius is 0.5, so its centre stops at 2.0.
      // The contact point lies on the face, not at the centre of the stopped sphere.
      EXPECT_NEAR(h.distance, 2.0f, kTol);
      EXPECT_NEAR(Vec3::Distance(h.point, {2.5f, 0.5f, 0}), 0, kTol);
    }
  // The first-hit variants agree.
  RaycastHit first;
  ASSERT_TRUE(w.phys.CapsuleCast({0, 0, 0}, {0, 1, 0}, 0.25f, {1, 0, 0}, first, 50, kAll));
  EXPECT_EQ(first.gameObject()->name(), "b1");
  EXPECT_NEAR(first.distance, 2.25f, kTol);
  ASSERT_TRUE(w.phys.SphereCast({0, 0.5f, 0}, 0.5f, {1, 0, 0}, first, 50, LayerMask::All()));
  EXPECT_NEAR(first.distance, 2.0f, kTol);
}

TEST(Physics3DCast, TiltedCapsuleAndSlopedGround) {
  World w;
  // Ground rotated 30 degrees about Z; a downward sphere cast meets it along its normal.
  auto* ground = w.Box("slope", {0, 0, 0}, {20, 1, 4});
  // The box is already in the world when it is turned, so the query below also depends on picking
  // up the new rotation without a step.
  ground->transform().SetRotation(Quat::Euler(0, 0, 30));
  RaycastHit hit;
  ASSERT_TRUE(w.phys.SphereCast({0, 5, 0}, 0.5f, {0, -1, 0}, hit, 20, kAll));
  Vec3 n = Quat::Euler(0, 0, 30) * Vec3::Up();
  EXPECT_NEAR(Vec3::Distance(hit.normal, n), 0, 1e-3f);
  // Centre ends 0.5 above the plane through the slope's top face.
  float topAtCentre = 0.5f / std::cos(30 * kDeg2Rad);
  // Straight above the box's centre, its top face is 0.5 / cos 30 = 0.577 high. The sphere's
  // centre must stay 0.5 from that plane along the normal, which is another 0.577 measured
  // vertically. The cast therefore travels 5 - 1.155 = 3.845.
  float expected = 5 - topAtCentre - 0.5f / std::cos(30 * kDeg2Rad);
  EXPECT_NEAR(hit.distance, expected, kTol);
  // A lying capsule (axis along X) falls flat onto a flat box.
  World w2;
  w2.Box("floor", {0, -1, 0}, {10, 1, 10});
  ASSERT_TRUE(w2.phys.CapsuleCast({-1, 2, 0}, {1, 2, 0}, 0.3f, {0, -1, 0}, hit, 10, kAll));
  // The floor's top is at y = -1 + 0.5 = -0.5 and the capsule's axis starts at y = 2, so it drops
  // 2.5 less its radius. It lands along a whole line, where many contact points are equally right,
  // so only the distance and normal are compared.
  EXPECT_NEAR(hit.distance, 2 - 0.3f + 0.5f, kTol);
  EXPECT_NEAR(hit.normal.y, 1, 1e-3f);
}

TEST(Physics3DCast, StartInsideIsReportedAtZeroWithReversedDirection) {
  World w;
  w.Box("inside", {0, 0, 0}, {2, 2, 2});
  w.Box("ahead", {5, 0, 0}, {1, 1, 1});
  auto hits = w.phys.CapsuleCastAll({0, -0.2f, 0}, {0, 0.2f, 0}, 0.3f, {1, 0, 0}, 10, kAll);
  ASSERT_EQ(hits.size(), 2u);
  for (auto& h : hits) {
    if (h.gameObject()->name() == "inside") {
      // No surface was met on the way, so an overlap carries set values instead of measured ones
      // and can be compared exactly. The normal is the cast direction turned round. The box
      // further on is still reported, at 4.5 - 0.3 = 4.2.
      EXPECT_EQ(h.distance, 0);
      EXPECT_EQ(h.point, Vec3(0, 0, 0));
      EXPECT_EQ(h.normal, Vec3(-1, 0, 0));
    } else {
      EXPECT_NEAR(h.distance, 4.5f - 0.3f, kTol);
    }
  }
  // Partly overlapping at the start counts too; a single cast reports the overlap first.
  RaycastHit first;
  // The sphere reaches back to x = 0.7 and the box ends at x = 1, so they overlap by 0.3. The
  // normal still comes from the upward cast and points down, although the nearest face looks along
  // +X.
  ASSERT_TRUE(w.phys.SphereCast({1.2f, 0, 0}, 0.5f, {0, 1, 0}, first, 10, kAll));
  EXPECT_EQ(first.gameObject()->name(), "inside");
  EXPECT_EQ(first.distance, 0);
  EXPECT_EQ(first.normal, Vec3(0, -1, 0));
  // Touching without penetrating is not an overlap: a cast away from the face misses it.
  EXPECT_TRUE(w.phys.SphereCastAll({1.5f, 0, 0}, 0.5f, {0, 0, 1}, 10, LayerMask::All()).empty());
}

TEST(Physics3DCast, OverlapTests) {
  World w;
  w.Box("box", {0, 0, 0}, {2, 2, 2}, 3);
  w.Sphere("ball", {4, 0, 0}, 1, 4);
  // The capsule's lower tip is at 1.2 - 0.5 = 0.7, inside the box whose top is at 1. Raised to 1.6
  // the tip is at 1.1 and clear. The third call repeats the overlapping pose with a mask that
  // leaves out the box's layer.
  EXPECT_TRUE(w.phys.CheckCapsule({0, 1.2f, 0}, {0, 3, 0}, 0.5f, kAll));
  EXPECT_FALSE(w.phys.CheckCapsule({0, 1.6f, 0}, {0, 3, 0}, 0.5f, kAll));
  EXPECT_FALSE(w.phys.CheckCapsule({0, 1.2f, 0}, {0, 3, 0}, 0.5f, LayerMask::Of(4)));
  // The sphere covers x from 0.5 to 3.5, so it reaches the box, which ends at 1, and the ball,
  // which begins at 3.
  auto both = w.phys.OverlapSphere({2, 0, 0}, 1.5f, kAll);
  EXPECT_EQ(both.size(), 2u);
  auto one = w.phys.OverlapSphere({2, 0, 0}, 1.5f, LayerMask::Of(4));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]->gameObject().name(), "ball");
  EXPECT_TRUE(w.phys.OverlapSphere({2, 5, 0}, 1.0f, kAll).empty());
}

TEST(Physics3DCast, TriggersFollowTheProjectSettingAndTheOverride) {
  World w;
  w.Box("zone", {0, 0, 3}, {1, 1, 1}, 0, true);
  w.Box("wall", {0, 0, 6}, {1, 1, 1});
  using Q = QueryTriggerInteraction;
  struct Case {
    bool global;
    Q q;
    const char* first;
  };
  // Each explicit override is paired with the opposite project setting, so its expected answer
  // cannot come from the setting by accident. Only UseGlobal should follow the scene's flag.
  const Case cases[] = {{true, Q::UseGlobal, "zone"}, {false, Q::UseGlobal, "wall"}, {false, Q::Collide, "zone"},
                        {true, Q::Ignore, "wall"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + (c.global ? " global on" : " global off"));
    // The flag changes on a live scene, with the colliders left as they are, and has to count from
    // the very next query.
    w.scene.queriesHitTriggers = c.global;
    RaycastHit hit;
    ASSERT_TRUE(w.phys.Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, kAll, c.q));
    EXPECT_EQ(hit.gameObject()->name(), c.first);
    ASSERT_TRUE(w.phys.CapsuleCast({0, -0.1f, 0}, {0, 0.1f, 0}, 0.2f, {0, 0, 1}, hit, 100, kAll, c.q));
    EXPECT_EQ(hit.gameObject()->name(), c.first);
    bool seesZone = std::string(c.first) == "zone";
    EXPECT_EQ(w.phys.OverlapSphere({0, 0, 3}, 0.2f, kAll, c.q).size(), seesZone ? 1u : 0u);
  }
}

TEST(Physics3DCast, CodeMovedTransformIsSeenByTheNextQuery) {
  World w;
  auto* box = w.Box("box", {0, 0, 5}, {1, 1, 1});
  RaycastHit hit;
  ASSERT_TRUE(w.phys.Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, kAll));
  EXPECT_NEAR(hit.distance, 4.5f, kTol);
  // No fixed step runs between the move and the query, so the query itself has to bring the
  // collider up to date. The near face is now at 8 - 0.5 = 7.5.
  box->transform().SetPosition({0, 0, 8});
  ASSERT_TRUE(w.phys.Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, kAll));
  EXPECT_NEAR(hit.distance, 7.5f, kTol);
  // Moving a parent moves its child colliders; scaling rebuilds the shape.
  GameObject* parent = w.scene.CreateObject("parent");
  box->transform().SetParent(&parent->transform());
  parent->transform().SetPosition({0, 10, 0});
  // The old place has to be empty as well: a collider that left a copy behind would still be hit
  // here.
  EXPECT_FALSE(w.phys.Raycast({0, 0, 0}, {0, 0, 1}, 100, kAll));
  ASSERT_TRUE(w.phys.Raycast({0, 10, 0}, {0, 0, 1}, hit, 100, kAll));
  EXPECT_NEAR(hit.distance, 7.5f, kTol);
  parent->transform().SetLocalScale({1, 1, 3});
  ASSERT_TRUE(w.phys.Raycast({0, 10, 0}, {0, 0, 1}, hit, 100, kAll));
  // The parent's scale stretches both the child's offset and its size along Z: the centre goes
  // from 8 to 24 and the half depth from 0.5 to 1.5, which puts the near face at 22.5.
  EXPECT_NEAR(hit.distance, 24 - 1.5f, kTol);
}

TEST(Physics3DCast, DisabledAndDestroyedCollidersAreInvisible) {
  World w;
  auto* near = w.Box("near", {0, 0, 3}, {1, 1, 1});
  w.Box("far", {0, 0, 6}, {1, 1, 1});
  RaycastHit hit;
  near->SetEnabled(false);
  ASSERT_TRUE(w.phys.Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, kAll));
  EXPECT_EQ(hit.gameObject()->name(), "far");
  near->SetEnabled(true);
  ASSERT_TRUE(w.phys.Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, kAll));
  EXPECT_EQ(hit.gameObject()->name(), "near");
  // A copy that outlives its collider. Its reference must read as empty once the object is
  // destroyed, so code holding on to a hit can test it before use.
  RaycastHit kept = hit;
  near->gameObject().SetActive(false);
  EXPECT_EQ(w.phys.RaycastAll({0, 0, 0}, {0, 0, 1}, 100, kAll).size(), 1u);
  // Switched on again first, so that the destruction below removes a collider that is in the
  // world, not one that had already left it.
  near->gameObject().SetActive(true);
  w.scene.DestroyImmediate(&near->gameObject());
  EXPECT_EQ(w.phys.RaycastAll({0, 0, 0}, {0, 0, 1}, 100, kAll).size(), 1u);
  EXPECT_EQ(kept.collider.get(), nullptr);  // the hit's reference tests empty
  EXPECT_EQ(kept.transform(), nullptr);
  EXPECT_EQ(w.phys.colliderCount(), 1);
}

// ---------------------------------------------------------------- triggers and contacts

TEST(Physics3DEvents, TriggerEnterStayExitWithAMovingKinematicBody) {
  World w;
  auto* zone = w.Box("zone", {0, 0, 0}, {2, 2, 2}, 0, true);
  auto* zoneRec = zone->gameObject().AddComponent<Recorder>();
  GameObject* mover = w.KinematicCapsule("mover", {-5, 0, 0}, 0.25f, 1);
  auto* moverRec = mover->AddComponent<Recorder>();
  std::vector<int> enterSteps, exitSteps;
  for (int i = 0; i < 60; ++i) {
    mover->transform().SetPosition({-5 + i * 0.2f, 0, 0});
    // Marks where this step's calls begin. Entries from here on are tied to step i, which the
    // event strings themselves do not record.
    size_t before = zoneRec->events.size();
    w.scene.RunFixedStep();
    for (size_t k = before; k < zoneRec->events.size(); ++k) {
      if (zoneRec->events[k] == "enter mover") enterSteps.push_back(i);
      if (zoneRec->events[k] == "exit mover") exitSteps.push_back(i);
    }
  }
  // Overlap begins once the capsule (radius .25) passes x = -1.25 and ends past x = 1.25.
  ASSERT_EQ(enterSteps.size(), 1u);
  ASSERT_EQ(exitSteps.size(), 1u);
  // The mover is at x = -5 + 0.2 * i. At i = 18 it is at -1.4 and still clear; at 19 its right
  // side is at -0.95, inside the zone. At i = 31 its left side is at 0.95, and at 32 it is at 1.15
  // and out.
  EXPECT_EQ(enterSteps[0], 19);  // x = -1.2
  EXPECT_EQ(exitSteps[0], 32);   // x = 1.4
  // The steps of entry and exit give no stay call, so stays come on steps 20 to 31, which is 12.
  EXPECT_EQ(zoneRec->Count("stay mover"), 32 - 19 - 1);
  // Both objects hear every call, naming the other collider.
  EXPECT_EQ(moverRec->Count("enter zone"), 1);
  EXPECT_EQ(moverRec->Count("exit zone"), 1);
  EXPECT_EQ(moverRec->Count("stay zone"), zoneRec->Count("stay mover"));
  EXPECT_EQ(zoneRec->collisions.size(), 0u);  // triggers give no collision calls
}

TEST(Physics3DEvents, DisablingOrDestroyingEndsTriggerContacts) {
  World w;
  auto* zone = w.Box("zone", {0, 0, 0}, {2, 2, 2}, 0, true);
  auto* zoneRec = zone->gameObject().AddComponent<Recorder>();
  GameObject* mover = w.KinematicCapsule("mover", {0, 0, 0}, 0.25f, 1);
  // The first step brings the enter call and the second one stay. That single stay is still the
  // total checked after the collider is disabled.
  w.Steps(2);
  EXPECT_EQ(zoneRec->Count("enter mover"), 1);
  mover->GetComponent<CapsuleCollider>()->SetEnabled(false);
  EXPECT_EQ(zoneRec->Count("exit mover"), 1);  // at once, not a step later
  w.Steps(2);
  EXPECT_EQ(zoneRec->Count("exit mover"), 1);
  EXPECT_EQ(zoneRec->Count("stay mover"), 1);
  // Re-enabled it enters again; destroying the object ends it again.
  mover->GetComponent<CapsuleCollider>()->SetEnabled(true);
  w.Steps(1);
  EXPECT_EQ(zoneRec->Count("enter mover"), 2);
  // The exit call has to come while the collider and its object can still be read, because the
  // recorder asks for the name inside it.
  w.scene.DestroyImmediate(mover);
  EXPECT_EQ(zoneRec->Count("exit mover"), 2);
  w.Steps(2);
  EXPECT_EQ(zoneRec->Count("exit mover"), 2);
  // Deactivating the trigger's own object ends it for the other side too.
  GameObject* second = w.KinematicCapsule("second", {0, 0, 0}, 0.25f, 1);
  auto* rec2 = second->AddComponent<Recorder>();
  w.Steps(1);
  EXPECT_EQ(rec2->Count("enter zone"), 1);
  zone->gameObject().SetActive(false);
  EXPECT_EQ(rec2->Count("exit zone"), 1);
}

TEST(Physics3DEvents, KinematicCapsuleGetsContactsAgainstStaticAndDynamic) {
  World w;
  w.Box("floor", {0, -0.5f, 0}, {10, 1, 10});
  // Capsule resting 5 mm above the floor: within the contact offset.
  GameObject* cap = w.KinematicCapsule("cap", {0, 1.005f, 0}, 0.5f, 2);
  auto* rec = cap->AddComponent<Recorder>();
  w.Steps(3);
  EXPECT_EQ(rec->Count("center floor"), 1);
  EXPECT_EQ(rec->Count("cstay floor"), 2);
  ASSERT_FALSE(rec->collisions.empty());
  // Refers into the recorder's vector, which can reallocate when later steps append to it. All use
  // of it must come before the next step.
  const Collision3D& c = rec->collisions.back();
  ASSERT_FALSE(c.contacts.empty());
  for (const ContactPoint& p : c.contacts) {
    EXPECT_NEAR(p.normal.y, 1, 1e-3f);  // from the floor toward the capsule
    EXPECT_NEAR(p.separation, 0.005f, 1e-3f);
    // The surfaces are at 0 and 0.005. The tolerance accepts a point on either of them or anywhere
    // between.
    EXPECT_NEAR(p.point.y, 0.0025f, 3e-3f);
    EXPECT_EQ(p.thisCollider, cap->GetComponent<CapsuleCollider>());
    EXPECT_EQ(p.otherCollider->gameObject().name(), "floor");
  }
  EXPECT_EQ(c.rigidbody, nullptr);
  // Lifted clear, no more calls.
  rec->events.clear();
  cap->transform().SetPosition({0, 2, 0});
  w.Steps(2);
  EXPECT_TRUE(rec->events.empty());
  // Against a dynamic crate the crate hears it too, with the normal the other way.
  GameObject* crate = w.Crate("crate", {3, 0.5f, 0}, FreezePositionZ | FreezeRotationX | FreezeRotationY);
  auto* crateRec = crate->AddComponent<Recorder>();
  // Lets the crate settle before its position is read; the capsule is then placed relative to
  // where it really came to rest.
  w.Steps(30);
  Vec3 cp = crate->transform().position();
  // Half the crate, the capsule's radius and a 3 mm gap: close enough to count as a contact
  // without pushing into the crate. The capsule also stands on the floor here, so the calls are
  // counted by name.
  cap->transform().SetPosition({cp.x - 0.5f - 0.5f - 0.003f, 1.0f, 0});
  w.Steps(1);
  EXPECT_EQ(rec->Count("center crate"), 1);
  EXPECT_EQ(crateRec->Count("center cap"), 1);
  ASSERT_FALSE(crateRec->collisions.empty());
  const Collision3D& cc = crateRec->collisions.back();
  EXPECT_EQ(cc.gameObject, cap);
  ASSERT_FALSE(cc.contacts.empty());
  EXPECT_NEAR(cc.contacts[0].normal.x, 1, 1e-2f);  // from the capsule toward the crate
}

// ---------------------------------------------------------------- bodies

TEST(Physics3DBodies, CrateFallsAndRestsWithItsConstraints) {
  World w;
  w.Box("floor", {0, -0.5f, 0}, {20, 1, 20});
  GameObject* crate = w.Crate("crate", {0, 3, 0}, FreezePositionZ | FreezeRotationX | FreezeRotationY);
  auto* rb = crate->GetComponent<Rigidbody3D>();
  // A push with spin on every axis; the frozen ones must not take any of it.
  rb->SetVelocity({1, 0, 2});
  rb->SetAngularVelocity({3, 3, 0});
  w.Steps(200);
  Vec3 p = crate->transform().position();
  EXPECT_NEAR(p.y, 0.5f, 0.02f);
  // Exact on purpose: the body was given a speed of 2 along Z, and a frozen axis must not drift
  // even slightly.
  EXPECT_EQ(p.z, 0);
  // A turn about Z, which stays free, leaves the forward axis alone, while a turn about X or Y
  // tilts it. This one vector therefore checks both frozen rotations.
  Vec3 e = crate->transform().rotation() * Vec3::Forward();
  EXPECT_NEAR(e.z, 1, 1e-4f);  // no rotation about X or Y
  EXPECT_NEAR(rb->velocity().Magnitude(), 0, 0.05f);
  // The floor is seen by queries with the crate on it.
  RaycastHit hit;
  ASSERT_TRUE(w.phys.Raycast({p.x, 5, 0}, {0, -1, 0}, hit, 10, kAll));
  EXPECT_EQ(hit.gameObject()->name(), "crate");
  EXPECT_NEAR(hit.point.y, p.y + 0.5f, 0.02f);
}

TEST(Physics3DBodies, UnfrozenCrateTumblesOffAnEdge) {
  // Without constraints the same crate is free: half over an edge, it tips and falls.
  World w;
  w.Box("ledge", {-5, -0.5f, 0}, {10, 1, 10});
  // The ledge ends at x = 0 and the crate covers x from -0.2 to 0.8, so its centre is 0.3 beyond
  // the support and gravity tips it over.
  GameObject* crate = w.Crate("crate", {0.3f, 0.51f, 0});
  w.Steps(150);
  EXPECT_LT(crate->transform().position().y, -1);
  EXPECT_GT(Quat::Angle(crate->transform().rotation(), Quat::Identity()), 5);
}

TEST(Physics3DBodies, SpringJointPullsTowardItsAnchor) {
  World w;
  GameObject* o = w.scene.CreateObject("ball");
  o->SetActive(false);
  o->transform().SetPosition({5, 0, 0});
  o->AddComponent<SphereCollider>()->radius = 0.2f;
  auto* rb = o->AddComponent<Rigidbody3D>();
  rb->useGravity = false;
  rb->drag = 1;
  auto* joint = o->AddComponent<SpringJoint3D>();
  joint->connectedAnchor = {0, 0, 0};  // a world point
  joint->spring = 20;
  joint->damper = 2;
  o->SetActive(true);
  float start = Vec3::Distance(o->transform().position(), {0, 0, 0});
  w.Steps(25);
  float mid = Vec3::Distance(o->transform().position(), {0, 0, 0});
  EXPECT_LT(mid, start - 1);
  EXPECT_LT(rb->velocity().x, 0);  // heading for the anchor
  w.Steps(500);
  EXPECT_LT(Vec3::Distance(o->transform().position(), {0, 0, 0}), 0.05f);
  // With slack up to 2 it settles at the edge of the range instead (damped hard enough
  // not to swing back into the slack).
  joint->maxDistance = 2;
  joint->damper = 20;
  o->transform().SetPosition({5, 0, 0});
  // Clears whatever speed is left from the first half, so the second run starts from rest at
  // distance 5. The joint is the same live one, and its changed fields have to take effect without
  // being rebuilt by the test.
  rb->SetVelocity({});
  w.Steps(600);
  EXPECT_NEAR(Vec3::Distance(o->transform().position(), {0, 0, 0}), 2, 0.1f);
}

TEST(Physics3DBodies, SpringJointBetweenBodiesMovesBoth) {
  World w;
  auto makeBall = [&](const char* n, Vec3 p) {
    GameObject* o = w.scene.CreateObject(n);
    o->SetActive(false);
    o->transform().SetPosition(p);
    o->AddComponent<SphereCollider>()->radius = 0.2f;
    o->AddComponent<Rigidbody3D>()->useGravity = false;
    o->SetActive(true);
    return o;
  };
  GameObject* a = makeBall("a", {-3, 0, 0});
  GameObject* b = makeBall("b", {3, 0, 0});
  auto* j = a->AddComponent<SpringJoint3D>();
  j->connectedBody = b->GetComponent<Rigidbody3D>();
  j->spring = 10;
  w.Steps(20);
  EXPECT_GT(a->transform().position().x, -3);
  EXPECT_LT(b->transform().position().x, 3);
  // The joint pulls both ends with equal and opposite force. With equal masses and no gravity the
  // positions must mirror each other about the origin, which fails if only one body receives the
  // force.
  EXPECT_NEAR(a->transform().position().x, -b->transform().position().x, 1e-3f);  // equal masses
}

TEST(Physics3DBodies, IgnoreCollisionLetsACrateFallThroughAPlatform) {
  World w;
  auto* platform = w.Box("platform", {0, -0.5f, 0}, {10, 1, 10});
  GameObject* crate = w.Crate("crate", {0, 0.5f, 0}, FreezePositionZ | FreezeRotationX | FreezeRotationY);
  auto* crateCol = crate->GetComponent<BoxCollider>();
  w.Steps(100);  // rests, and sleeps
  EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.02f);
  // The crate is at rest by now, so this call also has to set it moving again. The getter below
  // names the pair in the other order, since ignoring applies to both sides alike.
  w.phys.IgnoreCollision(crateCol, platform);
  EXPECT_TRUE(w.phys.GetIgnoreCollision(platform, crateCol));
  w.Steps(30);
  EXPECT_LT(crate->transform().position().y, -0.5f);
  // Queries still see the platform.
  EXPECT_TRUE(w.phys.Raycast({0, 5, 0}, {0, -1, 0}, 10, kAll));
  // Restored, the crate lands on it again when dropped from above.
  w.phys.IgnoreCollision(crateCol, platform, false);
  EXPECT_FALSE(w.phys.GetIgnoreCollision(platform, crateCol));
  // Moved above the platform before another step runs, because the crate is below its surface when
  // collisions are restored. Its falling speed is cleared too.
  crate->transform().SetPosition({0, 2, 0});
  crate->GetComponent<Rigidbody3D>()->SetVelocity({});
  w.Steps(100);
  EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.02f);
}

TEST(Physics3DBodies, KinematicBodyFollowsItsTransformAndMovePosition) {
  World w;
  GameObject* cap = w.KinematicCapsule("cap", {0, 0, 0});
  auto* rb = cap->GetComponent<Rigidbody3D>();
  rb->MovePosition({1, 0, 0});
  w.Steps(1);
  EXPECT_EQ(cap->transform().position(), Vec3(1, 0, 0));
  // Nobody sets a velocity here; it follows from the move, 1 unit within one fixed step.
  EXPECT_NEAR(rb->velocity().x, 1 / w.scene.time().fixedDeltaTime, 1e-2f);
  RaycastHit hit;
  ASSERT_TRUE(w.phys.Raycast({1, 5, 0}, {0, -1, 0}, hit, 10, kAll));
  EXPECT_NEAR(hit.distance, 5 - 1, kTol);  // capsule top at y = 1
  // Switched to dynamic at run time, it falls.
  rb->isKinematic = false;
  w.Steps(10);
  EXPECT_LT(cap->transform().position().y, -0.1f);
}

// With nothing dynamic in the world the step only finds contacts. A kinematic body moved
// all the while then meets a crate that appears in its way, and everything goes as in a
// world where a crate far off kept every step a full one: the contact calls, the push
// (measured from the body's last pose, not its first) and the crate's path.
TEST(Physics3DBodies, AStepWithNothingDynamicLeavesWhatAFullStepWould) {
  struct Run {
    std::vector<std::string> events;
    std::vector<Vec3> crate;
  };
  const auto run = [](bool farCrate) {
    World w;
    w.Box("floor", {0, -0.5f, 0}, {40, 1, 10});
    if (farCrate) w.Crate("far", {-15, 0.5f, 0}, FreezePositionZ | FreezeRotationX | FreezeRotationY);
    GameObject* pusher = w.KinematicCapsule("pusher", {-3, 1.0f, 0}, 0.5f, 2);
    auto* rb = pusher->GetComponent<Rigidbody3D>();
    auto* rec = pusher->AddComponent<Recorder>();
    Run r;
    for (int i = 0; i < 120; ++i) {
      // Just ahead of the body, so the first full step already pushes it.
      if (i == 40)
        w.Crate("crate", {pusher->transform().position().x + 1.002f, 0.5f, 0},
                FreezePositionZ | FreezeRotationX | FreezeRotationY);
      rb->MovePosition(pusher->transform().position() + Vec3(0.05f, 0, 0));
      w.Steps(1);
      if (GameObject* c = w.scene.Find("crate")) r.crate.push_back(c->transform().position());
    }
    r.events = rec->events;
    return r;
  };
  const Run alone = run(false), full = run(true);
  ASSERT_EQ(alone.crate.size(), 80u);
  EXPECT_GT(alone.crate.back().x, 1.5f) << "the crate was pushed";
  EXPECT_LT(alone.crate.back().x, 5.0f) << "and not flung ahead of the push";
  EXPECT_EQ(alone.events, full.events);
  for (size_t i = 0; i < alone.crate.size(); ++i) ASSERT_EQ(alone.crate[i], full.crate[i]) << "step " << i;
}

TEST(Physics3DScene, CollidersLoadFromASceneFileAndBadMeshesAreReported) {
  const char* text = R"({
    "settings": {"layers": {"8": "PlayerWall"}, "queriesHitTriggers": false},
    "objects": [
      {"id": "g", "name": "ground", "layer": 8, "transform": {"position": [0, -0.5, 0]},
       "components": [{"type": "BoxCollider", "size": [10, 1, 10]}]},
      {"id": "z", "name": "zone", "components": [{"type": "SphereCollider", "radius": 1, "isTrigger": true}]},
      {"id": "m", "name": "hill", "transform": {"position": [20, 0, 0]},
       "components": [{"type": "MeshCollider", "polygon": [[-2, 0], [2, 0], [0, 2]], "depth": 1}]},
      {"id": "bad", "name": "broken", "components": [{"type": "MeshCollider", "vertices": [[0,0,0],[1,0,0],[0,1,0]], "triangles": [0, 1, 7]}]}
    ]
  })";
  Scene scene;
  // Has to exist before the scene is loaded, so that it catches the error logged for the broken
  // mesh.
  CapturingLogSink sink;
  SceneLoadResult r = LoadSceneText(text, "test.json", scene);
  // A mesh with bad indices does not make the load fail. It is reported in the log and only that
  // collider is left out.
  ASSERT_TRUE(r.ok()) << r.Report();
  Physics3D& p = Physics3D::Of(scene);
  EXPECT_EQ(p.colliderCount(), 3);  // the broken mesh stays out
  EXPECT_TRUE(sink.Contains(LogLevel::Error, "MeshCollider on 'broken': field 'triangles': index 7 at position 2 is out of range (3 vertices)"));
  RaycastHit hit;
  ASSERT_TRUE(p.Raycast({0, 5, 0}, {0, -1, 0}, hit, 10, LayerMask(scene.LayerMask({"PlayerWall"}))));
  EXPECT_EQ(hit.gameObject()->name(), "ground");  // the trigger is skipped by the setting
  ASSERT_TRUE(p.Raycast({20, 5, 0}, {0, -1, 0}, hit, 10, kAll));
  EXPECT_EQ(hit.gameObject()->name(), "hill");
  // The ray comes down exactly on the triangle's tip at y = 2, so it travels 5 - 2 = 3.
  EXPECT_NEAR(hit.distance, 3, kTol);
}

}  // namespace
}  // namespace bw
