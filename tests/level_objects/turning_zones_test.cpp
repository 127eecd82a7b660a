// World turning, plane launch and teleport with the shipped character; activation zones
// and the door on the real Bullet and Box2D worlds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game_flow/in_scene_level_manager.h"
#include "level_objects/movers/movers.h"
#include "level_objects/turning/world_turner.h"
#include "level_objects/zones/zones.h"
#include "platform/base/log.h"
#include "platform/physics/physics2d.h"
#include "platform/physics/physics3d.h"
#include "platform/render/render_components.h"
#include "support/character_rig.h"
#include "support/path_mover.h"

namespace bw {
namespace {

// Compares axis by axis, so eps bounds the error on one axis and not the distance between the
// points. The label in `what` tells failing calls apart.
void ExpectNear(Vec3 a, Vec3 b, const char* what, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps) << what;
  EXPECT_NEAR(a.y, b.y, eps) << what;
  EXPECT_NEAR(a.z, b.z, eps) << what;
}

// With the arms at 0 and 270 degrees the two expected turns are the differences of those angles
// taken the short way: 270 - 0 wraps to -90, and 0 - 270 = -270 wraps to 90. The last two cases
// fix the answer where neither arm is nearer.
TEST(WorldTurnPoint, TurnDirectionComesFromTheArmTheCharacterArrivesAlong) {
  Scene scene;
  GameObject* o = scene.CreateObject("Point");
  o->transform().SetPosition({5, 0, 0});
  auto* p = o->AddComponent<WorldTurnPoint>();
  p->m_LeftAngle = 0;
  p->m_RightAngle = 270;
  ExpectNear(p->GetLeftDirection(), {1, 0, 0}, "left arm");
  ExpectNear(p->GetRightDirection(), {0, 0, 1}, "right arm: +Z turns toward +X");
  struct Case {
    const char* name;
    Vec3 character;
    float turn;
  } cases[] = {
      {"along the left arm", {2, 1, 0}, -90},
      {"along the right arm", {5, 1, 4}, 90},
      {"exactly between the arms", {8, 1, 3}, 90},  // a tie: left - right, the short way
      {"right above the point", {5, 3, 0}, 90},     // zero offset: both dot products 0
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(p->TurnAngleFor(c.character), c.turn) << c.name;
}

// The shared level of the turning tests: a character rig plus a level root that carries the
// turner, with the turn point and the geometry as its children. The pointers refer to objects made
// in rig.scene and are not freed here.
struct TurnWorld {
  test::CharacterRig rig;
  GameObject* world = nullptr;
  GameObject* sideWall = nullptr;
  WorldTurner* turner = nullptr;
  WorldTurnPoint* point = nullptr;

  // A floor along X and, past the corner at x = 5, a wall on the face that runs along +Z.
  TurnWorld() {
    // Waking is held back until the hierarchy, the box sizes and the turn angles are set, so no
    // component wakes half configured. An object added to this level has to be in the list given
    // to EndDeferredAwake.
    rig.scene.BeginDeferredAwake();
    world = rig.scene.CreateObject("Level");
    turner = world->AddComponent<WorldTurner>();
    // The top of the floor is at y = 0. It is wide enough to stay under the character after a
    // turn: about x = 5 by -90 degrees its centre goes to (5, -0.5, -5), which still covers x from
    // -10 to 20 on the plane z = 0.
    GameObject* floor = Child("Floor", {0, -0.5f, 0}, {30, 1, 30});
    // Relative to the turn point this centre is (0, 2, 6). A turn of -90 degrees about Y takes +Z
    // to -X, giving (-6, 2, 0), so the wall ends at (-1, 2, 0), clear of a character at x = 4.
    sideWall = Child("SideWall", {5, 2, 6}, {4, 4, 1});
    GameObject* po = rig.scene.CreateObject("TurnPoint", &world->transform());
    po->transform().SetPosition({5, 0, 0});
    point = po->AddComponent<WorldTurnPoint>();
    point->m_RotationDuration = 1;
    point->m_LeftAngle = 0;
    point->m_RightAngle = 270;
    rig.scene.EndDeferredAwake({world, floor, sideWall, po});
  }
  // Adds a box to the level at a world position. It does not end the deferred waking: the caller
  // opens the block first and lists the returned object when closing it, which also lets more
  // components be added in between.
  GameObject* Child(const char* name, Vec3 at, Vec3 size) {
    GameObject* o = rig.scene.CreateObject(name, &world->transform());
    o->transform().SetPosition(at);
    auto* box = o->AddComponent<BoxCollider>();
    box->size = size;
    return o;
  }
};

// Steps the turn frame by frame to check when it ends, then checks the final angle, the
// character's plane and the wall's place against numbers worked out by hand.
TEST(WorldTurner, AOneSecondTurnEndsOnItsFirstFrameAtOneSecondOnTheAngleAndPlane) {
  TurnWorld w;
  w.rig.Spawn({4, 1.01f, 0});
  w.rig.Frame(5);
  w.point->TryTurning(w.rig.c.object);
  ASSERT_TRUE(w.turner->m_IsRotating);
  EXPECT_TRUE(w.rig.c.controller->IsMovementLocked());
  const float start = w.turner->m_StartTime;
  // Asked while the wall still stands at (5, 2, 6), so this is a real prediction; it is compared
  // with the wall's actual place once the turn is over.
  const Vec3 foretold = w.turner->PlaceAtTurnEnd(w.sideWall->transform().position());
  int frames = 0;
  // The limit of 200 frames keeps a turn that does not end from hanging the test; the time checks
  // after the loop would then fail.
  while (w.turner->m_IsRotating && frames < 200) {
    w.rig.Frame();
    ++frames;
    if (w.turner->m_IsRotating) {
      EXPECT_LT(w.rig.scene.time().time - start, 1.0f);
    }
  }
  EXPECT_GE(w.rig.scene.time().time - start, 1.0f);
  // Taking one 0.02 s frame off the elapsed time gives the frame before. That one must lie under 1
  // s, or the turn ran a frame too long.
  EXPECT_LT(w.rig.scene.time().time - start - 0.02f, 1.0f) << "ended on the first frame at or after 1 s";
  const Quat want = Quat::AngleAxis(-90, Vec3::Up());
  const Quat got = w.turner->m_AxisTransform->rotation();
  // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1 and its
  // absolute value is compared.
  EXPECT_NEAR(std::fabs(Quat::Dot(got, want)), 1, 1e-6f);
  // The same -90 degrees, read back as an Euler angle in the range from 0 to 360.
  EXPECT_NEAR(w.turner->m_AxisTransform->eulerAngles().y, 270, 1e-3f);
  EXPECT_FLOAT_EQ(w.rig.Position().z, w.point->transform().position().z);
  EXPECT_FALSE(w.rig.c.controller->IsMovementLocked());
  // The face along +Z came round into the character's plane.
  ExpectNear(w.sideWall->transform().position(), {-1, 2, 0}, "the side wall");
  ExpectNear(foretold, {-1, 2, 0}, "where the turner said the side wall would end");
  ExpectNear(w.turner->PlaceAtTurnEnd({3, 4, 5}), {3, 4, 5}, "no turn under way: in place");
  w.rig.Frame(30);
  EXPECT_FALSE(w.rig.Overlapping());
  EXPECT_TRUE(w.rig.Grounded());
}

// The first part starts a turn in the air, where no floor holds the character to its place; the
// second breaks off a later turn and expects the level as it was built.
TEST(WorldTurner, ATurnStartedMidJumpEndsOnTheNewPlaneAndARestartPutsTheWorldBack) {
  TurnWorld w;
  w.rig.Spawn({4, 1.01f, 0});
  w.rig.Frame(10);
  w.rig.Press("Jump");
  w.rig.Frame(4);
  ASSERT_FALSE(w.rig.Grounded());
  w.point->TryTurning(w.rig.c.object);
  // 70 frames of 0.02 s are 1.4 s, enough to outlast the turn of 1 s. The next 60 leave time to
  // fall to the floor.
  w.rig.Frame(70);
  EXPECT_FALSE(w.turner->m_IsRotating);
  EXPECT_NEAR(w.rig.Position().z, 0, 1e-4f);
  EXPECT_FALSE(w.rig.Overlapping());
  w.rig.Frame(60);
  EXPECT_TRUE(w.rig.Grounded());
  EXPECT_FALSE(w.rig.Overlapping());

  // A second turn, cut short by switching the level off (what a restart does).
  w.point->TryTurning(w.rig.c.object);
  // 0.4 s into a turn of 1 s, so the level is switched off at an angle between two faces.
  w.rig.Frame(20);
  ASSERT_TRUE(w.turner->m_IsRotating);
  w.world->SetActive(false);
  w.world->SetActive(true);
  EXPECT_FALSE(w.turner->m_IsRotating);
  EXPECT_FALSE(w.rig.c.controller->IsMovementLocked());
  // This is the place from before the first turn too, so the restart has to undo the finished turn
  // as well as the broken one.
  ExpectNear(w.sideWall->transform().position(), {5, 2, 6}, "the world is back at its start");
  // The level was created as a root, and a turn cut short must not leave it hanging under another
  // transform.
  EXPECT_EQ(w.world->transform().parent(), nullptr);
}

// A flat shape has no depth, so one on another face would collide in the wrong place. The turn
// swaps the two: the side shape goes from (5, 2, 4) to (1, 2, 0) and its yaw of 90 becomes 0,
// while the front one goes from (2, 2, 0) to (5, 2, -3).
TEST(WorldTurner, FlatShapesOffTheCharactersPlaneAreSwitchedOffUntilTheirFaceTurnsIn) {
  TurnWorld w;
  // The fixture has already woken its own objects, so these two need a deferred block of their own
  // to get their position and rotation before waking.
  w.rig.scene.BeginDeferredAwake();
  GameObject* front = w.rig.scene.CreateObject("FrontShadow", &w.world->transform());
  front->transform().SetPosition({2, 2, 0});
  auto* frontBox = front->AddComponent<BoxCollider2D>();
  GameObject* side = w.rig.scene.CreateObject("SideShadow", &w.world->transform());
  side->transform().SetPosition({5, 2, 4});
  side->transform().SetRotation(Quat::AngleAxis(90, Vec3::Up()));  // on the face along +Z
  auto* sideBox = side->AddComponent<BoxCollider2D>();
  w.rig.scene.EndDeferredAwake({front, side});
  w.rig.Spawn({4, 1.01f, 0});
  w.rig.Frame(2);
  EXPECT_TRUE(frontBox->enabled());
  EXPECT_FALSE(sideBox->enabled()) << "its shape would lie on the turning line";
  w.point->TryTurning(w.rig.c.object);
  w.rig.Frame(60);
  ASSERT_FALSE(w.turner->m_IsRotating);
  EXPECT_FALSE(frontBox->enabled());
  EXPECT_TRUE(sideBox->enabled());
}

// Three movers run while the level under them turns. The lift must keep carrying the character,
// and the swing and the plank must go on along the turned face and not along their old world axes.
TEST(WorldTurner, MoversInsideTheWorldTurnWithItAndTheLiftItRidesCarriesTheCharacterThroughTheTurn) {
  TurnWorld w;
  w.rig.scene.BeginDeferredAwake();
  // Builds a kinematic box, moved by its component and not by forces. The size is in the box's own
  // axes: with a yaw of 90 its X length lies along the world's Z until the turn brings it into
  // view.
  auto platform = [&](const char* name, Vec3 at, Vec3 size, float yaw) {
    GameObject* o = w.Child(name, at, size);
    o->transform().SetRotation(Quat::AngleAxis(yaw, Vec3::Up()));
    o->AddComponent<Rigidbody3D>()->isKinematic = true;
    return o;
  };
  // A lift on the corner, a platform swinging along the face that turns in and a plank
  // tilting on that face (built turned to it).
  GameObject* lift = platform("Lift", {5, 0.3f, 0}, {2, 0.4f, 2}, 0);
  test::AddPathMover(lift, {{0, 0, 0}, {0, 3, 0}}, 1.5f);
  // Three units along +Z from the corner, so the turn takes its centre to (2, 3, 0), and its path
  // of 1 to either side along Z becomes one along X.
  GameObject* swing = platform("Swing", {5, 3, 3}, {2, 0.4f, 1}, 90);
  auto* mover = swing->AddComponent<RunnerDemoMover>();
  mover->m_MaxDistance = 1;
  mover->m_Direction = {0, 0, 1};
  mover->m_MovementSpeed = 0.5f;
  mover->m_MoveCurve.keys = {{0, 0, 0, 0}, {1, 1, 0, 0}};
  mover->m_MoveCurve.postWrap = WrapMode::PingPong;
  // Two units along +Z from the corner, which the turn takes to (3, 5, 0).
  GameObject* plank = platform("Plank", {5, 5, 2}, {3, 0.4f, 1}, 90);
  auto* balancer = plank->AddComponent<RunnerDemoBalancer>();
  balancer->m_MaxAngle = 10;
  balancer->m_MovementSpeed = 0.5f;
  balancer->m_RotationCurve = mover->m_MoveCurve;
  w.rig.scene.EndDeferredAwake({lift, swing, plank});

  w.rig.Spawn({4.6f, 0.5f + 1.01f, 0});
  w.rig.Frame(3);
  ASSERT_TRUE(w.rig.Grounded());
  const float liftStart = lift->transform().position().y;
  w.point->TryTurning(w.rig.c.object);
  ASSERT_TRUE(w.turner->m_IsRotating);
  for (int i = 0; i < 80 && w.turner->m_IsRotating; ++i) {
    w.rig.Frame();
    // Checked during the turn as well as after it, because the lift rises while the character's
    // movement is locked; a character left at its old height would end up inside the lift.
    ASSERT_FALSE(w.rig.Overlapping()) << "the rising lift met the character at frame " << i;
  }
  ASSERT_FALSE(w.turner->m_IsRotating);
  EXPECT_GT(lift->transform().position().y, liftStart + 1) << "the lift rose during the turn";
  EXPECT_NEAR(w.rig.Position().z, 0, 1e-4f);
  w.rig.Frame(2);
  EXPECT_TRUE(w.rig.Grounded()) << "on the lift, carried up with it";
  // The lift is 0.4 thick, so its centre plus 0.2 is its top; the character's position has to be
  // above that.
  EXPECT_GT(w.rig.Position().y, lift->transform().position().y + 0.2f);

  // The face that turned in now lies in the view's plane, and so do the swing's path and
  // the plank's tilt: each keeps its place in the turned world.
  float swingMin = 1e9f, swingMax = -1e9f, tilt = 0;
  for (int i = 0; i < 240; ++i) {
    w.rig.Frame();
    const Vec3 s = swing->transform().position();
    ASSERT_NEAR(s.z, 0, 1e-3f) << "the swing left its face at frame " << i;
    ASSERT_NEAR(s.y, 3, 1e-3f);
    swingMin = std::min(swingMin, s.x);
    swingMax = std::max(swingMax, s.x);
    ExpectNear(plank->transform().position(), {3, 5, 0}, "the plank on its turned-in face");
    // A tilt about the depth axis leaves the plank's forward vector on that axis; the sign does
    // not matter.
    EXPECT_NEAR(std::fabs((plank->transform().rotation() * Vec3::Forward()).z), 1, 1e-3f)
        << "the plank tilts about the view's depth";
    // The Y part of the right vector is the sine of the tilt. The largest angle of 10 degrees
    // gives about 0.17, so the limit of 0.1 asks for roughly 6 degrees.
    tilt = std::max(tilt, std::fabs(plank->transform().right().y));
    ASSERT_FALSE(w.rig.Overlapping()) << "riding the lift, frame " << i;
  }
  // The swing's centre is now at x = 2 with a reach of 1, so its ends lie near 1 and 3; the margin
  // of 0.2 allows for sampling once a frame.
  EXPECT_LT(swingMin, 2 - 0.8f);
  EXPECT_GT(swingMax, 2 + 0.8f);
  EXPECT_GT(tilt, 0.1f) << "the plank tilts";
}

// The expected top of the arc is the midpoint of start and goal raised by the launch height: from
// (0, 1.01, 0) to (8, 1.01, 0) with height 3 it would be (4, 4.01, 0).
TEST(PlaneLaunchTrigger, HalfWayTheCharacterIsTheLaunchHeightAboveTheMidpoint) {
  test::CharacterRig rig;
  rig.Ground(0);
  GameObject* goal = rig.scene.CreateObject("Goal");
  goal->transform().SetPosition({8, 1.01f, 0});
  GameObject* t = rig.Trigger({0, 1, 0}, {1, 2, 4}, "Launch");
  auto* launch = t->AddComponent<PlaneLaunchTrigger>();
  launch->m_Goal.Reset(&goal->transform());
  launch->m_Duration = 1;
  launch->m_LaunchHeight = 3;
  test::CharacterSpec spec;
  spec.position = {-3, 1.01f, 0};
  spec.solidBody = true;  // the capsule that triggers see
  rig.Spawn(spec);
  rig.Frame(5);
  rig.Move(1, 0);
  for (int i = 0; i < 200 && !launch->m_IsLaunching; ++i) rig.Frame();
  ASSERT_TRUE(launch->m_IsLaunching) << "walking in starts the launch";
  // The stick is let go so that the character does not walk on after landing, which would spoil
  // the check of x near the goal.
  rig.Move(0, 0);
  // Read from the trigger, because the flight starts where the character touched it and not at the
  // spawn point.
  const Vec3 start = launch->m_CharacterStartPosition;
  // The loop after this runs to half the duration. Its slack of 1e-4 absorbs rounding in the
  // clock: without it a time of 0.49999 would cost one more frame and give 0.52.
  const float t0 = launch->m_StartTime;
  while (rig.scene.time().time - t0 < 0.5f - 1e-4f) rig.Frame();
  const float tt = (rig.scene.time().time - t0) / launch->m_Duration;
  ExpectNear(launch->PositionAt(0.5f), (start + goal->transform().position()) * 0.5f + Vec3{0, 3, 0}, "arc top");
  EXPECT_NEAR(tt, 0.5f, 1e-3f);
  // Compared at the time really reached and not at exactly 0.5, so a small clock error does not
  // count against the position.
  ExpectNear(rig.Position(), launch->PositionAt(tt), "the character rides the arc", 1e-3f);
  EXPECT_TRUE(rig.c.controller->IsMovementLocked());
  // 0.8 s more, past the half second of flight that is left.
  rig.Frame(40);
  EXPECT_FALSE(launch->m_IsLaunching);
  EXPECT_FALSE(rig.c.controller->IsMovementLocked());
  EXPECT_NEAR(rig.Position().x, 8, 0.3f);
}

// The same launch as above with a box in its way. A flight that is blocked must end early, unlock
// the character and let it fall, without entering the box on the frame of contact.
TEST(PlaneLaunchTrigger, AnArcThatMeetsGeometryStopsAgainstItAndTheCharacterFallsFromThere) {
  struct Case {
    const char* name;
    Vec3 center, size;  // what stands in the way of an arc from x 0 to x 8, 3 high
    // 3.5 is the near face of the wall, which spans x from 3.5 to 4.5. For the other two boxes 8
    // is the goal, which a flight cut short must not reach.
    float xBelow;       // the character ends on the near side of this x
  } cases[] = {
      {"a wall taller than the arc", {4, 5, 0}, {1, 10, 4}, 3.5f},
      {"a ceiling low over the pad", {2, 3.2f, 0}, {6, 0.4f, 4}, 8},
      {"a ledge across the way down", {7, 1.5f, 0}, {2, 0.4f, 4}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::CharacterRig rig;
    rig.Ground(0);
    GameObject* block = rig.Box(c.center, c.size);
    GameObject* goal = rig.scene.CreateObject("Goal");
    goal->transform().SetPosition({8, 1.01f, 0});
    auto* launch = rig.Trigger({0, 1, 0}, {1, 2, 4}, "Launch")->AddComponent<PlaneLaunchTrigger>();
    launch->m_Goal.Reset(&goal->transform());
    launch->m_Duration = 1;
    launch->m_LaunchHeight = 3;
    test::CharacterSpec spec;
    spec.position = {-3, 1.01f, 0};
    spec.solidBody = true;
    rig.Spawn(spec);
    rig.Frame(5);
    rig.Move(1, 0);
    for (int i = 0; i < 200 && !launch->m_IsLaunching; ++i) rig.Frame();
    ASSERT_TRUE(launch->m_IsLaunching);
    rig.Move(0, 0);
    bool stoppedEarly = false;
    for (int i = 0; i < 80 && launch->m_IsLaunching; ++i) {
      rig.Frame();
      EXPECT_FALSE(rig.Overlapping()) << "frame " << i << " at " << rig.Position().x << ", " << rig.Position().y;
      // Measured on the frame the flight ends: less than the full duration means it was stopped. A
      // flight that runs its whole time, or does not end within 80 frames, leaves the flag false.
      if (!launch->m_IsLaunching) stoppedEarly = rig.scene.time().time - launch->m_StartTime < launch->m_Duration;
    }
    EXPECT_TRUE(stoppedEarly) << "the flight ends where it meets " << block->name();
    EXPECT_FALSE(rig.c.controller->IsMovementLocked());
    rig.Frame(120);
    EXPECT_FALSE(rig.Overlapping());
    EXPECT_TRUE(rig.Grounded());
    EXPECT_LT(rig.Position().x, c.xBelow);
    EXPECT_GT(rig.Position().y, 0.5f) << "on the floor or the ledge, not through it";
  }
}

// The trigger spans x from -1 to 1 and the goal is at 20, so the character's x alone tells whether
// it was teleported.
TEST(PlaneTeleportTrigger, OnlyAPressInsideTeleportsNotAButtonHeldWhileWalkingIn) {
  test::CharacterRig rig;
  rig.Ground(0);
  GameObject* goal = rig.scene.CreateObject("Goal");
  goal->transform().SetPosition({20, 1.01f, 0});
  GameObject* t = rig.Trigger({0, 1, 0}, {2, 2, 4}, "Teleport");
  auto* tp = t->AddComponent<PlaneTeleportTrigger>();
  tp->m_Goal.Reset(&goal->transform());
  test::CharacterSpec spec;
  spec.position = {-3, 1.01f, 0};
  spec.solidBody = true;
  rig.Spawn(spec);
  rig.Step(5);
  // Held before the character reaches the trigger, so the press itself happens outside.
  rig.Hold("TeleportEnter");
  rig.Move(1, 0);
  rig.StepUntil([&] { return rig.Position().x > 0; }, 200);
  // Stops the walk inside the trigger; the 20 steps after it give the held button time to act
  // while the character stands there.
  rig.Move(0, 0);
  rig.Step(20);
  EXPECT_LT(rig.Position().x, 3) << "held down while walking in: nothing";
  // The button has to come up first, otherwise the next press would not be a new one.
  rig.Release("TeleportEnter");
  rig.Step(2);
  rig.Press("TeleportEnter");
  rig.Step(2);
  EXPECT_NEAR(rig.Position().x, 20, 1e-3f);
  EXPECT_NEAR(rig.Velocity().x, 0, 1e-3f);
}

// --- zones ---

struct ZoneWorld {
  Scene scene;
  // A kinematic 0.5 cube that zones can notice. Its tag and place are set before it wakes, so it
  // does not touch a zone at the origin on the way.
  GameObject* Body(const char* name, const char* tag, Vec3 at) {
    scene.BeginDeferredAwake();
    GameObject* o = scene.CreateObject(name);
    o->SetTag(tag);
    o->transform().SetPosition(at);
    o->AddComponent<Rigidbody3D>()->isKinematic = true;
    o->AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
    scene.EndDeferredAwake({o});
    return o;
  }
  template <class Z>
  Z* Zone(GameObject* helper) {
    scene.BeginDeferredAwake();
    GameObject* o = scene.CreateObject("Zone");
    o->AddComponent<BoxCollider>()->size = {2, 2, 2};  // made a trigger by the level start
    Z* z = o->AddComponent<Z>();
    z->sceneObjects.emplace_back(helper);
    scene.EndDeferredAwake({o});
    z->OnLevelStart();
    return z;
  }
  // Sets the transform and the body's target to the same point so the two agree. Entering or
  // leaving a zone shows after the next fixed steps, so callers run Steps before they check.
  void Move(GameObject* o, Vec3 at) {
    o->transform().SetPosition(at);
    o->GetComponent<Rigidbody3D>()->MovePosition(at);
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) scene.RunFixedStep();
  }
};

// The zone counts the tagged colliders inside it, and the helper goes off when the count is back
// at 0 and not at the first exit. At x = 0.3 and -0.3 both cubes lie wholly inside.
TEST(ActiveZone, StaysOnWhileEitherOfTwoTaggedCollidersIsInside) {
  ZoneWorld w;
  GameObject* helper = w.scene.CreateObject("Helper");
  auto* z = w.Zone<ActiveZone>(helper);
  EXPECT_FALSE(helper->activeSelf()) << "a level start switches it off";
  GameObject* a = w.Body("A", "Core", {10, 0, 0});
  GameObject* b = w.Body("B", "Core", {-10, 0, 0});
  GameObject* other = w.Body("Crate", "Untagged", {0, 10, 0});
  w.Steps(2);
  w.Move(other, {0, 0, 0});
  w.Steps(3);
  EXPECT_FALSE(helper->activeSelf()) << "an untagged collider does nothing";
  w.Move(a, {0.3f, 0, 0});
  w.Steps(3);
  EXPECT_TRUE(helper->activeSelf());
  w.Move(b, {-0.3f, 0, 0});
  w.Steps(3);
  // The crate is still in the zone, but being untagged it is not in the count.
  EXPECT_EQ(z->insiderCounter, 2);
  w.Move(a, {10, 0, 0});
  w.Steps(3);
  EXPECT_TRUE(helper->activeSelf()) << "one of two left";
  w.Move(b, {-10, 0, 0});
  w.Steps(3);
  EXPECT_FALSE(helper->activeSelf());
  EXPECT_EQ(z->insiderCounter, 0);
}

// A level start clears the count while a collider may still be inside. The collider must then be
// counted once more, and an exit with no counted entry must not lead to -1, because the next entry
// would only bring that back to 0 and the helper would stay off.
TEST(ActiveZone, ALevelStartWithAColliderInsideNeverTakesTheCountBelowZero) {
  ZoneWorld w;
  GameObject* helper = w.scene.CreateObject("Helper");
  auto* z = w.Zone<ActiveZone>(helper);
  GameObject* a = w.Body("A", "Core", {10, 0, 0});
  w.Steps(2);
  w.Move(a, {0, 0, 0});
  w.Steps(3);
  ASSERT_TRUE(helper->activeSelf());
  z->OnLevelStart();  // with the collider still inside
  EXPECT_FALSE(helper->activeSelf());
  w.Steps(2);
  EXPECT_TRUE(helper->activeSelf()) << "what is really inside is counted again";
  EXPECT_EQ(z->insiderCounter, 1);
  z->OnLevelStart();
  w.Move(a, {10, 0, 0});  // leaves in the same step as the start
  w.Steps(3);
  EXPECT_EQ(z->insiderCounter, 0);
  w.Move(a, {0, 0, 0});
  w.Steps(3);
  EXPECT_TRUE(helper->activeSelf()) << "its next entry switches the zone on";
}

// With a start of 2 and a length of 3 the window is the respawn counts 2, 3 and 4; a length of 0
// leaves it open at the end.
TEST(ActiveZonePlus, CountsEntriesOnlyInsideItsRetryWindow) {
  ZoneWorld w;
  GameObject* mgrObj = w.scene.CreateObject("Levels");
  auto* manager = mgrObj->AddComponent<InSceneLevelManager>();
  GameObject* helper = w.scene.CreateObject("Helper");
  auto* z = w.Zone<ActiveZonePlus>(helper);
  // Set after the level start inside Zone, which works because the window is worked out from these
  // fields when it is asked for.
  z->startRetryCount = 2;
  z->RetryCountLast = 3;
  GameObject* a = w.Body("A", "Core", {10, 0, 0});
  w.Steps(2);
  // The zone is not given a manager, so the one made here has to be the one Get returns for the
  // counts below to matter.
  ASSERT_EQ(InSceneLevelManager::Get(), manager);
  struct Case {
    int count;
    bool counts;
  } cases[] = {{1, false}, {2, true}, {3, true}, {4, true}, {5, false}};
  for (const Case& c : cases) {
    manager->RespawnCounter = c.count;
    EXPECT_EQ(z->isInCount(), c.counts) << c.count;
    w.Move(a, {0, 0, 0});
    w.Steps(3);
    EXPECT_EQ(helper->activeSelf(), c.counts) << "respawn count " << c.count;
    // Leaving in each round makes the next case a fresh entry. After a round that did not count,
    // this exit must not lower the count either, or the next entry would fail to switch the helper
    // on.
    w.Move(a, {10, 0, 0});
    w.Steps(3);
    EXPECT_FALSE(helper->activeSelf());
  }
  z->RetryCountLast = 0;
  manager->RespawnCounter = 40;
  EXPECT_TRUE(z->isInCount()) << "0: without end";
}

// A player far to the left and a door in two objects: the range that notices the player and holds
// the AutoDoor, and the sprite that it scales and tints.
struct DoorWorld {
  Scene scene;
  GameObject* player = nullptr;
  Interactor* interactor = nullptr;
  GameObject* doorObj = nullptr;
  AutoDoor* door = nullptr;
  GameObject* prompt = nullptr;
  DoorWorld() {
    // Set before anything wakes, because the prompt is expected to be hidden only while the game
    // runs.
    scene.SetPlaying(true);
    scene.BeginDeferredAwake();
    player = scene.CreateObject("Player");
    player->transform().SetPosition({-10, 0, 0});
    auto* rb = player->AddComponent<Rigidbody2D>();
    rb->bodyType = RigidbodyType2D::Kinematic;
    player->AddComponent<BoxCollider2D>()->size = {0.5f, 1};
    interactor = player->AddComponent<Interactor>();
    GameObject* d = scene.CreateObject("Door");
    d->transform().SetPosition({0, 1, 0});
    auto* sprite = d->AddComponent<SpriteRenderer>();
    // The red of 0.2 differs from the tint's 0.5, so the test can tell the tint from the restored
    // colour.
    sprite->color = Color{0.2f, 0.3f, 0.4f, 1};
    doorObj = d;
    GameObject* range = scene.CreateObject("DoorRange");
    // Spans -1.5 to 1.5, so the player is out of range at x = -10 and within it at 0 and 0.5.
    range->AddComponent<BoxCollider2D>()->size = {3, 3};
    prompt = scene.CreateObject("Prompt", &range->transform());
    door = range->AddComponent<AutoDoor>();
    door->door.Reset(d);
    door->interactedScale = {1, 0.1f, 1};
    door->interactableUI.Reset(prompt);
    scene.EndDeferredAwake({player, d, range, prompt});
  }
  // Moves the player by its transform and runs two fixed steps, so that entering or leaving the
  // range has been noticed before the caller checks the door.
  void Put(Vec3 at) {
    player->transform().SetPosition(at);
    scene.RunFixedStep();
    scene.RunFixedStep();
  }
};

// Takes one door through its whole cycle: in range, refused, opened, left, opened again and
// switched off while open. Each part starts from the state the part before it left, so their order
// matters.
TEST(AutoDoor, OpensOnInteractionClosesWhenLeftAndRefusesNo) {
  DoorWorld w;
  EXPECT_FALSE(w.prompt->activeSelf()) << "the prompt hides while the game runs";
  w.Put({0, 0, 0});
  ASSERT_TRUE(w.door->IsInteractable());
  EXPECT_TRUE(w.prompt->activeSelf());
  EXPECT_FLOAT_EQ(w.doorObj->GetComponent<SpriteRenderer>()->color.r, 0.5f) << "tinted while interactable";
  w.interactor->TryInteract(InteractType::NO);
  EXPECT_FALSE(w.door->IsOpen());
  EXPECT_TRUE(w.door->IsInteractable()) << "NO keeps it interactable";
  w.interactor->TryInteract(InteractType::YES);
  EXPECT_TRUE(w.door->IsOpen());
  EXPECT_NEAR(w.doorObj->transform().localScale().y, 0.1f, 1e-6f);
  EXPECT_FALSE(w.door->IsInteractable());
  EXPECT_FALSE(w.prompt->activeSelf());
  EXPECT_FLOAT_EQ(w.doorObj->GetComponent<SpriteRenderer>()->color.r, 0.2f);
  // Opening ends the subscription, so a second YES cannot reach the open door; coming back into
  // range sets it up again.
  EXPECT_EQ(w.interactor->SubscriberCount(), 0u) << "it stopped listening";
  w.interactor->TryInteract(InteractType::YES);  // nobody listens
  w.Put({-10, 0, 0});
  EXPECT_FALSE(w.door->IsOpen());
  EXPECT_NEAR(w.doorObj->transform().localScale().y, 1, 1e-6f);
  EXPECT_EQ(w.door->GetInteractor(), nullptr);
  w.Put({0.5f, 0, 0});
  EXPECT_TRUE(w.door->IsInteractable()) << "back in range: interactable again";
  w.interactor->TryInteract(InteractType::YES);
  EXPECT_TRUE(w.door->IsOpen());
  // A restart switches the level off and on: the door closes and forgets the player.
  w.door->gameObject().SetActive(false);
  // Checked while the object is still off: switching it off is enough to close the door and
  // restore its full scale.
  EXPECT_FALSE(w.door->IsOpen());
  EXPECT_NEAR(w.doorObj->transform().localScale().y, 1, 1e-6f);
}

// The scene is not deferring, so the component wakes inside AddComponent and the message has been
// logged by the time that call returns.
TEST(InteractableObject, WithoutAnyTwoDimensionalColliderReportsAndSwitchesOff) {
  Scene scene;
  std::vector<std::string> lines;
  // The sink writes into a local vector through a reference, so it is removed before the vector
  // goes out of scope.
  const auto sink = log::AddSink([&](const LogLine& l) { lines.push_back(l.text); });
  GameObject* o = scene.CreateObject("Sign");
  auto* i = o->AddComponent<InteractableObject>();
  log::RemoveSink(sink);
  EXPECT_FALSE(i->enabled());
  // std::find compares whole strings, so the logged line must match this text exactly.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Sign need interactTrigger!"), lines.end());
}

}  // namespace
}  // namespace bw
