// Small reads shared by the jump and climb modules: the "Move" direction, the optional
// "Crouch" button and the character's own physics collider.
#pragma once

#include "abilities/ability_module.h"
#include "input/button_input.h"
#include "input/direction_input.h"
#include "platform/physics/physics3d.h"

namespace bw {

namespace module_inputs {

inline DirectionInput::Direction MoveDirection(const AbilityModule& a_Module) {
  auto move = a_Module.GetDirInput("Move");
  return move ? move->m_Direction : DirectionInput::Direction::Neutral;
}

inline Vec2 MoveClamped(const AbilityModule& a_Module) {
  auto move = a_Module.GetDirInput("Move");
  return move ? move->m_ClampedInput : Vec2();
}

// "Crouch" is optional: a character without it simply never crouches here.
inline bool CrouchHeld(const AbilityModule& a_Module) {
  if (!a_Module.DoesInputExist("Crouch")) return false;
  auto crouch = a_Module.GetButtonInput("Crouch");
  return crouch && crouch->m_IsPressed;
}

inline bool JustPressed(const AbilityModule& a_Module, const char* a_Name) {
  if (!a_Module.DoesInputExist(a_Name)) return false;
  auto b = a_Module.GetButtonInput(a_Name);
  return b && b->m_WasJustPressed;
}

// The solid shape on the character's object that level triggers and platforms see.
inline Collider3D* OwnPhysicsCollider(const Component* a_Collider) {
  if (!a_Collider) return nullptr;
  for (Collider3D* c : a_Collider->gameObject().GetComponents<Collider3D>())
    if (!c->isTrigger) return c;
  return nullptr;
}

}  // namespace module_inputs

}  // namespace bw
