// The 2D physics facility on a real Box2D world: shapes, ray casts on layer masks,
// transform sync, triggers, rigid bodies and scene loading of the 2D components.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/physics/physics2d.h"
#include "platform/scene/scene_io.h"
#include "support/scene_build.h"

using namespace bw;

namespace {

using test::Build;

// Records each trigger event with the name of the other object, so a test can check the order of
// events, their number and who was met.
struct TriggerLog : Component {
  std::vector<std::string> events;
  void OnTriggerEnter2D(Collider2D* c) override { events.push_back("enter " + c->gameObject().name()); }
  void OnTriggerExit2D(Collider2D* c) override { events.push_back("exit " + c->gameObject().name()); }
};

constexpr float kTol = 1e-3f;

}  // namespace

TEST(Physics2D, RaycastReportsPointNormalDistanceFractionAndCollider) {
  Scene s;
  Build b(s);
  auto* wall = b.Obj("Wall", {5, 0, 0})->AddComponent<BoxCollider2D>();
  wall->size = {2, 2};
  // The fields are filled in before Done. Once the shape is in use, a new size is not picked up
  // until RefreshShape, as a later test shows.
  b.Done();
  // The direction has length 3 on purpose. Distances are in world units whatever its length: the
  // wall's near face is at 5 - 1 = 4, and the fraction is 4 / 10 = 0.4.
  RaycastHit2D hit = Physics2D::Of(s).Raycast({0, 0}, {3, 0}, 10, LayerMask::All());
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.collider.get(), wall);
  EXPECT_NEAR(hit.point.x, 4, kTol);
  EXPECT_NEAR(hit.point.y, 0, kTol);
  EXPECT_NEAR(hit.normal.x, -1, kTol);
  EXPECT_NEAR(hit.distance, 4, kTol);
  EXPECT_NEAR(hit.fraction, 0.4f, kTol);
  EXPECT_EQ(hit.gameObject(), &wall->gameObject());
  // Too short, the wrong way, or nothing to cast along: no hit and no fault.
  EXPECT_FALSE(Physics2D::Of(s).Raycast({0, 0}, {1, 0}, 3.9f, LayerMask::All()));
  EXPECT_FALSE(Physics2D::Of(s).Raycast({0, 0}, {-1, 0}, 10, LayerMask::All()));
  EXPECT_FALSE(Physics2D::Of(s).Raycast({0, 0}, {0, 0}, 10, LayerMask::All()));
  EXPECT_FALSE(Physics2D::Of(s).Raycast({0, 0}, {1, 0}, 0, LayerMask::All()));
  // Negative distance means unlimited.
  EXPECT_TRUE(Physics2D::Of(s).Raycast({-1000, 0}, {1, 0}, -1, LayerMask::All()));
}

