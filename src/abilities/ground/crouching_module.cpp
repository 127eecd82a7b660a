/*
 * Shortens the capsule and walks with its own constants, for as long as the player asks for it or
 * the standing height does not fit. IsApplicable and CanEnd both rest on CanStandUp, so the
 * ceiling that keeps the crouch applicable also stops it from ending. Start and end resize the
 * capsule from the bottom, and the steps in between go through WalkStep.
 */
#include "abilities/ground/crouching_module.h"

#include <cmath>

#include "abilities/ability_module_fields.h"
#include "abilities/ground/ground_walk.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"
#include "input/button_input.h"
#include "input/direction_input.h"
#include "platform/physics/physics3d.h"

namespace bw {

BW_COMPONENT(CrouchingModule, order::Default) {
  DescribeAbilityModuleFields(t);
  BW_FIELDS(t, m_CrouchHeight, m_CrouchAcceleration, m_MaxCrouchSpeed, m_CrouchBrakeDeceleration,
               m_CrouchFriction);
}

bool WantsToCrouch(const GroundedControllerAbilityModule& a_Module, CachedInput<ButtonInput>& a_Crouch) {
  // A missing "Crouch" button is not an error here: the test falls through to the movement
  // direction, which is enough by itself.
  if (const ButtonInput* crouch = a_Crouch.Get(a_Module); crouch && crouch->m_IsPressed) return true;
  const CharacterControllerBase* controller = a_Module.m_CharacterControllerBase.get();
  const DirectionInput* move = controller ? controller->m_MovementInput.get() : nullptr;
  return move && move->m_Direction == DirectionInput::Direction::Down;
}

bool CrouchingModule::IsApplicable() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c || !c->IsGrounded()) return false;
  if (WantsToCrouch(*this, m_Crouch)) return true;
  // Reached without any request to crouch: on the ground under a low ceiling the module stays
  // applicable until the standing length fits.
  return !CanStandUp();
}

bool CrouchingModule::CanStandUp() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  const CapsuleTransform& t = c->GetCapsuleTransform();
  Physics3D& physics = Physics3D::Of(scene());
  RoomAnswer& a = m_Room;
  const float length = c->GetDefaultLength(), radius = c->GetRadius(), margin = c->GetResizeCastMargin();
  const uint32_t mask = c->GetLayerMask().value;
  // The pose is compared exactly, so the smallest move asks the collider again. Anything new that
  // CanBeResized comes to depend on must be added to this comparison, or an outdated answer would
  // be returned.
  if (a.m_Known && a.m_Position == t.GetPosition() && a.m_Up == t.GetUpDirection() && a.m_Length == t.GetLength() &&
      a.m_DefaultLength == length && a.m_Radius == radius && a.m_Margin == margin && a.m_Mask == mask &&
      physics.UnchangedAround(a.m_Stamp, a.m_Lo, a.m_Hi, LayerMask{mask}, QueryTriggerInteraction::UseGlobal))
    return a.m_Fits;
  // The room the standing capsule takes (the bounds of the query's own capsule, and a
  // millimetre): only what reaches into it can be in the way. Tight, so that a crate
  // pushed along beside the capsule or the floor under it stays out.
  const Vec3 bottom = t.GetDownCenter(false), top = bottom + t.GetUpDirection() * length;
  // With a radius of 0.5 and a margin of 0.02 the box extends 0.481 past both end points on every
  // axis.
  const float reach = radius - margin + 0.001f;
  const Vec3 pad(reach, reach, reach);
  a.m_Stamp = physics.ChangeStamp();
  a.m_Lo = Vec3::Min(bottom, top) - pad;
  a.m_Hi = Vec3::Max(bottom, top) + pad;
  a.m_Position = t.GetPosition();
  a.m_Up = t.GetUpDirection();
  a.m_Length = t.GetLength();
  a.m_DefaultLength = length;
  a.m_Radius = radius;
  a.m_Margin = margin;
  a.m_Mask = mask;
  a.m_Fits = c->CanBeResized(length, CapsuleResizeMethod::FromBottom);
  a.m_Known = true;
  return a.m_Fits;
}

// The null test must come first, because CanStandUp uses the collider without checking it.
bool CrouchingModule::CanEnd() { return !m_ControlledCollider || CanStandUp(); }

void CrouchingModule::StartModuleImpl() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c) return;
  // Taking over from a flatter slide under a low gap: grow only where there is room.
  if (c->GetLength() >= m_CrouchHeight || c->CanBeResized(m_CrouchHeight, CapsuleResizeMethod::FromBottom))
    c->SetLength(m_CrouchHeight, CapsuleResizeMethod::FromBottom, CapsuleResizeMethod::None);
  c->UpdateContextInfo();
}

void CrouchingModule::EndModuleImpl() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c) return;
  // There is no room test at this point, so the growth relies on CanEnd having found room.
  c->SetLength(c->GetDefaultLength(), CapsuleResizeMethod::FromBottom, CapsuleResizeMethod::None);
  c->UpdateContextInfo();
}

void CrouchingModule::FixedUpdateModule() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  GroundedCharacterController* controller = m_CharacterController.get();
  if (!c || !controller) return;
  // CanEnd doubles as the jump permission: where standing does not fit, a buffered jump is passed
  // over and the step walks on.
  WalkStep(*controller, *c, {m_CrouchAcceleration, m_MaxCrouchSpeed, m_CrouchBrakeDeceleration, m_CrouchFriction}, CanEnd());
}

std::string CrouchingModule::GetSpriteState() {
  const ControlledCollider* c = m_ControlledColliderBase.get();
  // Only horizontal speed counts, in either direction, so purely vertical motion still shows the
  // idle crouch.
  return c && std::fabs(c->GetVelocity().x) >= 0.0001f ? "Crouch" : "CrouchIdle";
}

}  // namespace bw
