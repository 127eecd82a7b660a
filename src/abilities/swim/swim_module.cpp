/*
 * Drives the character through water with its own acceleration, gravity, drag and braking.
 * IsApplicable tests a sphere around the character against the water layer. FixedUpdateModule
 * gives a default jump priority, otherwise it integrates the forces and passes one velocity to the
 * collider. EndModuleImpl may raise the speed on the way out.
 */
#include "abilities/swim/swim_module.h"

#include <cmath>

#include "abilities/ability_module_fields.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"
#include "platform/physics/physics3d.h"

namespace bw {

BW_COMPONENT(SwimModule, order::Default) {
  DescribeAbilityModuleFields(t);
  BW_FIELDS(t, m_WaterLayer, m_SwimRadius, m_Gravity, m_Acceleration, m_MaxSpeed, m_Deceleration, m_Friction, m_MinExitVel);
}

namespace {
// Shortens v by a_Amount, stopping at rest rather than turning it around.
Vec2 Brake(Vec2 a_V, float a_Amount) {
  // Example: (3, 4) braked by 1 goes from speed 5 to 4, giving (2.4, 3.2); braked by 5 or more it
  // becomes zero. The early return also avoids dividing by a zero speed.
  const float speed = a_V.Magnitude();
  if (speed <= a_Amount || speed <= 0) return Vec2(0, 0);
  return a_V * ((speed - a_Amount) / speed);
}
}  // namespace

Vec3 SwimModule::SwimCenter() const {
  if (m_CharacterControllerBase) return m_CharacterControllerBase->transform().position();
  return transform().position();
}

bool SwimModule::IsApplicable() {
  if (!m_ControlledCollider || !m_CharacterController) return false;
  // Collide makes the query include triggers, so a water volume need not be solid.
  return !Physics3D::Of(scene()).OverlapSphere(SwimCenter(), m_SwimRadius, m_WaterLayer, QueryTriggerInteraction::Collide).empty();
}

void SwimModule::FixedUpdateModule() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  GroundedCharacterController* cc = m_CharacterController.get();
  if (!c || !cc) return;
  // A jump takes the whole step: no swim forces are applied on top of it.
  if (cc->TryDefaultJump()) {
    c->UpdateWithVelocity(c->GetVelocity());
    return;
  }
  const float dt = time().fixedDeltaTime;
  const Vec2 input = cc->GetInputMovement();
  const Vec2 v = c->GetVelocity();
  const Vec2 a = cc->ClampInputVelocity(input * m_Acceleration, v, m_MaxSpeed);
  // Drag grows with the square of the speed: at speed 2 and a constant of 0.1 it is 0.2 against
  // the motion.
  const Vec2 drag = v.Normalized() * (-0.5f * v.SqrMagnitude() * cc->GetDragConstant());
  Vec2 next = v + (a + Vec2(0, -m_Gravity) + drag) * dt;
  next = Brake(next, m_Friction * dt);
  // Friction applies on every swim step, this stronger braking only without input or when steering
  // across or against the motion. With a step of 0.02 the defaults take off 0.04, then 0.12 more.
  if (!(Vec2::Dot(input, next) > 0)) next = Brake(next, m_Deceleration * dt);
  c->UpdateWithVelocity(next);
  c->ClearColPoints();  // water carries nobody
}

void SwimModule::EndModuleImpl() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c || !m_CharacterController) return;
  const Vec2 v = c->GetVelocity();
  // A positive dot product rules out zero velocity, so there is a direction to scale: (0, 3) with
  // input upwards leaves at (0, 8).
  if (Vec2::Dot(v, m_CharacterController->GetInputMovement()) > 0 && v.Magnitude() < m_MinExitVel)
    c->SetVelocity(v.Normalized() * m_MinExitVel);
}

std::string SwimModule::GetSpriteState() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  GroundedCharacterController* cc = m_CharacterController.get();
  if (!c || !cc) return "SwimIdle";
  if (c->IsGrounded()) return std::fabs(cc->GetDirectedInputMovement().x) < 0.05f ? "Idle" : "Run";
  return cc->GetInputMovement().Magnitude() < 0.05f ? "SwimIdle" : "Swim";
}

}  // namespace bw
