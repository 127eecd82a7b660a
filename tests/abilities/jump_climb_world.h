// The rig's character with the jump and climb modules in its slots, driven through
// PlayerInput the way the platform drives it (sampled edges published once per fixed step), in a level
// built in code on the real physics world: static boxes, ladders, nets and one-way
// platforms shaped like the shipped ones.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "abilities/ability_module_manager.h"
#include "abilities/climb/ladder_climb_module.h"
#include "abilities/climb/net_climb_module.h"
#include "abilities/jump/double_jump_module.h"
#include "abilities/jump/drop_down_module.h"
#include "abilities/jump/edge_jump_module.h"
#include "abilities/jump/wall_jump_module.h"
#include "input/player_input.h"
#include "level_objects/climb/ladder.h"
#include "level_objects/climb/net.h"
#include "level_objects/climb/one_way_platform.h"
#include "platform/scene/scene_io.h"
#include "support/character_rig.h"

namespace bw::test {

// The module templates with the shipped settings that matter here.
inline const char* kJumpClimbTemplates = R"({
  "templates": {
    "DoubleJump": {"name": "DoubleJump", "components": [{"type": "DoubleJumpModule", "m_ModuleName": "DoubleJump",
      "m_Priority": 10, "m_UseNormalJumpVelocity": false, "m_JumpVelocity": 16, "m_AmountOfDoubleJumpsAllowed": 1,
      "m_ResetDoubleJumpsAfterTouchingWall": true, "m_ResetDoubleJumpsAfterTouchingEdge": true}]},
    "DropDown": {"name": "DropDown", "components": [{"type": "DropDownModule", "m_ModuleName": "DropDown",
      "m_Priority": 30, "m_JumpDownVelocity": 4}]},
    "WallJump": {"name": "WallJump", "components": [{"type": "WallJumpModule", "m_ModuleName": "WallJump",
      "m_Priority": 40, "m_JumpVelocity": 18, "m_JumpAlignedToWallFactor": 0.5, "m_ResetVerticalSpeedIfFalling": true}]},
    "EdgeJump": {"name": "EdgeJump", "components": [{"type": "EdgeJumpModule", "m_ModuleName": "EdgeJump",
      "m_Priority": 45, "m_JumpVelocity": 18}]},
    "LadderClimb": {"name": "LadderClimb", "components": [{"type": "LadderClimbModule", "m_ModuleName": "LadderClimb",
      "m_Priority": 60, "m_LadderReachRadius": 0.5, "m_Speed": 4, "m_LadderMask": ["Ignore Raycast"],
      "m_LadderClimbCoolDown": 0.3}]},
    "NetClimb": {"name": "NetClimb", "components": [{"type": "NetClimbModule", "m_ModuleName": "NetClimb",
      "m_Priority": 60, "m_NetReachRadius": 0.5, "m_Speed": 3.5, "m_NetMask": ["Ignore Raycast"],
      "m_NetClimbCoolDown": 0.3}]}
  }
})";

inline const std::vector<std::string> kAllJumpClimbModules = {"LadderClimb", "NetClimb", "EdgeJump",
                                                               "WallJump",    "DropDown", "DoubleJump"};

struct JumpClimbWorld : CharacterRig {
  AbilityModuleManager* manager = nullptr;
  PlayerInput* input = nullptr;
  Collider3D* body = nullptr;  // the character's own solid shape
  std::shared_ptr<DirectionInput> move;
  std::shared_ptr<ButtonInput> jump, crouch, release;

  JumpClimbWorld() {
    const nlohmann::json file = nlohmann::json::parse(kJumpClimbTemplates);
    for (auto& [name, object] : file.at("templates").items()) Template(name, object);
  }

