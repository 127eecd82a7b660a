// Casts against boxes take a closed-form path; these pin it to what Bullet's general path
// answers for the same geometry, and cover the cheaper start-overlap handling and the
// query version that lets callers keep probe results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/scene/core.h"
#include "platform/physics/physics3d.h"

namespace bw {
namespace {

const LayerMask kAll = LayerMask::All();

GameObject* MakeBox(Scene& scene, const std::string& name, Vec3 pos, Vec3 size, float angleZ = 0, int layer = 0) {
  GameObject* o = scene.CreateObject(name);
  o->SetActive(false);
  o->SetLayer(layer);
  o->transform().SetPosition(pos);
  o->transform().SetRotation(Quat::Euler(0, 0, angleZ));
  o->AddComponent<BoxCollider>()->size = size;
  o->SetActive(true);
  return o;
}

GameObject* MakeTriggerSphere(Scene& scene, const std::string& name, Vec3 pos, float radius) {
  GameObject* o = scene.CreateObject(name);
  o->SetActive(false);
  o->transform().SetPosition(pos);
  auto* sphere = o->AddComponent<SphereCollider>();
  sphere->isTrigger = true;
  sphere->radius = radius;
  o->SetActive(true);
  return o;
}

// The same boxes twice: as static colliders (closed-form path), and as parts of one
// frozen dynamic body, whose compound shape goes through Bullet's own tests.
struct TwinWorlds {
  Scene plain, compound;
  GameObject* body = nullptr;
  TwinWorlds() {
    body = compound.CreateObject("body");
    body->SetActive(false);
    auto* rb = body->AddComponent<Rigidbody3D>();
    rb->useGravity = false;
    rb->constraints = FreezeAll;
    body->SetActive(true);
  }
  void Box(const std::string& name, Vec3 pos, Vec3 size, float angleZ = 0) {
    MakeBox(plain, name, pos, size, angleZ);
    GameObject* o = compound.CreateObject(name);
    o->SetActive(false);
    o->transform().SetParent(&body->transform(), false);
    o->transform().SetPosition(pos);
    o->transform().SetRotation(Quat::Euler(0, 0, angleZ));
    o->AddComponent<BoxCollider>()->size = size;
    o->SetActive(true);
  }
};

void ExpectSameHits(std::vector<RaycastHit> a, std::vector<RaycastHit> b, const std::string& what) {
  auto byName = [](const RaycastHit& x, const RaycastHit& y) { return x.gameObject()->name() < y.gameObject()->name(); };
  std::sort(a.begin(), a.end(), byName);
  std::sort(b.begin(), b.end(), byName);
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(what + " hit on " + a[i].gameObject()->name());
    EXPECT_EQ(a[i].gameObject()->name(), b[i].gameObject()->name());
    EXPECT_NEAR(a[i].distance, b[i].distance, 2e-3f);
    EXPECT_GT(Vec3::Dot(a[i].normal, b[i].normal), 0.995f) << a[i].normal.x << " " << a[i].normal.y << " vs "
                                                           << b[i].normal.x << " " << b[i].normal.y;
    // A capsule lying along a face touches it over a stretch, where either answer may pick
    // its own point: the points must share the contact plane and lie close along it.
    EXPECT_LT(std::fabs(Vec3::Dot(a[i].point - b[i].point, b[i].normal)), 3e-3f);
    EXPECT_LT(Vec3::Distance(a[i].point, b[i].point), 0.05f)
        << a[i].point.x << " " << a[i].point.y << " " << a[i].point.z << " vs " << b[i].point.x << " " << b[i].point.y << " "
        << b[i].point.z;
  }
}

TEST(Physics3DBoxPath, CastsAgreeWithBulletsGeneralPath) {
  TwinWorlds w;
  w.Box("floor", {0, -0.5f, 0}, {10, 1, 4});
  w.Box("step", {2, 0.25f, 0}, {1, 0.5f, 4});
  w.Box("tilted", {-3, 1, 0}, {1, 1, 2}, 30);
  w.Box("far", {0, 6, 0}, {2, 0.2f, 2}, -10);
  Physics3D& a = Physics3D::Of(w.plain);
  Physics3D& b = Physics3D::Of(w.compound);
  struct Cast {
    const char* what;
    Vec3 from, direction;
    float distance;
  } casts[] = {
      {"down onto the floor", {0, 2, 0}, {0, -1, 0}, 5},
      {"along the floor into the step", {0, 0.3f, 0}, {1, 0, 0}, 5},
      {"diagonal onto the step's edge", {1, 2, 0}, {1, -1, 0}, 5},
      {"grazing the step's top", {0, 0.75f, 0}, {1, 0, 0}, 5},
      {"into the tilted box", {0, 1.2f, 0}, {-1, 0, 0}, 5},
      {"up to the tilted far box", {0.2f, 1, 0}, {0.02f, 1, 0.05f}, 10},
      {"away from everything", {0, 2, 0}, {0, 1, 1}, 1},
  };
  for (const Cast& c : casts) {
    ExpectSameHits(a.RaycastAll(c.from, c.direction, c.distance, kAll), b.RaycastAll(c.from, c.direction, c.distance, kAll),
                   std::string("ray ") + c.what);
    ExpectSameHits(a.SphereCastAll(c.from, 0.2f, c.direction, c.distance, kAll),
                   b.SphereCastAll(c.from, 0.2f, c.direction, c.distance, kAll), std::string("sphere ") + c.what);
    const Vec3 half(0, 0.4f, 0);
    ExpectSameHits(a.CapsuleCastAll(c.from - half, c.from + half, 0.25f, c.direction, c.distance, kAll),
                   b.CapsuleCastAll(c.from - half, c.from + half, 0.25f, c.direction, c.distance, kAll),
                   std::string("capsule ") + c.what);
  }
  // Overlap tests: just in, just clear, against a face, an edge and the turned box.
  struct Probe {
    Vec3 p1, p2;
    float radius;
    bool overlaps;
  } probes[] = {
      {{0, 0.249f, 0}, {0, 1, 0}, 0.25f, true},      // 1 mm into the floor
      {{0, 0.251f, 0}, {0, 1, 0}, 0.25f, false},     // 1 mm above it
      {{1.25f, 0.3f, 0}, {1.25f, 0.3f, 0}, 0.249f, false},  // a ball just clear of the step's side
      {{1.5f - 0.2f, 0.7f, 0}, {1.5f - 0.2f, 1.2f, 0}, 0.3f, true},  // over the step's edge
      {{-3, 1.6f, 0}, {-3, 2, 0}, 0.2f, true},      // into the turned box's top corner
      {{-3, 2.2f, 0}, {-3, 3, 0}, 0.2f, false},
  };
  for (const Probe& k : probes) {
    EXPECT_EQ(a.CheckCapsule(k.p1, k.p2, k.radius, kAll), k.overlaps) << k.p1.x << " " << k.p1.y;
    EXPECT_EQ(b.CheckCapsule(k.p1, k.p2, k.radius, kAll), k.overlaps) << k.p1.x << " " << k.p1.y << " (compound)";
    // The ball at either end of the capsule, as a sphere test and as a cast's start.
    for (Vec3 centre : {k.p1, k.p2}) {
      const bool plain = !a.OverlapSphere(centre, k.radius, kAll).empty();
      EXPECT_EQ(plain, !b.OverlapSphere(centre, k.radius, kAll).empty()) << centre.x << " " << centre.y;
      auto startsIn = [&](Physics3D& p) {
        const auto hits = p.SphereCastAll(centre, k.radius, {1, 0, 0}, 0.5f, kAll);
        return std::any_of(hits.begin(), hits.end(), [](const RaycastHit& h) { return h.distance == 0; });
      };
      EXPECT_EQ(startsIn(a), plain) << centre.x << " " << centre.y;
      EXPECT_EQ(startsIn(b), plain) << centre.x << " " << centre.y << " (compound)";
    }
  }
  // A capsule dipped into the floor at its start: the overlap is found either way.
  ExpectSameHits(a.CapsuleCastAll({0, 0.1f, 0}, {0, 1, 0}, 0.25f, {1, 0, 0}, 1, kAll),
                 b.CapsuleCastAll({0, 0.1f, 0}, {0, 1, 0}, 0.25f, {1, 0, 0}, 1, kAll), "capsule starting in the floor");
  // Deeper, with its core inside the floor and the step's side, moving out, along and in.
  for (Vec3 dir : {Vec3(0, 1, 0), Vec3(1, 0, 0), Vec3(0, -1, 0), Vec3(1, 1, 0)}) {
    for (CastStart start : {CastStart::ReportOverlaps, CastStart::SkipOverlaps}) {
      const std::string what = "capsule with its core in the floor, direction " + std::to_string(dir.x) + " " +
                               std::to_string(dir.y) + (start == CastStart::SkipOverlaps ? ", overlaps skipped" : "");
      ExpectSameHits(a.CapsuleCastAll({1.6f, -0.2f, 0}, {1.6f, 0.6f, 0}, 0.25f, dir, 2, kAll, QueryTriggerInteraction::UseGlobal, start),
                     b.CapsuleCastAll({1.6f, -0.2f, 0}, {1.6f, 0.6f, 0}, 0.25f, dir, 2, kAll, QueryTriggerInteraction::UseGlobal, start),
                     what);
    }
    RaycastHit ha, hb;
    ASSERT_TRUE(a.CapsuleCast({1.6f, -0.2f, 0}, {1.6f, 0.6f, 0}, 0.25f, dir, ha, 2, kAll));
    ASSERT_TRUE(b.CapsuleCast({1.6f, -0.2f, 0}, {1.6f, 0.6f, 0}, 0.25f, dir, hb, 2, kAll));
    EXPECT_EQ(ha.distance, 0);
    EXPECT_EQ(hb.distance, 0);
  }
}

TEST(Physics3DBoxPath, RayOriginInsideTurnedShapesIsNotAHit) {
  Scene scene;
  Physics3D& p = Physics3D::Of(scene);
  MakeBox(scene, "turned", {0, 0, 0}, {2, 1, 1}, 45);
  GameObject* s = scene.CreateObject("ball");
  s->transform().SetPosition({5, 0, 0});
  s->AddComponent<SphereCollider>()->radius = 0.5f;
  GameObject* c = scene.CreateObject("pill");
  c->transform().SetPosition({10, 0, 0});
  c->transform().SetRotation(Quat::Euler(0, 0, 90));
  auto* cap = c->AddComponent<CapsuleCollider>();
  cap->radius = 0.3f;
  cap->height = 2;
  cap->RefreshShape();
  s->GetComponent<SphereCollider>()->RefreshShape();
  struct Case {
    Vec3 origin;
    const char* inside;  // the collider the origin is in, not to be reported
  } cases[] = {
      {{0.6f, 0.6f, 0}, "turned"},  // inside along the turned long axis, outside its bounds' corner
      {{5.3f, 0, 0}, "ball"},
      {{10.8f, 0, 0}, "pill"},  // in the capsule's cap, which lies along X once turned
  };
  for (const Case& k : cases) {
    for (const RaycastHit& h : p.RaycastAll(k.origin, {0, 1, 0}, 5, kAll))
      EXPECT_NE(h.gameObject()->name(), k.inside) << "ray from inside " << k.inside;
    for (const RaycastHit& h : p.RaycastAll(k.origin, {0, -1, 0}, 5, kAll))
      EXPECT_NE(h.gameObject()->name(), k.inside) << "ray from inside " << k.inside;
  }
  // Just outside the turned box (its corner region along the diagonal), the ray does hit.
  RaycastHit hit;
  ASSERT_TRUE(p.Raycast({0.9f, -0.9f, 0}, {-1, 1, 0}, hit, 2, kAll));
  EXPECT_EQ(hit.gameObject()->name(), "turned");
  EXPECT_NEAR(Vec3::Dot(hit.normal, Vec3(1, -1, 0).Normalized()), 1.0f, 1e-3f);
}

TEST(Physics3DCastStart, SkipOverlapsDropsExactlyTheDistanceZeroHits) {
  Scene scene;
  Physics3D& p = Physics3D::Of(scene);
  MakeBox(scene, "inside", {0, 0, 0}, {2, 2, 2});
  MakeBox(scene, "ahead", {5, 0, 0}, {1, 1, 1});
  MakeBox(scene, "touched", {0, -1.6f, 0}, {4, 0.2f, 2});  // top face at y = -1.5
  GameObject* mesh = scene.CreateObject("prism");
  mesh->SetActive(false);
  mesh->transform().SetPosition({0, 0, 0});
  auto* m = mesh->AddComponent<MeshCollider>();
  m->polygon = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  m->depth = 1;
  mesh->SetActive(true);
  struct Cast {
    Vec3 p1, p2;
    float radius;
    Vec3 direction;
  } casts[] = {
      {{0, -0.2f, 0}, {0, 0.2f, 0}, 0.3f, {1, 0, 0}},      // starts inside "inside" and the prism
      {{1.2f, -0.3f, 0}, {1.2f, 0.3f, 0}, 0.5f, {1, 0, 0}},  // partly in "inside", moving out
      {{-1, -1.25f, 0}, {-1, -1.25f, 0}, 0.25f, {1, 0, 0}},  // resting on "touched", sliding along
      {{3, 2, 0}, {3, 3, 0}, 0.25f, {0, -1, 0}},           // clear of everything at the start
  };
  for (const Cast& c : casts) {
    const auto reported = p.CapsuleCastAll(c.p1, c.p2, c.radius, c.direction, 10, kAll);
    const auto skipped =
        p.CapsuleCastAll(c.p1, c.p2, c.radius, c.direction, 10, kAll, QueryTriggerInteraction::UseGlobal, CastStart::SkipOverlaps);
    std::vector<RaycastHit> expected;
    for (const RaycastHit& h : reported)
      if (h.distance > 0) expected.push_back(h);
    ASSERT_EQ(skipped.size(), expected.size());
    for (const RaycastHit& h : skipped) {
      EXPECT_GT(h.distance, 0);
      auto same = std::find_if(expected.begin(), expected.end(), [&](const RaycastHit& e) { return e.collider == h.collider; });
      ASSERT_NE(same, expected.end()) << h.gameObject()->name();
      EXPECT_EQ(same->distance, h.distance);
      EXPECT_EQ(same->normal, h.normal);
    }
  }
  // Overlaps asked for are still there.
  const auto inside = p.SphereCastAll({0, 0, 0}, 0.2f, {1, 0, 0}, 1, kAll);
  EXPECT_TRUE(std::any_of(inside.begin(), inside.end(), [](const RaycastHit& h) { return h.distance == 0; }));
}

TEST(Physics3DQueryVersion, ChangesWithWhatTheMaskSees) {
  Scene scene;
  Physics3D& p = Physics3D::Of(scene);
  const LayerMask notEight = ~LayerMask::Of(8);
  GameObject* wall = MakeBox(scene, "wall", {2, 0, 0}, {1, 2, 1});
  GameObject* own = MakeBox(scene, "own", {0, 0, 0}, {1, 1, 1}, 0, 8);
  uint64_t v = p.QueryVersion(notEight);
  EXPECT_EQ(p.QueryVersion(notEight), v) << "queries alone change nothing";
  p.CapsuleCastAll({0, 0, 0}, {0, 1, 0}, 0.25f, {1, 0, 0}, 3, notEight);
  EXPECT_EQ(p.QueryVersion(notEight), v);

  own->transform().SetPosition({0, 1, 0});
  EXPECT_EQ(p.QueryVersion(notEight), v) << "a collider on a layer left out moved";
  EXPECT_NE(p.QueryVersion(LayerMask::Of(8)), 0u);

  auto changes = [&](const char* what, auto&& edit) {
    edit();
    const uint64_t now = p.QueryVersion(notEight);
    EXPECT_NE(now, v) << what;
    v = now;
  };
  changes("a seen collider moved", [&] { wall->transform().SetPosition({2.5f, 0, 0}); });
  changes("a collider left the mask's layers", [&] { wall->SetLayer(8); });
  changes("a collider came into the mask's layers", [&] { own->SetLayer(0); });
  changes("a collider was resized", [&] {
    wall->GetComponent<BoxCollider>()->size = {2, 2, 1};
    wall->GetComponent<BoxCollider>()->RefreshShape();
  });
  changes("a collider was added", [&] { MakeBox(scene, "new", {0, 5, 0}, {1, 1, 1}); });
  changes("a collider was disabled", [&] { wall->SetActive(false); });
  changes("triggers started to count", [&] { scene.queriesHitTriggers = !scene.queriesHitTriggers; });
}

// A trigger moving changes nothing a query that leaves triggers out can see: its version
// holds, while queries that see triggers find the trigger where it went. Both kinds
// share the kept regions.
TEST(Physics3DQueryVersion, TriggersMovingLeaveTriggerIgnoringQueriesAlone) {
  Scene scene;
  scene.queriesHitTriggers = false;
  Physics3D& p = Physics3D::Of(scene);
  MakeBox(scene, "wall", {1.2f, 0, 0}, {0.4f, 2, 1});
  GameObject* trigger = MakeTriggerSphere(scene, "trigger", {0.5f, 3, 0}, 0.2f);
  using Q = QueryTriggerInteraction;
  auto first = [&](Q q) {
    RaycastHit h;
    return p.Raycast({0, 0, 0}, {1, 0, 0}, h, 1.5f, kAll, q) ? h.gameObject()->name() : std::string("-");
  };
  EXPECT_EQ(first(Q::UseGlobal), "wall");
  EXPECT_EQ(first(Q::Collide), "wall");
  const uint64_t solid = p.QueryVersion(kAll, Q::UseGlobal), all = p.QueryVersion(kAll, Q::Collide);
  EXPECT_EQ(p.QueryVersion(kAll, Q::Ignore), solid) << "UseGlobal with queriesHitTriggers off ignores triggers";
  trigger->transform().SetPosition({0.5f, 0, 0});  // into the ray's path
  EXPECT_EQ(p.QueryVersion(kAll, Q::UseGlobal), solid) << "a trigger moved";
  EXPECT_NE(p.QueryVersion(kAll, Q::Collide), all);
  EXPECT_EQ(first(Q::UseGlobal), "wall");
  EXPECT_EQ(first(Q::Collide), "trigger") << "the kept region must not hide the moved trigger";
  trigger->transform().SetPosition({0.5f, 3, 0});
  EXPECT_EQ(first(Q::Collide), "wall");
  EXPECT_EQ(first(Q::UseGlobal), "wall");
  // With triggers counting for UseGlobal, its version follows them again.
  scene.queriesHitTriggers = true;
  const uint64_t seen = p.QueryVersion(kAll, Q::UseGlobal);
  trigger->transform().SetPosition({0.5f, 0, 0});
  EXPECT_NE(p.QueryVersion(kAll, Q::UseGlobal), seen);
  EXPECT_EQ(first(Q::UseGlobal), "trigger");
  // A solid collider moving changes every version; a static one moved by code is found
  // where it went, although the world step leaves static bounds alone.
  const uint64_t before = p.QueryVersion(kAll, Q::Ignore);
  scene.Find("wall")->transform().SetPosition({0.3f, 0, 0});
  EXPECT_NE(p.QueryVersion(kAll, Q::Ignore), before);
  p.AfterFixedStep(scene);
  RaycastHit h;
  ASSERT_TRUE(p.Raycast({0, 0, 0}, {1, 0, 0}, h, 1.5f, kAll, Q::Ignore));
  EXPECT_EQ(h.gameObject()->name(), "wall");
  EXPECT_NEAR(h.distance, 0.1f, 1e-3f);
}

// An answer kept for one place holds while what moves stays clear of it, is on a layer
// the query leaves out, or is a trigger it does not see; anything moving into or out of
// the place, or anything it cannot place, ends it. The overlap asked there agrees.
TEST(Physics3DQueryVersion, ChangesAroundAPlace) {
  Scene scene;
  scene.queriesHitTriggers = false;
  Physics3D& p = Physics3D::Of(scene);
  const LayerMask notEight = ~LayerMask::Of(8);
  const Vec3 lo{-1, -1, -1}, hi{1, 2, 1};  // the place: a capsule from (0,0,0) to (0,1,0)
  GameObject* floor = MakeBox(scene, "floor", {0, -0.8f, 0}, {4, 0.5f, 1});
  GameObject* far = MakeBox(scene, "far", {6, 0, 0}, {1, 1, 1});
  GameObject* own = MakeBox(scene, "own", {0, 0.5f, 0}, {0.2f, 0.2f, 0.2f}, 0, 8);
  GameObject* trigger = MakeTriggerSphere(scene, "trigger", {5, 0, 0}, 0.3f);
  GameObject* crate = MakeBox(scene, "crate", {8, 5, 0}, {1, 1, 1});
  crate->SetActive(false);
  crate->AddComponent<Rigidbody3D>();
  crate->SetActive(true);
  using Q = QueryTriggerInteraction;
  const auto blocked = [&] { return p.CheckCapsule({0, 0, 0}, {0, 1, 0}, 0.25f, notEight); };
  ASSERT_FALSE(blocked());
  uint64_t stamp = p.ChangeStamp();
  EXPECT_TRUE(p.UnchangedAround(stamp, lo, hi, notEight)) << "queries alone change nothing";

  struct Case {
    const char* what;
    std::function<void()> edit;
    bool unchanged;      // for the solid query on notEight
    bool unchangedAll;   // for a query that sees triggers, on every layer
  };
  const Case cases[] = {
      {"a collider far away moved", [&] { far->transform().SetPosition({6, 1, 0}); }, true, true},
      {"a dynamic body fell far away", [&] { p.AfterFixedStep(scene); }, true, true},
      {"a collider on a layer left out moved through the place",
       [&] { own->transform().SetPosition({0.1f, 0.5f, 0}); }, true, false},
      {"a trigger moved into the place", [&] { trigger->transform().SetPosition({0, 0.5f, 0}); }, true, false},
      {"a trigger moved out of it", [&] { trigger->transform().SetPosition({5, 0, 0}); }, true, false},
      {"a collider moved into the place", [&] { far->transform().SetPosition({0.3f, 0.5f, 0}); }, false, false},
      {"it moved out again", [&] { far->transform().SetPosition({6, 0, 0}); }, false, false},
      {"the floor moved within it", [&] { floor->transform().SetPosition({0, -0.7f, 0}); }, false, false},
      {"a collider was added far away", [&] { MakeBox(scene, "new", {0, 9, 0}, {1, 1, 1}); }, false, false},
      {"a collider was resized far away",
       [&] {
         far->GetComponent<BoxCollider>()->size = {2, 2, 1};
         far->GetComponent<BoxCollider>()->RefreshShape();
       },
       false, false},
      {"a collider changed layer far away", [&] { far->SetLayer(3); }, false, false},
      {"triggers started to count", [&] { scene.queriesHitTriggers = !scene.queriesHitTriggers; }, false, false},
  };
  for (const Case& c : cases) {
    stamp = p.ChangeStamp();
    c.edit();
    EXPECT_EQ(p.UnchangedAround(stamp, lo, hi, notEight, Q::UseGlobal), c.unchanged) << c.what;
    EXPECT_EQ(p.UnchangedAround(stamp, lo, hi, kAll, Q::Collide), c.unchangedAll) << c.what;
  }
  scene.queriesHitTriggers = false;
  // A move into the place is seen however many moves come after it; a run of moves of
  // one object is kept as one, and more moves of several than are kept cannot be told.
  GameObject* other = MakeBox(scene, "other", {-6, 0, 0}, {1, 1, 1});
  const auto wander = [&](int n) {
    for (int i = 0; i < n; ++i) {
      const float y = 0.01f * static_cast<float>(i);
      trigger->transform().SetPosition({5, y, 0});
      p.QueryVersion(kAll);
      other->transform().SetPosition({-6, y, 0});
      p.QueryVersion(kAll);
    }
  };
  stamp = p.ChangeStamp();
  far->transform().SetPosition({0.3f, 0.5f, 0});
  EXPECT_TRUE(blocked());
  wander(5);
  EXPECT_FALSE(p.UnchangedAround(stamp, lo, hi, notEight));
  far->transform().SetPosition({6, 0, 0});
  EXPECT_FALSE(blocked());
  stamp = p.ChangeStamp();
  wander(5);
  EXPECT_TRUE(p.UnchangedAround(stamp, lo, hi, notEight)) << "moves clear of the place";
  for (int i = 0; i < 100; ++i) other->transform().SetPosition({-6, 0.01f * static_cast<float>(i), 0});
  EXPECT_TRUE(p.UnchangedAround(stamp, lo, hi, notEight)) << "a hundred moves of one object";
  wander(100);
  EXPECT_FALSE(p.UnchangedAround(stamp, lo, hi, notEight)) << "too many moves to tell";
  stamp = p.ChangeStamp();
  MakeBox(scene, "new far away", {40, 0, 0}, {1, 1, 1});
  EXPECT_FALSE(p.UnchangedAround(stamp, lo, hi, notEight)) << "a collider was added";
}

TEST(Physics3DQueryVersion, SharedStartOverlapSeesTheWorldChange) {
  Scene scene;
  Physics3D& p = Physics3D::Of(scene);
  GameObject* box = MakeBox(scene, "box", {0, 0, 0}, {1, 1, 1});
  const Vec3 a(0, -0.2f, 0), b(0, 0.2f, 0);
  auto overlaps = [&](Vec3 dir) {
    int n = 0;
    for (const RaycastHit& h : p.CapsuleCastAll(a, b, 0.2f, dir, 0.1f, kAll)) n += h.distance == 0;
    return n;
  };
  EXPECT_EQ(overlaps({1, 0, 0}), 1);
  EXPECT_EQ(overlaps({-1, 0, 0}), 1);  // same start pose: the first test's answer is reused
  box->transform().SetPosition({5, 0, 0});
  EXPECT_EQ(overlaps({-1, 0, 0}), 0) << "the moved box must not be reported from the memo";
  box->transform().SetPosition({0, 0, 0});
  EXPECT_EQ(overlaps({-1, 0, 0}), 1);
}


// Small queries are answered from the objects kept around an earlier one; every change
// to the world must reach them as if each query walked the broadphase afresh.
TEST(Physics3DNearby, KeptRegionsSeeEveryChange) {
  Scene scene;
  Physics3D& p = Physics3D::Of(scene);
  const LayerMask notEight = ~LayerMask::Of(8);
  MakeBox(scene, "floor", {0, -1, 0}, {4, 1, 1});
  GameObject* mover = MakeBox(scene, "mover", {30, 0, 0}, {1, 1, 1});
  GameObject* other = MakeBox(scene, "other", {0, 20, 0}, {1, 1, 1}, 0, 8);
  // What a short ray to the right and a short capsule cast to the right meet first.
  auto ray = [&](LayerMask mask) {
    RaycastHit h;
    return p.Raycast({0, 0, 0}, {1, 0, 0}, h, 1.5f, mask) ? h.gameObject()->name() : std::string("-");
  };
  auto sweep = [&](LayerMask mask) {
    std::string best = "-";
    float d = 1e9f;
    for (const RaycastHit& h : p.CapsuleCastAll({0, 0.1f, 0}, {0, 0.6f, 0}, 0.2f, {1, 0, 0}, 1.5f, mask))
      if (h.distance > 0 && h.distance < d) best = h.gameObject()->name(), d = h.distance;
    return best;
  };
  auto expect = [&](const char* what, const std::string& rayHit, const std::string& sweepHit, LayerMask mask) {
    // Asked twice: the second answer comes from the region the first one kept.
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(ray(mask), rayHit) << what;
      EXPECT_EQ(sweep(mask), sweepHit) << what;
    }
  };
  expect("nothing to the right", "-", "-", kAll);
  struct Change {
    const char* what;
    std::function<void()> edit;
    std::string ray, sweep;
    LayerMask mask;
  };
  const Change changes[] = {
      {"a box moved in from far away", [&] { mover->transform().SetPosition({1, 0, 0}); }, "mover", "mover", kAll},
      {"it moved out again", [&] { mover->transform().SetPosition({30, 0, 0}); }, "-", "-", kAll},
      {"a box was added", [&] { MakeBox(scene, "added", {1.2f, 0, 0}, {0.5f, 0.5f, 1}); }, "added", "added", kAll},
      {"it was switched off", [&] { scene.Find("added")->SetActive(false); }, "-", "-", kAll},
      {"a box on a left-out layer came close", [&] { other->transform().SetPosition({0.8f, 0.3f, 0}); }, "-", "-", notEight},
      {"the same box seen by every layer", [] {}, "other", "other", kAll},
      {"it joined a seen layer", [&] { other->SetLayer(0); }, "other", "other", notEight},
      {"a far query in between", [&] { p.Raycast({50, 50, 0}, {1, 0, 0}, 1, kAll); }, "other", "other", notEight},
      {"it was destroyed", [&] { scene.DestroyImmediate(other); }, "-", "-", kAll},
  };
  for (const Change& c : changes) {
    c.edit();
    expect(c.what, c.ray, c.sweep, c.mask);
  }
  // A long query walks the broadphase itself and agrees with the short ones.
  mover->transform().SetPosition({1, 0, 0});
  RaycastHit h;
  ASSERT_TRUE(p.Raycast({-20, 0, 0}, {1, 0, 0}, h, 40, notEight));
  EXPECT_EQ(h.gameObject()->name(), "mover");
  EXPECT_NEAR(h.distance, 20.5f, 1e-4f);
  EXPECT_EQ(ray(kAll), "mover");
}

}  // namespace
}  // namespace bw
