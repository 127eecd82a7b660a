// A character with the shipped controller settings, every named input element and the
// wall and ground modules of assets/levels/templates/abilities_wallground.json in its
// slots, in a real Bullet world built in code. Input goes through the platform's scripted
// source, so PlayerInput samples and publishes it like in play; one Step() is one rendered
// frame of one fixed step.
#pragma once

#include <fstream>
#include <sstream>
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

namespace bw::test {

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Every module of the family, in the shipped order of the slots.
inline const std::vector<std::string>& AllWallGroundModules() {
  static const std::vector<std::string> all = {"DashModule",      "WallRunModule", "WallClimbModule", "WallStickModule",
                                               "WallSlideModule", "SlideModule",   "CrouchModule",    "SprintModule"};
  return all;
}

class WallGroundWorld {
 public:
  Scene scene;
  GameObject* core = nullptr;
  ControlledCapsuleCollider* collider = nullptr;
  GroundedCharacterController* controller = nullptr;
  AbilityModuleManager* manager = nullptr;
  CapsuleVolumeIntegrity* integrity = nullptr;

  WallGroundWorld() {
    scene.layerNames[0] = "Default";
    scene.layerNames[2] = "Ignore Raycast";
    scene.layerNames[8] = "PlayerWall";
    scene.layerNames[31] = "Player";
    scene.tags.push_back("Climbable");
  }

  // The "templates" object of the shipped module file (a scene load replaces the
  // templates, so they travel with the character's scene text).
  static std::string ShippedTemplates() {
    const std::string text = ReadWholeFile(std::string(BW_SOURCE_DIR) + "/assets/levels/templates/abilities_wallground.json");
    const size_t key = text.find("\"templates\"");
    size_t open = text.find('{', key);
    if (key == std::string::npos || open == std::string::npos) return "{}";
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
      if (text[i] == '{') ++depth;
      if (text[i] == '}' && --depth == 0) return text.substr(open, i - open + 1);
    }
    return "{}";
  }

  // A static box centred at `center`; `tag` marks climbable walls.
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