  // The shipped character (its solid shape included) with these slots; the capsule
  // centre starts at `at`.
  void Spawn(Vec3 at, const std::vector<std::string>& slots = kAllJumpClimbModules) {
    for (const std::string& s : slots) Slot(s);
    CharacterSpec spec;
    spec.position = at;
    spec.solidBody = true;
    CharacterRig::Spawn(spec);
    manager = c.modules;
    input = c.input;
    body = c.object->GetComponent<CapsuleCollider>();
    move = input->GetDirectionInput("Move");
    jump = input->GetButton("Jump");
    crouch = input->GetButton("Crouch");
    release = input->GetButton("ClimbRelease");
  }
  template <class T>
  T* Module(const std::string& name) {
    return dynamic_cast<T*>(manager->GetModuleWithName(name));
  }
  std::string Running() const { return c.controller->GetCurrentModuleName(); }
  Vec3 Pos() const { return c.collider->GetCapsuleTransform().GetPosition(); }
  Vec2 Vel() const { return c.collider->GetVelocity(); }
  bool Grounded() const { return c.collider->IsGrounded(); }

  // Input through the platform's scripted source, sampled and published by the next step.
  using CharacterRig::Hold;
  void Hold(float x, float y) { Move(x, y); }
  void Button(const std::shared_ptr<ButtonInput>& b, bool down) {
    if (down) Hold(b->m_ButtonName);
    else Release(b->m_ButtonName);
  }
  // A tap: pressed for one step, released before the next.
  void Tap(const std::shared_ptr<ButtonInput>& b) {
    Press(b->m_ButtonName);
    Step();
  }

  // Steps until `until` holds or `max` steps pass; true when it held.
  template <class F>
  bool StepUntil(F until, int max = 300) {
    for (int i = 0; i < max; ++i) {
      Step();
      if (until()) return true;
    }
    return false;
  }
  // Stands the character on whatever is below it.
  void Settle(int steps = 30) { Step(steps); }

  // A ladder whose climbing segment (capsule centres) runs from `bottom` up `height`
  // units, with its detection volume on "Ignore Raycast".
  Ladder* MakeLadder(Vec3 bottom, float height, Transform* parent = nullptr) {
    scene.BeginDeferredAwake();
    GameObject* o = scene.CreateObject("Ladder", parent);
    o->SetLayer(2);
    o->transform().SetPosition(bottom + Vec3(0, height / 2, 0));
    auto* l = o->AddComponent<Ladder>();
    l->m_Height = height;
    auto* box = o->AddComponent<BoxCollider>();
    box->isTrigger = true;
    box->size = {0.4f, height + 0.5f, 1};
    scene.EndDeferredAwake({o});
    return l;
  }

  Net* MakeNet(Vec3 center, float width, float height) {
    scene.BeginDeferredAwake();
    GameObject* o = scene.CreateObject("Net");
    o->SetLayer(2);
    o->transform().SetPosition(center);
    auto* n = o->AddComponent<Net>();
    n->m_Width = width;
    n->m_Height = height;
    auto* box = o->AddComponent<BoxCollider>();
    box->isTrigger = true;
    box->size = {width + 0.4f, height + 0.4f, 1};
    scene.EndDeferredAwake({o});
    return n;
  }

  // A one-way platform as the shipped maps make it: a thin solid plank whose top is at
  // `top`, and a trigger below it (slightly under the top, so a character standing on
  // the plank is outside it) that is wider than the plank.
  struct Platform {
    GameObject* object = nullptr;
    BoxCollider* solid = nullptr;
    OneWayPlatform* oneWay = nullptr;
  };
  Platform MakeOneWay(Vec3 centerTop, float width, Transform* parent = nullptr) {
    Platform p;
    scene.BeginDeferredAwake();
    p.object = scene.CreateObject("OneWay", parent);
    p.object->transform().SetPosition(centerTop - Vec3(0, 0.15f, 0));
    p.solid = p.object->AddComponent<BoxCollider>();
    p.solid->size = {width, 0.3f, 2};
    GameObject* t = scene.CreateObject("OneWayTrigger", &p.object->transform());
    t->SetLayer(2);
    t->transform().SetLocalPosition({0, 0.15f - 0.05f - 1.0f, 0});
    auto* box = t->AddComponent<BoxCollider>();
    box->isTrigger = true;
    box->size = {width + 1.2f, 2.0f, 2};
    p.oneWay = t->AddComponent<OneWayPlatform>();
    p.oneWay->m_PlatformCollider.Reset(p.solid);
    scene.EndDeferredAwake({p.object, t});
    return p;
  }
};

}  // namespace bw::test
