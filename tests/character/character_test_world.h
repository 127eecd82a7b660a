// A tiny level built in code on the real physics world: static boxes, slopes and a
// character with its collider, controller and moving-point solver.
#pragma once

#include <memory>
#include <vector>

#include "character/capsule_moving_collider_solver.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"
#include "input/button_input.h"
#include "input/direction_input.h"
#include "platform/scene/core.h"
#include "platform/physics/physics3d.h"

namespace bw::test {

struct CharacterParts {
  GameObject* object = nullptr;
  ControlledCapsuleCollider* collider = nullptr;
  CapsuleMovingColliderSolver* solver = nullptr;
  GroundedCharacterController* controller = nullptr;
  std::shared_ptr<DirectionInput> move;
  std::shared_ptr<ButtonInput> jump;
};

class CharacterWorld {
 public:
  CharacterWorld() {
    scene.layerNames[0] = "Default";
    scene.layerNames[2] = "Ignore Raycast";
    scene.layerNames[31] = "Player";
  }

  // A static box centred at `center`, turned by `angleZ` degrees about the depth axis.
  GameObject* Box(Vec3 center, Vec3 size, float angleZ = 0, const char* name = "Box") {
    GameObject* o = scene.CreateObject(name);
    o->transform().SetPosition(center);
    o->transform().SetRotation(Quat::Euler(0, 0, angleZ));
    auto* box = o->AddComponent<BoxCollider>();
    box->size = size;
    box->RefreshShape();
    return o;
  }

  // Flat ground whose top face is at y = `top`.
  GameObject* Ground(float top, float halfWidth = 50) { return Box({0, top - 0.5f, 0}, {halfWidth * 2, 1, 4}); }

  // A slope of `angle` degrees rising to the right whose surface passes through (0, 0).
  GameObject* Slope(float angle, float length = 40) {
    const float r = angle * kDeg2Rad;
    const Vec3 n(-std::sin(r), std::cos(r), 0);
    return Box(n * -0.5f, {length, 1, 4}, angle, "Slope");
  }

  // A character whose capsule centre is at `position`, with the default settings.
  CharacterParts Character(Vec3 position, bool withController = true, bool withSolver = true) {
    CharacterParts c;
    scene.BeginDeferredAwake();
    c.object = scene.CreateObject("Character");
    c.object->SetTag("Core");
    c.object->transform().SetPosition(position);
    c.collider = c.object->AddComponent<ControlledCapsuleCollider>();
    if (withSolver) {
      c.solver = c.object->AddComponent<CapsuleMovingColliderSolver>();
      c.solver->m_ControlledCollider.Reset(c.collider);
      c.collider->m_CapsuleMovingColliderSolver.Reset(c.solver);
    }
    if (withController) {
      c.controller = c.object->AddComponent<GroundedCharacterController>();
      c.controller->m_ControlledCollider.Reset(c.collider);
      c.move = std::make_shared<DirectionInput>("Horizontal", "Vertical", 0.5f);
      c.jump = std::make_shared<ButtonInput>(ButtonInput::OstrelInputType::Button,
                                             ButtonInput::OstrelAxisRecognition::PositiveOrNegative, "Jump");
      c.controller->m_MovementInput = c.move;
      c.controller->m_JumpInput = c.jump;
    }
    scene.EndDeferredAwake({c.object});
    return c;
  }

  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) scene.RunFixedStep();
  }

  // True when the capsule overlaps any solid shape (a slightly smaller capsule, so that
  // resting contact does not count).
  bool Overlapping(const ControlledCapsuleCollider& c, float slack = 0.01f) {
    const CapsuleTransform& t = *c.m_CapsuleTransform;
    return Physics3D::Of(scene).CheckCapsule(t.GetDownCenter(), t.GetUpCenter(), c.GetRadius() - slack, c.GetLayerMask(),
                                             QueryTriggerInteraction::Ignore);
  }

  Scene scene;
};

inline void Press(const std::shared_ptr<ButtonInput>& b) {
  b->m_IsPressed = true;
  b->m_WasJustPressed = true;
}
inline void Release(const std::shared_ptr<ButtonInput>& b) {
  b->m_IsPressed = false;
  b->m_WasJustPressed = false;
}
inline void Stick(const std::shared_ptr<DirectionInput>& d, float x, float y = 0) {
  d->m_RawInput = {x, y};
  d->m_ClampedInput = Vec2::ClampMagnitude({x, y}, 1);
}

}  // namespace bw::test