  // The character with its capsule centre at `at` and these module templates in its slots.
  // `omitInputs`: names of control-table elements left out.
  void Character(Vec3 at, const std::vector<std::string>& modules = AllWallGroundModules(), bool withIntegrity = false,
                 const std::vector<std::string>& omitInputs = {}) {
    const char* inputs[][2] = {
        {"Move", R"({"m_Name": "Move", "m_InputType": "Direction", "m_HorizontalAxisName": "Horizontal", "m_VerticalAxisName": "Vertical", "m_DirectionThreshold": 0.6})"},
        {"Jump", R"({"m_Name": "Jump", "m_InputType": "Button", "m_ButtonName": "Jump"})"},
        {"Crouch", R"({"m_Name": "Crouch", "m_InputType": "Button", "m_ButtonName": "Crouch"})"},
        {"Sprint", R"({"m_Name": "Sprint", "m_InputType": "Button", "m_ButtonName": "Sprint"})"},
        {"Dash", R"({"m_Name": "Dash", "m_InputType": "Button", "m_ButtonName": "Dash"})"},
        {"Aim", R"({"m_Name": "Aim", "m_InputType": "Direction", "m_HorizontalAxisName": "AimHorizontal", "m_VerticalAxisName": "AimVertical", "m_DirectionThreshold": 0.5})"}};
    std::string table;
    for (auto& e : inputs) {
      bool omit = false;
      for (const std::string& o : omitInputs) omit |= o == e[0];
      if (!omit) table += std::string(table.empty() ? "" : ",") + e[1];
    }
    std::string slots;
    for (const std::string& m : modules)
      slots += std::string(slots.empty() ? "" : ",") + "{\"m_AbilityModuleZendel\": \"" + m + "\"}";
    std::string text = "{\"templates\": " + ShippedTemplates() + R"(, "objects": [{"id": "core", "name": "Core", "tag": "Core", "layer": "Player",
      "transform": {"position": [)" +
                       std::to_string(at.x) + "," + std::to_string(at.y) + "," + std::to_string(at.z) + R"(]},
      "components": [
        {"type": "ControlledCapsuleCollider", "m_LayerMask": 2147483643, "m_Length": 1.5, "m_Radius": 0.25,
         "m_CapsuleMovingColliderSolver": {"ref": "core", "component": "CapsuleMovingColliderSolver"}},
        {"type": "GroundedCharacterController",
         "m_ControlledCollider": {"ref": "core", "component": "ControlledCapsuleCollider"},
         "m_AbilityManager": {"ref": "core", "component": "AbilityModuleManager"},
         "m_WalkForce": 70, "m_WalkForceApplyLimit": 7, "m_StoppingForce": 60, "m_AirControl": 0.8,
         "m_AirForceApplyLimit": 7, "m_Gravity": 55, "m_FrictionConstant": 12, "m_JumpVelocity": 20,
         "m_JumpCutVelocity": 4, "m_MinAllowedJumpCutVelocity": 18, "m_JumpCacheTime": 0.12},
        {"type": "PlayerInput", "m_CharacterController": {"ref": "core", "component": "GroundedCharacterController"},
         "m_Inputs": [)" + table + R"(]},
        {"type": "AbilityModuleManager", "m_AbilitySlots": [)" +
                       slots + R"(]},
        {"type": "CapsuleMovingColliderSolver", "m_ControlledCollider": {"ref": "core", "component": "ControlledCapsuleCollider"},
         "m_ApplyRotationCorrection": true, "m_ApplyLastMovementAsVelocity": true, "m_DisableDownwardsLastMovement": true}
      ]}]})";
    SceneLoadResult r = LoadSceneText(text, "character.json", scene);
    EXPECT_TRUE(r.ok()) << r.Report();
    core = scene.FindWithTag("Core");
    collider = core->GetComponent<ControlledCapsuleCollider>();
    controller = core->GetComponent<GroundedCharacterController>();
    manager = core->GetComponent<AbilityModuleManager>();
    if (withIntegrity) {
      scene.BeginDeferredAwake();
      auto* body = core->AddComponent<Rigidbody3D>();
      body->isKinematic = true;
      body->useGravity = false;
      auto* shape = core->AddComponent<CapsuleCollider>();
      integrity = core->AddComponent<CapsuleVolumeIntegrity>();
      integrity->m_RigidBody.Reset(body);
      integrity->m_ControlledCollider.Reset(collider);
      integrity->m_CapsuleCollider.Reset(shape);
      scene.EndDeferredAwake({core});
    }
  }

  Input& In() { return Input::Of(scene); }
  void Move(float x, float y = 0) {
    In().SetAxis("Horizontal", x);
    In().SetAxis("Vertical", y);
  }
  void Aim(float x, float y) {
    In().SetAxis("AimHorizontal", x);
    In().SetAxis("AimVertical", y);
  }
  void Hold(const char* button) { In().SetButton(button, true); }
  void Let(const char* button) { In().SetButton(button, false); }
  // Down for one frame, then up.
  void Tap(const char* button) {
    Hold(button);
    Step();
    Let(button);
  }
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) scene.RunFrame(scene.time().fixedDeltaTime);
  }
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
  // The capsule overlaps solid geometry (a slightly thinner capsule, so resting contact
  // does not count).
  bool Overlapping(float slack = 0.01f) {
    const CapsuleTransform& t = collider->GetCapsuleTransform();
    return Physics3D::Of(scene).CheckCapsule(t.GetDownCenter(), t.GetUpCenter(), collider->GetRadius() - slack,
                                             collider->GetLayerMask(), QueryTriggerInteraction::Ignore);
  }
  // The capsule's centre height for standing on a floor at y = top (length 1.5, radius
  // 0.25, as built above).
  static float StandY(float top) { return top + 1.0f; }
};

}  // namespace bw::test