TEST(Physics2D, ShapesTakeTheirObjectsPoseAndScale) {
  struct Case {
    const char* what;
    Vec2 origin, dir;
    float expectDistance;  // < 0: expect a miss
  };
  Scene s;
  Build b(s);
  // Circle of radius 1 at (0, 10).
  b.Obj("Circle", {0, 10, 0})->AddComponent<CircleCollider2D>()->radius = 1;
  // Unit box scaled by 2 at (10, 0): spans x 9..11.
  GameObject* scaled = b.Obj("Scaled", {10, 0, 0});
  scaled->transform().SetLocalScale({2, 2, 1});
  scaled->AddComponent<BoxCollider2D>();
  // A 2 x 2 box turned 45 degrees about Z at (0, -10): its corner points up at y = -10 + sqrt 2.
  GameObject* turned = b.Obj("Turned", {0, -10, 0});
  turned->transform().SetLocalRotation(Quat::Euler(0, 0, 45));
  turned->AddComponent<BoxCollider2D>()->size = {2, 2};
  // A concave L at (-10, 0): the notch (upper right quarter) is empty.
  auto* ell = b.Obj("Ell", {-10, 0, 0})->AddComponent<PolygonCollider2D>();
  // Box2D's polygon shapes are convex, so this outline cannot be a single one. Filling in the
  // notch would make the ray from the right at y = 0.5 stop after 4 units instead of 5.
  ell->points = {{-1, -1}, {1, -1}, {1, 0}, {0, 0}, {0, 1}, {-1, 1}};
  // Offset moves the shape within its object: circle centre at (20, 3).
  auto* off = b.Obj("Offset", {20, 0, 0})->AddComponent<CircleCollider2D>();
  off->radius = 0.5f;
  // With radius 0.5 the lowest point is at y = 2.5, the distance expected from (20, 0).
  off->offset = {0, 3};
  b.Done();
  const Case cases[] = {
      {"circle from below", {0, 0}, {0, 1}, 9},
      {"scaled box", {0, 0}, {1, 0}, 9},
      {"turned box corner", {0, 0}, {0, -1}, 10 - std::sqrt(2.0f)},
      {"L solid lower half", {-10, -0.5f}, {1, 0}, 0},  // starts inside: hit at once
      {"L from outside", {-12, -0.5f}, {1, 0}, 1},
      {"above the L", {-12, 1.5f}, {1, 0}, -1},
      {"L notch from the right", {-5, 0.5f}, {-1, 0}, 5},  // passes the notch, hits the upright at x = -10
      {"L lower arm from the right", {-5, -0.5f}, {-1, 0}, 4},
      {"offset circle", {20, 0}, {0, 1}, 2.5f},
  };
  for (const Case& c : cases) {
    RaycastHit2D h = Physics2D::Of(s).Raycast(c.origin, c.dir, 50, LayerMask::All());
    // A miss is marked by a negative number because 0 is a real answer, given when the ray starts
    // inside the shape.
    if (c.expectDistance < 0) {
      EXPECT_FALSE(h) << c.what;
    } else {
      ASSERT_TRUE(h) << c.what;
      EXPECT_NEAR(h.distance, c.expectDistance, 2e-3f) << c.what;
    }
  }
}

TEST(Physics2D, LayerMaskFromNamesFiltersQueries) {
  Scene s;
  s.layerNames[8] = "PlayerWall";
  Build b(s);
  GameObject* wall = b.Obj("Wall", {3, 0, 0});
  // The wall stands in front of the plain box on the same line, so the second cast below proves
  // that a masked-out collider is passed through and does not block the ray.
  wall->SetLayer(8);
  wall->AddComponent<BoxCollider2D>();
  b.Obj("Plain", {6, 0, 0})->AddComponent<BoxCollider2D>();
  b.Done();
  LayerMask walls(s.LayerMask({"PlayerWall"}));
  LayerMask plain(s.LayerMask({"Default"}));
  EXPECT_EQ(walls.value, 1u << 8);
  RaycastHit2D a = Physics2D::Of(s).Raycast({0, 0}, {1, 0}, 20, walls);
  ASSERT_TRUE(a);
  EXPECT_EQ(a.gameObject(), wall);
  RaycastHit2D p = Physics2D::Of(s).Raycast({0, 0}, {1, 0}, 20, plain);
  ASSERT_TRUE(p);
  EXPECT_EQ(p.gameObject()->name(), "Plain");
  // An unknown layer name yields a mask that matches neither box.
  EXPECT_FALSE(Physics2D::Of(s).Raycast({0, 0}, {1, 0}, 20, LayerMask(s.LayerMask({"NoSuchLayer"}))));
}

