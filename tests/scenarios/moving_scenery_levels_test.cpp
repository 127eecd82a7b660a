// The levels of moving scenery and corners, played headless on the shipped scene: a restart
// in the middle of a turn, a launch or with the door open puts everything back; the door
// opens on Interact; the helping zone of Sway and Swing helps only from the second restart.
#include <gtest/gtest.h>

#include <string>

#include "app/runner.h"
#include "camera/level_camera_bounds.h"
#include "character/character_controller_base.h"
#include "character/controlled_collider.h"
#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "level_objects/turning/world_turner.h"
#include "level_objects/zones/zones.h"
#include "platform/io/input.h"
#include "platform/physics/physics3d.h"
#include "platform/render/camera.h"
#include "platform/render/vcam.h"
#include "scenario_util.h"

namespace bw {
namespace {

int LevelIndex(const char* map) {
  const auto maps = scenario::LevelMaps();
  for (size_t i = 0; i < maps.size(); ++i)
    if (maps[i] == map) return static_cast<int>(i);
  return -1;
}

struct Level {
  Session s;
  InSceneLevelManager* manager = nullptr;
  CharacterControllerBase* character = nullptr;
  GameObject* level = nullptr;
  bool Open(const char* map) {
    index = LevelIndex(map);
    if (index < 0) {
      ADD_FAILURE() << map << " is not in the level order";
      return false;
    }
    RunOptions o = test::HeadlessRun();
    o.sceneText = scenario::SceneStartingAt(index);
    std::string err;
    if (!s.Open(o, err)) {
      ADD_FAILURE() << err;
      return false;
    }
    s.Frames(5);
    manager = InSceneLevelManager::Get();
    character = manager ? manager->character.get() : nullptr;
    level = manager && manager->GetCurrentLevel() ? &manager->GetCurrentLevel()->gameObject() : nullptr;
    if (level) origin = level->transform().position();
    return character && level;
  }
  Input& in() { return Input::Of(s.scene()); }
  // An object of this level by its id in the level's map ("door0.panel").
  GameObject* Part(const std::string& id) { return s.scene().FindByFileId("level" + std::to_string(index) + "." + id); }
  int index = -1;
  Vec3 Pos() { return character->transform().position(); }
  // A place in the level's map units (x from its left edge, y from its bottom).
  // The level's origin is taken when it opens: a turned world moves its root.
  Vec3 At(float x, float y) { return origin + Vec3{x, y, 0}; }
  Vec3 origin;
  bool FramesUntil(const std::function<bool()>& done, int most) {
    for (int i = 0; i < most; ++i) {
      if (done()) return true;
      s.Frame();
    }
    return done();
  }
  // The player's restart (R): the level manager's respawn, once its cool-down is over.
  void Restart() {
    s.Frames(130);
    const int before = manager->RespawnCounter;
    manager->TryRespawn();
    ASSERT_EQ(manager->RespawnCounter, before + 1) << "the restart was refused";
    s.Frames(2);
  }
  // No solid level geometry inside the character's capsule.
  bool Clear() {
    ControlledCollider* c = character->GetCollider();
    const Vec3 p = Pos();
    for (Collider3D* other : Physics3D::Of(s.scene()).OverlapCapsule(p + Vec3{0, -0.7f, 0}, p + Vec3{0, 0.7f, 0}, 0.2f,
                                                                      c->GetLayerMask(), QueryTriggerInteraction::Ignore))
      if (!other->attachedRigidbody()) return false;
    return true;
  }
};

// Back at the level's start: placed there by the restart, still settling onto the floor.
void ExpectAtStart(Vec3 p, Vec3 start, const char* what) {
  EXPECT_NEAR(p.x, start.x, 0.05f) << what;
  EXPECT_NEAR(p.y, start.y, 0.3f) << what;
  EXPECT_NEAR(p.z, start.z, 1e-3f) << what;
}

void ExpectPose(const Transform& t, Vec3 pos, Quat rot, const char* what) {
  EXPECT_NEAR(Vec3::Distance(t.position(), pos), 0, 1e-3f) << what;
  EXPECT_NEAR(std::fabs(Quat::Dot(t.rotation(), rot)), 1, 1e-5f) << what;
}

TEST(RoundTheBend, ARestartMidTurnOrMidFlightPutsTheWorldAndTheCharacterBack) {
  Level g;
  ASSERT_TRUE(g.Open("12_round_the_bend"));
  auto* turner = g.level->GetComponent<WorldTurner>();
  ASSERT_NE(turner, nullptr) << "the turn points' entry puts the turner on the level";
  const Vec3 home = g.level->transform().position();
  const Quat homeRot = g.level->transform().rotation();
  const Vec3 start = g.Pos();

  // Into the first corner: the world turns; half-way through, restart.
  g.in().SetAxis("Horizontal", 1);
  ASSERT_TRUE(g.FramesUntil([&] { return turner->m_IsRotating; }, 400)) << "the corner did not turn the world";
  g.s.Frames(25);
  ASSERT_TRUE(turner->m_IsRotating);
  ASSERT_TRUE(g.character->IsMovementLocked());
  g.in().SetAxis("Horizontal", 0);
  g.manager->TryRespawn();
  g.s.Frames(2);
  EXPECT_FALSE(turner->m_IsRotating);
  EXPECT_FALSE(g.character->IsMovementLocked()) << "the restart must not leave the character locked";
  ExpectPose(g.level->transform(), home, homeRot, "the level is back where it was built");
  ExpectAtStart(g.Pos(), start, "restarted mid-turn");

  // The corner turns again, all the way: the second face is the view's plane, and the
  // camera keeps the character in the view on every frame of the turn.
  g.in().SetAxis("Horizontal", 1);
  ASSERT_TRUE(g.FramesUntil([&] { return turner->m_IsRotating; }, 400));
  Camera* camera = Camera::main(g.s.scene());
  ASSERT_NE(camera, nullptr);
  int framed = 0, frames = 0;
  ASSERT_TRUE(g.FramesUntil(
      [&] {
        const Rect view = camera->WorldRect();
        const Vec3 p = g.Pos();
        ++frames;
        // The whole capsule (0.25 round, 1 up and down from its centre) in the view.
        framed += p.x - 0.25f > view.x && p.x + 0.25f < view.x + view.w && p.y - 1 > view.y && p.y + 1 < view.y + view.h;
        return !turner->m_IsRotating;
      },
      120));
  EXPECT_EQ(framed, frames) << "frames of the turn with the character out of the view; view " << camera->WorldRect().x << ","
                           << camera->WorldRect().y << " " << camera->WorldRect().w << "x" << camera->WorldRect().h << " at "
                           << g.Pos().x << "," << g.Pos().y;
  EXPECT_NEAR(g.Pos().z, 0, 1e-3f) << "on the turn point's plane";
  EXPECT_TRUE(g.Clear());

  // On to the launch pad; mid-flight, restart.
  auto launches = g.s.scene().FindObjectsOfType<PlaneLaunchTrigger>();
  ASSERT_EQ(launches.size(), 1u);
  PlaneLaunchTrigger* pad = launches[0];
  ASSERT_TRUE(g.FramesUntil([&] { return pad->m_IsLaunching; }, 400)) << "the pad did not launch";
  g.s.Frames(25);
  ASSERT_TRUE(pad->m_IsLaunching);
  EXPECT_GT(g.Pos().y, g.At(0, 5).y) << "flying";
  g.in().SetAxis("Horizontal", 0);
  g.Restart();
  EXPECT_FALSE(pad->m_IsLaunching);
  EXPECT_FALSE(turner->m_IsRotating);
  EXPECT_FALSE(g.character->IsMovementLocked());
  ExpectPose(g.level->transform(), home, homeRot, "the level is unturned again");
  ExpectAtStart(g.Pos(), start, "restarted mid-flight");
  g.s.Frames(30);
  ExpectAtStart(g.Pos(), start, "and it stays at the start");
}

TEST(SwayAndSwing, TheDoorOpensOnInteractAndARestartClosesIt) {
  Level g;
  ASSERT_TRUE(g.Open("11_sway_and_swing"));
  auto doors = g.s.scene().FindObjectsOfType<AutoDoor>();
  ASSERT_EQ(doors.size(), 1u);
  AutoDoor* door = doors[0];
  ASSERT_NE(g.Part("door0.panel"), nullptr);
  Transform& panel = g.Part("door0.panel")->transform();
  GameObject* prompt = g.Part("door0.prompt");
  ASSERT_NE(prompt, nullptr);
  const Vec3 closed = panel.localScale();
  EXPECT_FALSE(prompt->activeSelf()) << "no prompt out of range";

  // Beside the door on the ledge: the prompt shows; Interact opens it.
  g.character->SetPosition(g.At(55.5f, 10));
  g.s.Frames(10);
  EXPECT_TRUE(door->IsInteractable());
  EXPECT_TRUE(prompt->activeSelf());
  g.in().SetButton("Interact", true);
  g.s.Frames(3);
  g.in().SetButton("Interact", false);
  g.s.Frames(2);
  ASSERT_TRUE(door->IsOpen());
  EXPECT_LT(panel.localScale().y, 0.1f);
  EXPECT_FALSE(prompt->activeSelf()) << "an open door asks nothing";
  // Walk through where it stood.
  g.in().SetAxis("Horizontal", 1);
  EXPECT_TRUE(g.FramesUntil([&] { return g.Pos().x > g.At(58.6f, 0).x; }, 120)) << "the open door let it pass";

  // A restart with the door open: it is shut again and asks again when approached.
  g.in().SetAxis("Horizontal", 0);
  g.Restart();
  EXPECT_FALSE(door->IsOpen());
  EXPECT_NEAR(panel.localScale().y, closed.y, 1e-5f);
  EXPECT_FALSE(prompt->activeSelf());
  g.character->SetPosition(g.At(55.5f, 10));
  g.s.Frames(10);
  EXPECT_TRUE(door->IsInteractable());
}

TEST(SwayAndSwing, TheHelpingStepAppearsInItsZoneFromTheSecondRestartOn) {
  Level g;
  ASSERT_TRUE(g.Open("11_sway_and_swing"));
  GameObject* step = g.Part("helping_zone0.point0");
  ASSERT_NE(step, nullptr);
  const Vec3 inZone = g.At(48.5f, 4);
  const Vec3 outside = g.At(40.5f, 4);
  struct Visit {
    int restarts;
    bool helped;
  } visits[] = {{0, false}, {1, false}, {2, true}, {3, true}};
  for (const Visit& v : visits) {
    while (g.manager->RespawnCounter < v.restarts) g.Restart();
    ASSERT_EQ(g.manager->RespawnCounter, v.restarts);
    EXPECT_FALSE(step->activeSelf()) << "a level start switches the help off";
    g.character->SetPosition(inZone);
    g.s.Frames(10);
    EXPECT_EQ(step->activeSelf(), v.helped) << "inside the zone after " << v.restarts << " restarts";
    g.character->SetPosition(outside);
    g.s.Frames(10);
    EXPECT_FALSE(step->activeSelf()) << "leaving the zone takes the help away";
  }
  // Standing on the step, the ledge is one jump away.
  g.character->SetPosition(inZone);
  g.s.Frames(10);
  ASSERT_TRUE(step->activeSelf());
  g.character->SetPosition(step->transform().position() + Vec3{0, 1.3f, 0});
  g.s.Frames(30);
  EXPECT_TRUE(g.character->GetCollider()->IsGrounded());
  EXPECT_TRUE(step->activeSelf()) << "the step stays while the character stands on it";
  EXPECT_NEAR(g.Pos().y, step->transform().position().y + 0.2f + 1, 0.1f);
}

}  // namespace
}  // namespace bw

