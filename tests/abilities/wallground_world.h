// The character rig (tests/support/character_rig.h) with the wall and ground modules of
// assets/levels/templates/abilities_wallground.json in its slots, the pieces their levels
// use (tagged climbable walls, movers) and whole game frames: one Step() is one rendered
// frame of one fixed step, so an input set before a Step reaches the character one step
// later, as in play.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "character/capsule_volume_integrity.h"
#include "support/character_rig.h"
#include "support/path_mover.h"

namespace bw::test {

// Every module of the family, in the shipped order of the slots.
inline const std::vector<std::string>& AllWallGroundModules() {
  static const std::vector<std::string> all = {"DashModule",      "WallRunModule", "WallClimbModule", "WallStickModule",
                                               "WallSlideModule", "SlideModule",   "CrouchModule",    "SprintModule"};
  return all;
}

class WallGroundWorld {
 public:
  CharacterRig rig;
  Scene& scene = rig.scene;
  GameObject* core = nullptr;
  ControlledCapsuleCollider* collider = nullptr;
  GroundedCharacterController* controller = nullptr;
  AbilityModuleManager* manager = nullptr;
  CapsuleVolumeIntegrity* integrity = nullptr;

  WallGroundWorld() {
    scene.tags.push_back("Climbable");
    const nlohmann::json file = CharacterRig::ReadJson("assets/levels/templates/abilities_wallground.json");
    for (auto it = file.at("templates").begin(); it != file.at("templates").end(); ++it) rig.Template(it.key(), it.value());
  }

  // A static box on the walls' layer centred at `center`; `tag` marks climbable walls.
  GameObject* Box(Vec3 center, Vec3 size, const char* tag = nullptr, const char* name = "Box") {
    GameObject* o = rig.Box(center, size, 0, name);
    o->SetLayer(scene.LayerFromName("PlayerWall"));
    if (tag) o->SetTag(tag);
    o->GetComponent<BoxCollider>()->RefreshShape();
    return o;
  }
  // Ground whose top face is at y = top, from x0 to x1.
  GameObject* Floor(float top, float x0 = -30, float x1 = 30) {
    return Box({(x0 + x1) / 2, top - 0.5f, 0}, {x1 - x0, 1, 4}, nullptr, "Floor");
  }
  // A box that moves back and forth through offsets (a path mover), for lifts, moving
  // walls, crushers.
  GameObject* Mover(Vec3 center, Vec3 size, std::vector<Vec3> waypoints, float speed, const char* tag = nullptr) {
    scene.BeginDeferredAwake();
    GameObject* o = Box(center, size, tag, "Mover");
    AddPathMover(o, std::move(waypoints), speed);
    scene.EndDeferredAwake({o});
    return o;
  }

  // The shipped character with its capsule centre at `at` and these module templates in
  // its slots; `withIntegrity` adds its solid body and crush test; `omitInputs` leaves
  // those elements out of its control table.
  void Character(Vec3 at, const std::vector<std::string>& modules = AllWallGroundModules(), bool withIntegrity = false,
                 const std::vector<std::string>& omitInputs = {}) {
    for (const std::string& m : modules) rig.Slot(m);
    CharacterSpec spec;
    spec.position = at;
    spec.crushTest = withIntegrity;
    spec.edit = [omitInputs](test::Character& c) {
      auto& table = c.input->m_Inputs;
      for (const std::string& name : omitInputs)
        std::erase_if(table, [&](const InputElement& e) { return e.m_Name == name; });
    };
    test::Character& c = rig.Spawn(spec);
    core = c.object;
    collider = c.collider;
    controller = c.controller;
    manager = c.modules;
    integrity = core ? core->GetComponent<CapsuleVolumeIntegrity>() : nullptr;
  }

  void Move(float x, float y = 0) { rig.Move(x, y); }
  void Aim(float x, float y) { rig.Direction("Aim", x, y); }
  void Hold(const char* element) { rig.Hold(element); }
  void Let(const char* element) { rig.Release(element); }
  // Down for one frame, then up.
  void Tap(const char* element) {
    Hold(element);
    Step();
    Let(element);
  }
  void Step(int n = 1) { rig.Frame(n); }
  // Steps until `pred` holds (at most `limit` steps); the number of steps taken, or -1.
  template <class Pred>
  int StepUntil(Pred pred, int limit = 400) {
    for (int i = 1; i <= limit; ++i) {
      Step();
      if (pred()) return i;
    }
    return -1;
  }

  std::string Running() const { return rig.ModuleName(); }
  template <class T>
  T* Module(const std::string& name) const {
    return dynamic_cast<T*>(rig.ModuleNamed(name));
  }
  Vec3 Pos() const { return rig.Position(); }
  Vec2 Vel() const { return rig.Velocity(); }
  Vec3 Up() const { return collider->GetCapsuleTransform().GetUpDirection(); }
  bool Grounded() const { return rig.Grounded(); }
  bool Overlapping(float slack = 0.01f) { return rig.Overlapping(slack); }
  // The capsule's centre height for standing on a floor at y = top (length 1.5, radius
  // 0.25, as shipped).
  static float StandY(float top) { return top + 1.0f; }
};

}  // namespace bw::test