TEST(Physics2D, CodeMovesAndShapeChangesAreSeenByTheNextQuery) {
  Scene s;
  Build b(s);
  GameObject* o = b.Obj("Mover", {5, 0, 0});
  auto* box = o->AddComponent<BoxCollider2D>();
  b.Done();
  auto& p = Physics2D::Of(s);
  // The box is 1 wide, so its near face is half a unit before its centre: 5 - 0.5 = 4.5.
  EXPECT_NEAR(p.Raycast({0, 0}, {1, 0}, 20, LayerMask::All()).distance, 4.5f, kTol);
  o->transform().SetPosition({8, 0, 0});
  // No physics step runs in between: the query itself has to pick up the new pose, giving 8 - 0.5
  // = 7.5.
  EXPECT_NEAR(p.Raycast({0, 0}, {1, 0}, 20, LayerMask::All()).distance, 7.5f, kTol);
  // A parent's move carries the child's shape.
  GameObject* parent = s.CreateObject("Parent");
  // The parent is still at the origin, so the box stays at (8, 0). Lifting the parent by 2 then
  // takes it to y = 2.
  o->transform().SetParent(&parent->transform());
  parent->transform().SetPosition({0, 2, 0});
  EXPECT_FALSE(p.Raycast({0, 0}, {1, 0}, 20, LayerMask::All()));
  EXPECT_TRUE(p.Raycast({0, 2}, {1, 0}, 20, LayerMask::All()));
  // A size change needs RefreshShape (the call moving scenery uses).
  box->size = {5, 1};
  // The old shape still answers. After the refresh the half width is 2.5, so the face moves to 8 -
  // 2.5 = 5.5.
  EXPECT_NEAR(p.Raycast({0, 2}, {1, 0}, 20, LayerMask::All()).distance, 7.5f, kTol);
  box->RefreshShape();
  EXPECT_NEAR(p.Raycast({0, 2}, {1, 0}, 20, LayerMask::All()).distance, 5.5f, kTol);
  // Disabled colliders vanish from queries and come back when enabled.
  box->SetEnabled(false);
  EXPECT_FALSE(p.Raycast({0, 2}, {1, 0}, 20, LayerMask::All()));
  box->SetEnabled(true);
  EXPECT_TRUE(p.Raycast({0, 2}, {1, 0}, 20, LayerMask::All()));
  // Deactivating the whole object has to hide the shape just as disabling the component does.
  o->SetActive(false);
  EXPECT_FALSE(p.Raycast({0, 2}, {1, 0}, 20, LayerMask::All()));
}

TEST(Physics2D, TriggersSeeTriggersOnlyWhenAsked) {
  Scene s;
  Build b(s);
  auto* zone = b.Obj("Zone", {3, 0, 0})->AddComponent<BoxCollider2D>();
  zone->isTrigger = true;
  b.Done();
  auto& p = Physics2D::Of(s);
  // An explicit last argument decides for this one query; a Raycast without it follows the scene's
  // queriesHitTriggers, which is switched off below.
  EXPECT_TRUE(p.Raycast({0, 0}, {1, 0}, 10, LayerMask::All(), true));
  EXPECT_FALSE(p.Raycast({0, 0}, {1, 0}, 10, LayerMask::All(), false));
  s.queriesHitTriggers = false;
  EXPECT_FALSE(p.Raycast({0, 0}, {1, 0}, 10, LayerMask::All()));
  // Unlike Raycast, OverlapPoint without the last argument still finds the trigger while the scene
  // setting is off.
  EXPECT_EQ(p.OverlapPoint({3, 0}, LayerMask::All()).size(), 1u);
  EXPECT_TRUE(p.OverlapPoint({3, 0}, LayerMask::All(), false).empty());
  // The zone covers x from 2.5 to 3.5 and y from -0.5 to 0.5, so 3.4 is inside and 3.6 is not.
  EXPECT_TRUE(zone->OverlapPoint({3.4f, 0.4f}));
  EXPECT_FALSE(zone->OverlapPoint({3.6f, 0}));
}

