// The rig's character (the shipped settings, every named input element) with the wall and
// ground modules of assets/levels/templates/abilities_wallground.json in its slots, in a
// real Bullet world built in code. Input goes through the platform's scripted source, so
// PlayerInput samples and publishes it like in play; one Step() is one rendered frame of
// one fixed step.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "abilities/ability_module.h"
#include "abilities/ability_module_manager.h"
#include "character/capsule_volume_integrity.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"
#include "level_objects/simple_mover.h"
#include "platform/io/input.h"
#include "platform/physics/physics3d.h"
#include "platform/scene/core.h"
#include "platform/scene/scene_io.h"
#include "support/character_rig.h"

namespace bw::test {

// Every module of the family, in the shipped order of the slots.
inline const std::vector<std::string>& AllWallGroundModules() {
  static const std::vector<std::string> all = {"DashModule",      "WallRunModule", "WallClimbModule", "WallStickModule",
                                               "WallSlideModule", "SlideModule",   "CrouchModule",    "SprintModule"};
  return all;
}

class WallGroundWorld : public CharacterRig {
 public:
  GameObject* core = nullptr;
  ControlledCapsuleCollider* collider = nullptr;
  GroundedCharacterController* controller = nullptr;
  AbilityModuleManager* manager = nullptr;
  CapsuleVolumeIntegrity* integrity = nullptr;

  WallGroundWorld() {
    scene.tags.push_back("Climbable");
    const nlohmann::json file = ReadJson("assets/levels/templates/abilities_wallground.json");
    for (auto& [name, object] : file.at("templates").items()) Template(name, object);
  }

  // A static box centred at `center` on "PlayerWall"; `tag` marks climbable walls.
  GameObject* Box(Vec3 center, Vec3 size, const char* tag = nullptr, const char* name = "Box") {
    GameObject* o = scene.CreateObject(name);
    o->SetLayer(8);
    if (tag) o->SetTag(tag);
    o->transform().SetPosition(center);
    auto* box = o->AddComponent<BoxCollider>();
    box->size = size;
    box->RefreshShape();
    return o;
  }
  // Ground whose top face is at y = top, from x0 to x1.
  GameObject* Floor(float top, float x0 = -30, float x1 = 30) {
    return Box({(x0 + x1) / 2, top - 0.5f, 0}, {x1 - x0, 1, 4}, nullptr, "Floor");
  }
  // A box that moves through offsets (a SimpleMover), for lifts, moving walls, crushers.
  GameObject* Mover(Vec3 center, Vec3 size, std::vector<Vec3> waypoints, float speed, const char* tag = nullptr) {
    scene.BeginDeferredAwake();
    GameObject* o = Box(center, size, tag, "Mover");
    auto* m = o->AddComponent<SimpleMover>();
    m->m_Waypoints = std::move(waypoints);
    m->m_Speed = speed;
    m->m_WaitTime = 0;
    scene.EndDeferredAwake({o});
    return o;
  }

  // The rig's (shipped) character with its capsule centre at `at` and these module
  // templates in its slots; `withIntegrity` adds its solid body and crush test.
  // `omitInputs`: names of control-table elements left out.
  void Character(Vec3 at, const std::vector<std::string>& modules = AllWallGroundModules(), bool withIntegrity = false,
                 const std::vector<std::string>& omitInputs = {}) {
    for (const std::string& m : modules) Slot(m);
    CharacterSpec spec;
    spec.position = at;
    spec.crushTest = withIntegrity;
    spec.edit = [&](test::Character& ch) {
      auto& table = ch.input->m_Inputs;
      for (const std::string& o : omitInputs)
        table.erase(std::remove_if(table.begin(), table.end(), [&](const InputElement& e) { return e.m_Name == o; }),
                    table.end());
    };
    Spawn(spec);
    core = c.object;
    collider = c.collider;
    controller = c.controller;
    manager = c.modules;
    integrity = withIntegrity ? core->GetComponent<CapsuleVolumeIntegrity>() : nullptr;
  }

  using CharacterRig::Hold;
  void Aim(float x, float y) { Direction("Aim", x, y); }
  void Let(const char* button) { Release(button); }
  // Down for one frame, then up.
  void Tap(const char* button) {
    Hold(button);
    Step();
    Let(button);
  }
  // One rendered frame of one fixed step, as in play.
  void Step(int n = 1) { Frame(n); }
  // Steps until `pred` holds (at most `limit` steps); the number of steps taken, or -1.
  template <class Pred>
  int StepUntil(Pred pred, int limit = 400) {
    for (int i = 1; i <= limit; ++i) {
      Step();
      if (pred()) return i;
    }
    return -1;
  }

  std::string Running() const {
    AbilityModule* m = manager->GetCurrentModule();
    return m ? m->GetName() : std::string();
  }
  template <class T>
  T* Module(const std::string& name) const {
    return dynamic_cast<T*>(manager->GetModuleWithName(name));
  }
  Vec3 Pos() const { return collider->GetCapsuleTransform().GetPosition(); }
  Vec2 Vel() const { return collider->GetVelocity(); }
  Vec3 Up() const { return collider->GetCapsuleTransform().GetUpDirection(); }
  bool Grounded() const { return collider->IsGrounded(); }
  // The capsule's centre height for standing on a floor at y = top (length 1.5, radius
  // 0.25, as built above).
  static float StandY(float top) { return top + 1.0f; }
};

}  // namespace bw::test
