/*
 * Runs a slide in a lowered capsule, driven by its own gravity, drag and friction instead of by
 * movement input. A slide that ends under a low ceiling cannot restore the capsule at once, so
 * EndModuleImpl records a debt in m_OwesDefaultLength. InactiveUpdateModule then settles it,
 * either by growing the capsule when there is room or by leaving that to an active crouch.
 */
#include "abilities/ground/sliding_module.h"

#include "abilities/ability_module_fields.h"
#include "abilities/ability_module_manager.h"
#include "abilities/ground/crouching_module.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"

namespace bw {

BW_COMPONENT(SlidingModule, order::Default) {
  DescribeAbilityModuleFields(t);
  BW_FIELDS(t, m_SlideHeight, m_SlideFriction, m_SlideGravity, m_SpeedNeededToStart,
               m_LowestPossibleSlideSpeed);
}

bool SlidingModule::IsApplicable() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c || !c->IsGrounded() || !WantsToCrouch(*this, m_Crouch)) return false;
  const float speed = c->GetVelocity().Magnitude();
  // Two thresholds keep the slide from flickering: with the defaults, speed 3 keeps a running
  // slide going but cannot start one, which takes 5.
  return speed >= (GetIsActive() ? m_LowestPossibleSlideSpeed : m_SpeedNeededToStart);
}

namespace {
// Null when the controller, its manager or a module named "Crouch" is absent; callers treat all
// three alike.
AbilityModule* CrouchOf(const AbilityModule& a_Module) {
  const CharacterControllerBase* controller = a_Module.m_CharacterControllerBase.get();
  const AbilityModuleManager* manager = controller ? controller->GetAbilityModuleManager() : nullptr;
  return manager ? manager->GetModuleWithName("Crouch") : nullptr;
}
}  // namespace

void SlidingModule::ResetState() {
  GroundedControllerAbilityModule::ResetState();
  // Without this, a debt from before the reset could still resize the capsule later.
  m_OwesDefaultLength = false;
}

bool SlidingModule::CanEnd() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c || c->CanBeResized(c->GetDefaultLength(), CapsuleResizeMethod::FromBottom)) return true;
  // Under a low ceiling only a crouch can take over.
  return CrouchOf(*this) != nullptr;
}

void SlidingModule::StartModuleImpl() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c) return;
  c->SetLength(m_SlideHeight, CapsuleResizeMethod::FromBottom, CapsuleResizeMethod::None);
  c->UpdateContextInfo();
}

void SlidingModule::EndModuleImpl() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c) return;
  // Growing back into a low ceiling would leave whatever runs next (the crouch, or a dash)
  // starting inside it: the capsule stays short until there is room.
  if (!c->CanBeResized(c->GetDefaultLength(), CapsuleResizeMethod::FromBottom)) {
    m_OwesDefaultLength = true;
    return;
  }
  c->SetLength(c->GetDefaultLength(), CapsuleResizeMethod::FromBottom, CapsuleResizeMethod::None);
  c->UpdateContextInfo();
}

void SlidingModule::InactiveUpdateModule() {
  // Checked first so that ordinary inactive steps cost no room query.
  if (!m_OwesDefaultLength) return;
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  AbilityModule* crouch = CrouchOf(*this);
  if (!c || (crouch && crouch->GetIsActive())) {
    m_OwesDefaultLength = false;  // the crouch restores the length when it ends
    return;
  }
  // The debt stays set when there is no room, so the next inactive update tries again.
  if (!c->CanBeResized(c->GetDefaultLength(), CapsuleResizeMethod::FromBottom)) return;
  m_OwesDefaultLength = false;
  c->SetLength(c->GetDefaultLength(), CapsuleResizeMethod::FromBottom, CapsuleResizeMethod::None);
  c->UpdateContextInfo();
}

void SlidingModule::FixedUpdateModule() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  GroundedCharacterController* controller = m_CharacterController.get();
  if (!c || !controller) return;
  if (CanEnd() && controller->TryDefaultJump()) {
    c->UpdateWithVelocity(c->GetVelocity());
    return;
  }
  const Vec2 v = c->GetVelocity();
  const Vec2 drag = v.Normalized() * (-0.5f * v.SqrMagnitude() * controller->GetDragConstant());
  // Neither input nor braking enters the force, unlike in WalkStep, and gravity is the slide's own
  // value rather than the controller's.
  const Vec2 force = Vec2(0, -m_SlideGravity) + drag;
  Vec2 next = v + force * time().fixedDeltaTime;
  next += controller->GetFriction(next, force, m_SlideFriction);
  c->UpdateWithVelocity(next);
  controller->TryAligningWithGround();
}

}  // namespace bw