TEST(Physics2D, TriggerEnterAndExitReachBothObjects) {
  Scene s;
  s.time().fixedDeltaTime = 0.02f;
  Build b(s);
  GameObject* zoneObj = b.Obj("Zone", {0, 0, 0});
  auto* zone = zoneObj->AddComponent<BoxCollider2D>();
  zone->size = {2, 2};
  zone->isTrigger = true;
  auto* zoneLog = zoneObj->AddComponent<TriggerLog>();
  GameObject* mover = b.Obj("Mover", {-5, 0, 0});
  auto* rb = mover->AddComponent<Rigidbody2D>();
  // Kinematic, so gravity leaves it alone and the test's own positions hold. The body is still
  // needed, since two colliders without one report nothing.
  rb->bodyType = RigidbodyType2D::Kinematic;
  mover->AddComponent<CircleCollider2D>()->radius = 0.25f;
  auto* moverLog = mover->AddComponent<TriggerLog>();
  b.Done();
  // Moved by code, one step at a time, through the zone and out.
  for (int i = 0; i <= 20; ++i) {
    mover->transform().SetPosition({-5 + 0.5f * static_cast<float>(i), 0, 0});
    // One step per position, because the overlap changes are reported by the step. The mover goes
    // from -5 to 5 in moves of 0.5 and touches the zone on several of them.
    s.RunFixedStep();
  }
  // One enter and one exit for the whole passage, not one for each step spent inside.
  EXPECT_EQ(zoneLog->events, (std::vector<std::string>{"enter Mover", "exit Mover"}));
  EXPECT_EQ(moverLog->events, (std::vector<std::string>{"enter Zone", "exit Zone"}));
  // Two static colliders never report (no rigidbody on either side).
  Build b2(s);
  b2.Obj("StaticProbe", {0, 0.5f, 0})->AddComponent<CircleCollider2D>();
  b2.Done();
  s.RunFixedStep();
  // The probe lies inside the zone, yet the count stays at the earlier enter and exit.
  EXPECT_EQ(zoneLog->events.size(), 2u);
  // Disabling a collider inside the zone ends the overlap with an exit.
  mover->transform().SetPosition({0, 0, 0});
  s.RunFixedStep();
  ASSERT_EQ(zoneLog->events.size(), 3u);
  EXPECT_EQ(zoneLog->events.back(), "enter Mover");
  mover->GetComponent<CircleCollider2D>()->SetEnabled(false);
  // The exit is delivered by the step after the disabling and still names the mover, although its
  // collider is already off.
  s.RunFixedStep();
  EXPECT_EQ(zoneLog->events.back(), "exit Mover");
  EXPECT_EQ(zoneLog->events.size(), 4u);
  (void)rb;
}

TEST(Physics2D, DynamicBodiesFallAndReportVelocityAndCentreOfMass) {
  Scene s;
  s.time().fixedDeltaTime = 0.02f;
  Build b(s);
  auto* ground = b.Obj("Ground", {0, -1, 0})->AddComponent<BoxCollider2D>();
  ground->size = {20, 1};
  GameObject* ball = b.Obj("Ball", {0, 5, 0});
  auto* rb = ball->AddComponent<Rigidbody2D>();
  auto* c = ball->AddComponent<CircleCollider2D>();
  c->radius = 0.5f;
  c->offset = {0.5f, 0};
  b.Done();
  // The only collider is offset by 0.5, so the centre of mass is not at the object's origin. The
  // local value is (0.5, 0), and the world value adds the ball's position.
  EXPECT_NEAR(rb->centerOfMass().x, 0.5f, kTol);
  EXPECT_NEAR(rb->worldCenterOfMass().x, 0.5f, kTol);
  EXPECT_NEAR(rb->worldCenterOfMass().y, 5, kTol);
  // 10 steps of 0.02 s make 0.2 s, for a speed near -1.96. The loose bounds leave room for how the
  // solver integrates.
  for (int i = 0; i < 10; ++i) s.RunFixedStep();
  EXPECT_LT(rb->velocity().y, -1.5f);  // about -9.81 * 0.2
  EXPECT_GT(rb->velocity().y, -2.5f);
  EXPECT_LT(ball->transform().position().y, 5);
  // Another 6 s, far more than the roughly one second the fall takes, so the ball has time to
  // settle.
  for (int i = 0; i < 300; ++i) s.RunFixedStep();
  // Resting on the ground's top (y = -0.5) with its radius.
  EXPECT_NEAR(ball->transform().position().y, 0, 0.05f);
  EXPECT_NEAR(rb->velocity().y, 0, 0.05f);
  rb->SetVelocity({3, 0});
  // The new velocity reads back at once, without a step in between.
  EXPECT_NEAR(rb->velocity().x, 3, kTol);
}

