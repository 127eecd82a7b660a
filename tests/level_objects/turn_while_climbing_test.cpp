// A corner turning the world while the character hangs on something: a ladder, a net, a
// climbable wall or a zipline, in a level shaped like the shipped corners (the turn point
// on the turning line, its trigger 0.5 wide, the face ahead going into the depth).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "abilities/zipline_world.h"
#include "level_objects/turning/world_turner.h"

namespace bw {
namespace {

constexpr float kLine = 5;  // x of the turning line

struct CornerWorld : test::ZiplineWorld {
  GameObject* level = nullptr;
  WorldTurner* turner = nullptr;
  WorldTurnPoint* point = nullptr;

  CornerWorld() {
    scene.tags.push_back("Climbable");
    const nlohmann::json wall = ReadJson("assets/levels/templates/abilities_wallground.json");
    Template("WallClimbModule", wall.at("templates").at("WallClimbModule"));
    scene.BeginDeferredAwake();
    level = scene.CreateObject("Level");
    turner = level->AddComponent<WorldTurner>();
    GameObject* floor = Part(Box({0, -0.5f, 0}, {30, 1, 30}, 0, "Floor"));
    GameObject* po = scene.CreateObject("TurnPoint", &level->transform());
    po->transform().SetPosition({kLine, 0, 0});
    point = po->AddComponent<WorldTurnPoint>();
    point->m_RotationDuration = 1;
    point->m_LeftAngle = 180;
    point->m_RightAngle = 90;
    scene.EndDeferredAwake({level, floor, po});
  }
  // Puts a piece of the level into the turning world, where it is.
  GameObject* Part(GameObject* o) {
    o->transform().SetParent(&level->transform(), true);
    return o;
  }
  void Frames(int n) { Frame(n); }
};

struct Case {
  const char* what;
  std::string module;
  // Builds the climbable and spawns the character; `hold` is the input kept while it hangs.
  std::function<void(CornerWorld&)> build;
  Vec2 hold;
  bool stillHangsAfter;  // its climbable lies on the turning line, in the new plane too
};

TEST(WorldTurner, ATurnStartedWhileClimbingOrOnALineEndsOnTheNewPlaneClearOfGeometry) {
  const Case cases[] = {
      {"a ladder in the corner's cell", "LadderClimb",
       [](CornerWorld& w) {
         w.Part(&w.MakeLadder({kLine - 0.5f, 1, 0}, 8)->gameObject());
         w.Spawn({kLine - 0.5f, 1.01f, 0}, {"LadderClimb"});
       },
       {0, 1}, false},
      {"a ladder a quarter from the line", "LadderClimb",
       [](CornerWorld& w) {
         w.Part(&w.MakeLadder({kLine - 0.25f, 1, 0}, 8)->gameObject());
         w.Spawn({kLine - 0.25f, 1.01f, 0}, {"LadderClimb"});
       },
       {0, 1}, false},
      {"a ladder on the turning line", "LadderClimb",
       [](CornerWorld& w) {
         w.Part(&w.MakeLadder({kLine, 1, 0}, 8)->gameObject());
         w.Spawn({kLine, 1.01f, 0}, {"LadderClimb"});
       },
       {0, 1}, true},
      {"a net reaching the corner", "NetClimb",
       [](CornerWorld& w) {
         w.Part(&w.MakeNet({kLine - 1.5f, 4.5f, 0}, 3, 7)->gameObject());
         w.Spawn({kLine - 0.4f, 1.01f, 0}, {"NetClimb"});
       },
       {0, 1}, false},
      {"a climbable wall beside the corner", "WallClimb",
       [](CornerWorld& w) {
         GameObject* wall = w.Part(w.Box({kLine - 1.25f, 6, 0}, {1, 12, 1}, 0, "Wall"));
         wall->SetTag("Climbable");
         wall->SetLayer(w.scene.LayerFromName("PlayerWall"));
         wall->GetComponent<BoxCollider>()->RefreshShape();
         w.Spawn({kLine - 0.5f, 4, 0}, {"WallClimbModule"});
       },
       {-1, 1}, false},
      {"a zipline ending on the turning line", "Zipline",
       [](CornerWorld& w) {
         w.MakeLine({-6, 7, 0}, {kLine, 6, 0}, {}, false, 0, &w.level->transform());
         w.SpawnRider({-5, 6.42f, 0});
         w.c.collider->SetVelocity({3, -1});  // caught heading for the corner
       },
       {0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CornerWorld w;
    c.build(w);
    w.Move(c.hold.x, c.hold.y);
    // Onto the climbable and along it into the corner's cell.
    bool hanging = false;
    for (int i = 0; i < 300; ++i) {
      w.Frames(1);
      hanging = w.Running() == c.module;
      if (hanging && w.Pos().y > 3 && w.Pos().x > kLine - 0.8f) break;
    }
    ASSERT_TRUE(hanging) << "running " << w.Running() << " at " << w.Pos().x << "," << w.Pos().y;
    w.point->TryTurning(w.c.object);
    ASSERT_TRUE(w.turner->m_IsRotating);
    int frames = 0;
    while (w.turner->m_IsRotating && frames++ < 120) w.Frames(1);
    ASSERT_FALSE(w.turner->m_IsRotating);
    EXPECT_NEAR(w.Pos().z, 0, 1e-4f) << "on the turn point's plane";
    EXPECT_FALSE(w.Overlapping());
    EXPECT_FALSE(w.c.controller->IsMovementLocked());
    // Holding on as before: the character never leaves its plane for what turned away.
    bool sound = true;
    for (int i = 0; i < 90 && sound; ++i) {
      w.Frames(1);
      sound = std::isfinite(w.Pos().x) && std::isfinite(w.Pos().y) && std::fabs(w.Pos().z) < 1e-3f && !w.Overlapping();
      EXPECT_TRUE(sound) << "frame " << i << " running " << w.Running() << " at " << w.Pos().x << ","
                         << w.Pos().y << "," << w.Pos().z;
    }
    if (c.stillHangsAfter) {
      EXPECT_EQ(w.Running(), c.module) << "its climbable is on the new plane too";
    } else {
      EXPECT_NE(w.Running(), c.module) << "what it hung on turned out of its plane";
    }
    w.Move(0, 0);
    w.Press("ClimbRelease");
    for (int i = 0; i < 120 && !w.Grounded(); ++i) w.Frames(1);
    EXPECT_TRUE(w.Grounded()) << "it lands on the floor of the new face";
    EXPECT_NEAR(w.Pos().z, 0, 1e-3f);
    EXPECT_FALSE(w.Overlapping());
  }
}

}  // namespace
}  // namespace bw
