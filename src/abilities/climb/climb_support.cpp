/*
 * Steps shared by the climbing modules, working on the module's own collider and controller.
 * TryLeave is the way out, trying TryJumpOff before the release button; HoldAt and RideOn serve a
 * climb that goes on. Except for StandsOnOneWayPlatform and TryJumpOff, which return false, a
 * missing collider makes them do nothing.
 */
#include "abilities/climb/climb_support.h"

#include "abilities/jump/module_inputs.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"
#include "level_objects/climb/one_way_platform.h"

namespace bw::climb {

bool StandsOnOneWayPlatform(const GroundedControllerAbilityModule& a_Module) {
  const ControlledCapsuleCollider* c = a_Module.m_ControlledCollider.get();
  return c && FindOneWayPlatform(c->GetGroundedInfo().GetGroundTransform()) != nullptr;
}

void TryDisablingPlatforms(GroundedControllerAbilityModule& a_Module) {
  ControlledCapsuleCollider* c = a_Module.m_ControlledCollider.get();
  if (!c || !c->IsGrounded()) return;
  if (module_inputs::MoveDirection(a_Module) != DirectionInput::Direction::Down) return;
  // The platform is switched off for this character's physics collider alone.
  if (OneWayPlatform* p = FindOneWayPlatform(c->GetGroundedInfo().GetGroundTransform()))
    p->DisableForObject(module_inputs::OwnPhysicsCollider(c));
}

bool TryJumpOff(GroundedControllerAbilityModule& a_Module, float a_HorizontalVelocity, float a_VerticalVelocity,
                bool a_UseNormalVerticalVelocity) {
  ControlledCapsuleCollider* c = a_Module.m_ControlledCollider.get();
  GroundedCharacterController* cc = a_Module.m_CharacterController.get();
  if (!c || !cc) return false;
  if (cc->DidJustJump() || !cc->GetJumpIsCached()) return false;
  const float vertical = a_UseNormalVerticalVelocity ? cc->GetJumpVelocity() : a_VerticalVelocity;
  // The stick scales the sideways speed: fully left (-1) with a_HorizontalVelocity 6 gives -6, and
  // a centred stick gives a straight jump.
  cc->Jump(Vec2(module_inputs::MoveClamped(a_Module).x * a_HorizontalVelocity, vertical), true, true, true);
  // Moves the character in this step already, as the climb modules return without moving it once
  // TryLeave succeeds.
  c->UpdateWithVelocity(c->GetVelocity());
  return true;
}

void HoldAt(GroundedControllerAbilityModule& a_Module, Vec3 a_Point) {
  ControlledCapsuleCollider* c = a_Module.m_ControlledCollider.get();
  if (!c) return;
  CapsuleTransform& t = c->GetCapsuleTransform();
  const Vec3 to = AtDepthOf(a_Point, t.GetPosition());
  if (!t.CanMove(to - t.GetPosition(), false)) return;
  t.SetPosition(to);
  // SetPosition bypasses UpdateWithVelocity, so the context info is refreshed for the new place.
  c->UpdateContextInfo();
}

bool TryLeave(GroundedControllerAbilityModule& a_Module, bool a_CanJump, bool a_CanRelease, float a_HorizontalVelocity,
              float a_VerticalVelocity, bool a_UseNormalVerticalVelocity) {
  ControlledCapsuleCollider* c = a_Module.m_ControlledCollider.get();
  if (!c) return false;
  // Jump goes first: with both pressed in one step the character jumps and keeps its velocity
  // instead of being stopped.
  if (a_CanJump && TryJumpOff(a_Module, a_HorizontalVelocity, a_VerticalVelocity, a_UseNormalVerticalVelocity)) {
    a_Module.EndModule();
    return true;
  }
  if (a_CanRelease && module_inputs::JustPressed(a_Module, "ClimbRelease")) {
    c->SetVelocity(Vec2());
    a_Module.EndModule();
    return true;
  }
  return false;
}

void RideOn(GroundedControllerAbilityModule& a_Module, Transform& a_Object, Vec3 a_Up) {
  if (ControlledCapsuleCollider* c = a_Module.m_ControlledCollider.get())
    c->AddColPoint(&a_Object, c->GetCapsuleTransform().GetPosition(), a_Up);
}

}  // namespace bw::climb
