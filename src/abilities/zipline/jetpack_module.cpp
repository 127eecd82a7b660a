/*
 * Lifts the character while the jump button is held in the air and keeps account of the fuel.
 * FixedUpdateModule burns m_Fuel and InactiveUpdateModule refills it, both keeping it within 0 and
 * m_MaxFuel, and IsApplicable refuses flight once a limited tank is empty.
 */
#include "abilities/zipline/jetpack_module.h"

#include "abilities/ability_module_fields.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"
#include "input/button_input.h"

namespace bw {

BW_COMPONENT(JetpackModule, order::Default) {
  DescribeAbilityModuleFields(t);
  BW_FIELDS(t, m_JetpackForce, m_MaxUpwardsVelocity, m_MinUpwardsVelocity, m_UnlimitedFuel, m_MaxFuel,
               m_FuelConsumptionRate, m_FuelRegenerationRate, m_AlwaysRefuel, m_RefuelWhileTouchingGround,
               m_RefuelWhileTouchingWall, m_RefuelWhileTouchingEdge, m_AllowStartWhileMovingUpwards);
}

void JetpackModule::ResetState() {
  GroundedControllerAbilityModule::ResetState();
  // Without a reset the tank holds its initial 0, and a jetpack with limited fuel could not start.
  m_Fuel = m_MaxFuel;
}

bool JetpackModule::IsApplicable() {
  const ControlledCapsuleCollider* c = m_ControlledCollider.get();
  const GroundedCharacterController* controller = m_CharacterController.get();
  if (!c || !controller) return false;
  if (!m_UnlimitedFuel && m_Fuel <= 0) return false;
  if (c->IsGrounded()) return false;
  // Only the start is tested, because the thrust itself makes the character rise and would
  // otherwise end its own flight.
  if (!m_IsActive && !m_AllowStartWhileMovingUpwards && c->GetVelocity().y > 0) return false;
  const ButtonInput* jump = controller->GetJumpInput();
  return jump && jump->m_IsPressed;
}

void JetpackModule::StartModuleImpl() {
  // Letting go of the button ends the flight; it must not also cut it short.
  if (GroundedCharacterController* controller = m_CharacterController.get()) controller->StopJumpCut();
}

float JetpackModule::ThrustFor(float a_VerticalSpeed, float a_Step) const {
  if (a_VerticalSpeed >= m_MaxUpwardsVelocity) return 0;
  const float t = m_JetpackForce * a_Step;
  // With a force of 95, a step of 0.02 s and a cap of 7, the full thrust is 1.9: a rise of 3 gains
  // 1.9, a rise of 6 gains only 1, and one of 7 or more gains nothing but is not braked either.
  return a_VerticalSpeed + t >= m_MaxUpwardsVelocity ? m_MaxUpwardsVelocity - a_VerticalSpeed : t;
}

void JetpackModule::FixedUpdateModule() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  const GroundedCharacterController* controller = m_CharacterController.get();
  if (!c || !controller) return;
  const float dt = time().fixedDeltaTime;
  // At the default rate of 0.8 a full tank of 1 lasts 1.25 s.
  if (!m_UnlimitedFuel) m_Fuel = mathf::Clamp(m_Fuel - m_FuelConsumptionRate * dt, 0.0f, m_MaxFuel);
  const Vec2 before = c->GetVelocity();
  Vec2 v = before;
  // Applies on every step of the flight: with a minimum of 0, a fall of -8 becomes 0 before the
  // thrust is worked out.
  if (v.y < m_MinUpwardsVelocity) v.y = m_MinUpwardsVelocity;
  const float thrust = ThrustFor(v.y, dt);
  const Vec2 input = controller->ClampInputVelocity(controller->GetDirectedInputMovement() * controller->GetInputForce(),
                                                    before, controller->GetInputForceApplyLimit());
  const Vec2 drag = v.Normalized() * (-0.5f * v.SqrMagnitude() * controller->GetDragConstant());
  // The thrust is already a speed change for this step, so it stays outside the product with dt;
  // input, gravity and drag are accelerations.
  c->UpdateWithVelocity(v + Vec2(0, thrust) + (input + controller->GetGravity() + drag) * dt);
}

void JetpackModule::InactiveUpdateModule() {
  const ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c) return;
  const bool refuel = m_AlwaysRefuel || (m_RefuelWhileTouchingGround && c->IsGrounded()) ||
                      (m_RefuelWhileTouchingWall && c->IsPartiallyTouchingWall()) ||
                      (m_RefuelWhileTouchingEdge && c->IsTouchingEdge());
  if (refuel) m_Fuel = mathf::Clamp(m_Fuel + m_FuelRegenerationRate * time().fixedDeltaTime, 0.0f, m_MaxFuel);
}

float JetpackModule::GetFuelAs01Factor() const {
  // Tested first so that unlimited fuel reads as full whatever m_MaxFuel holds; the next test
  // keeps a zero maximum out of the division.
  if (m_UnlimitedFuel) return 1;
  if (!(m_MaxFuel > 0)) return 0;
  return mathf::Clamp01(m_Fuel / m_MaxFuel);
}

}  // namespace bw