namespace bw {
namespace {

// The way the game enters a level: from the one before, under a cut-scene that switches
// the character off while the level's objects start.
TEST(RoundTheBend, EnteredUnderACutSceneItsCornersStillFindTheCharacter) {
  Level g;
  ASSERT_TRUE(g.Open("11_sway_and_swing"));
  const int bend = LevelIndex("12_round_the_bend");
  g.manager->StartLevel(bend, true);
  g.s.Frames(5);
  ASSERT_FALSE(g.character->enabled()) << "the cut-scene holds the character";
  g.manager->EndCutScene();
  g.s.Frames(2);
  g.level = &g.manager->GetCurrentLevel()->gameObject();
  g.origin = g.level->transform().position();
  auto* turner = g.level->GetComponent<WorldTurner>();
  ASSERT_NE(turner, nullptr);
  g.in().SetAxis("Horizontal", 1);
  EXPECT_TRUE(g.FramesUntil([&] { return turner->m_IsRotating; }, 400)) << "the first corner did not turn";
  EXPECT_TRUE(g.FramesUntil([&] { return !turner->m_IsRotating; }, 120));
  g.s.Frames(60);
  EXPECT_GT(g.Pos().y, g.level->transform().position().y + 2.5f) << "on the floor of the second face, not falling";
}

}  // namespace
}  // namespace bw

