// A character with the jump and climb modules in its slots, driven through PlayerInput the
// way the platform drives it (sampled edges published once per fixed step), in a level
// built in code on the real physics world: static boxes, ladders, nets and one-way
// platforms shaped like the shipped ones.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../character/character_test_world.h"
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

struct JumpClimbWorld : CharacterWorld {
  CharacterParts c;
  AbilityModuleManager* manager = nullptr;
  PlayerInput* input = nullptr;
  Collider3D* body = nullptr;  // the character's own solid shape
  std::shared_ptr<DirectionInput> move;
  std::shared_ptr<ButtonInput> jump, crouch, release;

  JumpClimbWorld() {
    scene.queriesHitTriggers = false;
    SceneLoadResult r = LoadSceneText(kJumpClimbTemplates, "jump_climb.json", scene);
    EXPECT_TRUE(r.ok()) << r.Report();
  }

  // The character's capsule centre starts at `at`; the controller has the shipped feel.
  void Spawn(Vec3 at, const std::vector<std::string>& slots = kAllJumpClimbModules) {
    scene.BeginDeferredAwake();
    c.object = scene.CreateObject("Core");
    c.object->SetTag("Core");
    c.object->SetLayer(31);
    c.object->transform().SetPosition(at);
    c.collider = c.object->AddComponent<ControlledCapsuleCollider>();
    c.collider->m_LayerMask = LayerMask(2147483643u);  // everything but "Ignore Raycast"
    c.solver = c.object->AddComponent<CapsuleMovingColliderSolver>();
    c.solver->m_ControlledCollider.Reset(c.collider);
    c.collider->m_CapsuleMovingColliderSolver.Reset(c.solver);
    manager = c.object->AddComponent<AbilityModuleManager>();
    for (const std::string& s : slots) manager->m_AbilitySlots.push_back({s, false});
    c.controller = c.object->AddComponent<GroundedCharacterController>();
    c.controller->m_ControlledCollider.Reset(c.collider);
    c.controller->m_AbilityManager.Reset(manager);
    c.controller->m_WalkForce = 70;
    c.controller->m_WalkForceApplyLimit = 7;
    c.controller->m_StoppingForce = 60;
    c.controller->m_AirControl = 0.8f;
    c.controller->m_AirForceApplyLimit = 7;
    c.controller->m_Gravity = 55;
    c.controller->m_FrictionConstant = 12;
    c.controller->m_JumpVelocity = 20;
    c.controller->m_JumpCutVelocity = 4;
    c.controller->m_MinAllowedJumpCutVelocity = 18;
    c.controller->m_JumpCacheTime = 0.12f;
    input = c.object->AddComponent<PlayerInput>();
    input->m_CharacterController.Reset(c.controller);
    auto button = [](const char* name) {
      InputElement e;
      e.m_Name = name;
      e.m_ButtonName = name;
      return e;
    };
    InputElement m;
    m.m_Name = "Move";
    m.m_InputType = InputElement::InputType::Direction;
    m.m_HorizontalAxisName = "Horizontal";
    m.m_VerticalAxisName = "Vertical";
    m.m_DirectionThreshold = 0.6f;
    input->m_Inputs = {m, button("Jump"), button("Crouch"), button("ClimbRelease")};
    auto* rb = c.object->AddComponent<Rigidbody3D>();
    rb->isKinematic = true;
    rb->useGravity = false;
    rb->constraints = FreezeAll;
    auto* capsule = c.object->AddComponent<CapsuleCollider>();
    capsule->radius = 0.25f;
    capsule->height = 2;
    body = capsule;
    scene.EndDeferredAwake({c.object});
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

  // Input as a frame samples it; the next fixed step publishes it.
  void Hold(float x, float y) { move->SetRaw({x, y}); }
  void Button(const std::shared_ptr<ButtonInput>& b, bool down) { b->HandleButtonUpdate(down); }
  // A tap: pressed for one step, released before the next.
  void Tap(const std::shared_ptr<ButtonInput>& b) {
    b->HandleButtonUpdate(true);
    Step();
    b->HandleButtonUpdate(false);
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