TEST(Physics2D, SceneFilesDeclareTheColliders) {
  Scene s;
  const char* text = R"({
    "settings": {"layers": {"8": "PlayerWall"}},
    "objects": [
      {"id": "w", "name": "Wall", "layer": "PlayerWall", "transform": {"position": [4, 0, 0]},
       "components": [{"type": "BoxCollider2D", "size": [2, 4], "offset": [0, 1]}]},
      {"id": "p", "name": "Poly", "transform": {"position": [0, 8, 0]},
       "components": [{"type": "PolygonCollider2D", "points": [[-1, -1], [1, -1], [0, 1]],
                       "paths": [[[3, -1], [4, -1], [4, 0]]]},
                      {"type": "Rigidbody2D", "bodyType": "Static"}]}
    ]})";
  SceneLoadResult r = LoadSceneText(text, "test.json", s);
  // An ASSERT, since the rest of the test needs the loaded objects; the report is printed to show
  // what failed to load.
  ASSERT_TRUE(r.ok()) << r.Report();
  RaycastHit2D h = Physics2D::Of(s).Raycast({0, 0}, {1, 0}, 10, LayerMask(s.LayerMask({"PlayerWall"})));
  ASSERT_TRUE(h);
  // The wall is centred at x = 4 and is 2 wide, so its face is at 3. Its offset of 1 makes it span
  // y from -1 to 3, which still covers the ray at y = 0.
  EXPECT_NEAR(h.point.x, 3, kTol);
  EXPECT_TRUE(Physics2D::Of(s).Raycast({0, 5}, {0, 1}, 10, LayerMask::All()));
  auto* poly = s.Find("Poly")->GetComponent<PolygonCollider2D>();
  // The outline in points counts as one path and the entry in paths adds the second.
  EXPECT_EQ(poly->pathCount(), 2);
  // Relative to the object this is (3.9, -0.5), inside the triangle from paths and well outside
  // the first outline, which ends at x = 1.
  EXPECT_TRUE(poly->OverlapPoint({3.9f, 7.5f}));

  Scene bad;
  SceneLoadResult e = LoadSceneText(
      R"({"objects": [{"id": "a", "name": "A", "components": [{"type": "CircleCollider2D", "radius": "big"}]}]})",
      "bad.json", bad);
  // The load has to fail, and its report must name the file, the component with its field, and the
  // object, so that the bad entry can be found.
  ASSERT_FALSE(e.ok());
  EXPECT_NE(e.Report().find("bad.json"), std::string::npos);
  EXPECT_NE(e.Report().find("CircleCollider2D.radius"), std::string::npos);
  EXPECT_NE(e.Report().find("\"A\""), std::string::npos);
}

TEST(Physics2D, DegenerateShapesAreSkippedNotFatal) {
  Scene s;
  Build b(s);
  auto* flat = b.Obj("Flat")->AddComponent<PolygonCollider2D>();
  flat->points = {{0, 0}, {1, 0}, {2, 0}};  // no area
  auto* tiny = b.Obj("Tiny")->AddComponent<BoxCollider2D>();
  tiny->size = {0, 0};
  auto* bow = b.Obj("Bowtie", {10, 0, 0})->AddComponent<PolygonCollider2D>();
  bow->points = {{-1, -1}, {1, 1}, {1, -1}, {-1, 1}};  // self-intersecting
  b.Done();
  // The ray ends at x = 4, well before the bowtie, which begins at x = 9, so only the two shapes
  // without area could have been hit.
  EXPECT_FALSE(Physics2D::Of(s).Raycast({-5, 0.0f}, {1, 0}, 9, LayerMask::All()));
  Vec2 mn, mx;
  flat->GetBounds(mn, mx);
  EXPECT_EQ(mn, Vec2{});
  // Whatever the bowtie becomes, queries on it still answer.
  (void)Physics2D::Of(s).Raycast({5, 0.5f}, {1, 0}, 10, LayerMask::All());
  // A broken pose is kept out of the world; the shape stays where it was.
  bow->transform().SetPosition({std::nanf(""), 0, 0});
  s.RunFixedStep();
  // The ray covers x from 8 to 13, where the bowtie stood before the NaN position, and still hits
  // it.
  EXPECT_TRUE(Physics2D::Of(s).Raycast({8, -0.5f}, {1, 0}, 5, LayerMask::All()));
  // A NaN origin counts as a miss, even though the world holds a shape.
  EXPECT_FALSE(Physics2D::Of(s).Raycast({std::nanf(""), 0}, {1, 0}, 5, LayerMask::All()));
  (void)tiny;
}