namespace bw {
namespace {

// A turn ends with the character at the turning line, inside the corner's thin trigger.
// Walking straight back the way it came must bring the first face back, not walk it off
// the edge of a face that now lies in the depth.
TEST(RoundTheBend, WalkingStraightBackOutOfACornerTurnsTheWorldBack) {
  Level g;
  ASSERT_TRUE(g.Open("12_round_the_bend"));
  auto* turner = g.level->GetComponent<WorldTurner>();
  ASSERT_NE(turner, nullptr);
  const Quat home = g.level->transform().rotation();
  g.in().SetAxis("Horizontal", 1);
  ASSERT_TRUE(g.FramesUntil([&] { return turner->m_IsRotating; }, 400));
  ASSERT_TRUE(g.FramesUntil([&] { return !turner->m_IsRotating; }, 120));
  g.in().SetAxis("Horizontal", -1);
  ASSERT_TRUE(g.FramesUntil([&] { return turner->m_IsRotating; }, 60)) << "leaving backwards did not turn back";
  ASSERT_TRUE(g.FramesUntil([&] { return !turner->m_IsRotating; }, 120));
  EXPECT_NEAR(std::fabs(Quat::Dot(g.level->transform().rotation(), home)), 1, 1e-4f) << "the first face is back";
  ASSERT_TRUE(g.FramesUntil([&] { return g.Pos().x < g.At(12, 0).x; }, 200))
      << (g.Pos() - g.At(0, 0)).x << "," << (g.Pos() - g.At(0, 0)).y << "," << g.Pos().z << " rotating "
      << turner->m_IsRotating << " y " << turner->m_AxisTransform->eulerAngles().y << " locked "
      << g.character->IsMovementLocked();
  EXPECT_TRUE(g.character->GetCollider()->IsGrounded());
  EXPECT_NEAR(g.Pos().y, g.At(0, 3).y, 0.1f) << "still on the floor";
  // And forwards again through the corner: one turn, onto the second face.
  g.in().SetAxis("Horizontal", 1);
  ASSERT_TRUE(g.FramesUntil([&] { return turner->m_IsRotating; }, 400));
  ASSERT_TRUE(g.FramesUntil([&] { return !turner->m_IsRotating; }, 120));
  ASSERT_TRUE(g.FramesUntil([&] { return g.Pos().x > g.At(23, 0).x; }, 200))
      << (g.Pos() - g.At(0, 0)).x << "," << (g.Pos() - g.At(0, 0)).y << " rotating " << turner->m_IsRotating << " y "
      << turner->m_AxisTransform->eulerAngles().y;
  EXPECT_NEAR(g.Pos().y, g.At(0, 3).y, 0.1f);
  EXPECT_NEAR(std::fabs(Quat::Dot(g.level->transform().rotation(), home * Quat::AngleAxis(-90, Vec3::Up()))), 1, 1e-3f);
}

// The view through a corner: it glides from the face it leaves to the face that turns in,
// in step with the turn, and keeps the whole character in view on every frame; no cut, on
// the way in or back out.
TEST(RoundTheBend, TheViewGlidesThroughEveryTurnWithoutACut) {
  Level g;
  ASSERT_TRUE(g.Open("12_round_the_bend"));
  auto* turner = g.level->GetComponent<WorldTurner>();
  ASSERT_NE(turner, nullptr);
  Camera* camera = Camera::main(g.s.scene());
  ASSERT_NE(camera, nullptr);
  auto* bounds = g.s.scene().FindObjectOfType<LevelCameraBounds>();
  ASSERT_NE(bounds, nullptr);
  auto* vcam = bounds->gameObject().GetComponent<VirtualCamera>();
  ASSERT_NE(vcam, nullptr);
  // A pan faster than 0.6 units a frame (36 a second) or a zoom faster than 0.05 is a cut.
  constexpr float kMostPan = 0.6f, kMostZoom = 0.05f;
  Vec2 lastCentre = camera->WorldRect().Center();
  float lastHalf = camera->orthographicSize;
  int turns = 0, turnFrames = 0;
  bool wasTurning = false;
  int settleAfterTurn = -1;
  auto frame = [&](int i) {
    g.s.Frame();
    const Rect view = camera->WorldRect();
    const Vec2 centre = view.Center();
    const Vec3 p = g.Pos();
    EXPECT_LE((centre - lastCentre).Magnitude(), kMostPan) << "frame " << i << " turning " << turner->m_IsRotating;
    EXPECT_LE(std::fabs(camera->orthographicSize - lastHalf), kMostZoom) << "frame " << i;
    EXPECT_TRUE(p.x - 0.25f > view.x && p.x + 0.25f < view.x + view.w && p.y - 1 > view.y && p.y + 1 < view.y + view.h)
        << "frame " << i << ": the character out of the view";
    lastCentre = centre;
    lastHalf = camera->orthographicSize;
    if (turner->m_IsRotating) {
      ++turnFrames;
      settleAfterTurn = -1;
    }
    if (wasTurning && !turner->m_IsRotating) {
      ++turns;
      settleAfterTurn = 60;
    }
    wasTurning = turner->m_IsRotating;
    // A second after a turn the view is inside the new face's rectangle again.
    if (settleAfterTurn >= 0 && settleAfterTurn-- == 0) {
      EXPECT_FALSE(bounds->IsGliding()) << "frame " << i;
      ASSERT_TRUE(vcam->useViewBounds);
      EXPECT_GE(view.x, vcam->viewBoundsMin.x - 0.05f) << "frame " << i;
      EXPECT_LE(view.x + view.w, vcam->viewBoundsMax.x + 0.05f) << "frame " << i;
    }
  };
  // Into the first corner and straight back out (the world turns back), then on through
  // both corners and over the pad between them.
  g.in().SetAxis("Horizontal", 1);
  int i = 0;
  for (; i < 400 && turns < 1; ++i) frame(i);
  ASSERT_EQ(turns, 1) << "the first corner did not turn the world";
  g.in().SetAxis("Horizontal", -1);
  for (const int end = i + 200; i < end && turns < 2; ++i) frame(i);
  ASSERT_EQ(turns, 2) << "walking back did not turn the world back";
  for (const int end = i + 60; i < end; ++i) frame(i);
  g.in().SetAxis("Horizontal", 1);
  for (const int end = i + 700; i < end && turns < 4; ++i) frame(i);
  EXPECT_EQ(turns, 4) << "through both corners";
  for (const int end = i + 61; i < end; ++i) frame(i);
  EXPECT_GT(turnFrames, 4 * 50) << "every turn lasts its second";
}

}  // namespace
}  // namespace bw
