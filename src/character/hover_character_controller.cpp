/*
 * Each call builds the next velocity from the collider's current one by adding input thrust and
 * drag that grows with the square of speed, may brake it, then hands it to the collider to move.
 */
#include "character/hover_character_controller.h"

#include "character/controlled_collider.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

#include "abilities/ability_module_manager.h"

namespace bw {

BW_COMPONENT(HoverCharacterController, order::Character) {
  BW_FIELDS(t, m_MovementIsLocked, m_ControlledCollider, m_AbilityManager, m_InputModifier, m_DragConstant,
               m_StoppingPower);
}

void HoverCharacterController::DefaultUpdateMovement() {
  ControlledCollider* c = GetCollider();
  const float dt = time().fixedDeltaTime;
  const Vec2 v = c->GetVelocity();
  const Vec2 input = GetInputMovement();
  const Vec2 a = input * m_InputModifier;
  const Vec2 drag = v.Normalized() * (-0.5f * v.SqrMagnitude() * m_DragConstant);
  Vec2 next = v + (a + drag) * dt;
  // Braking applies when the input does not point along the new velocity. With stopping power 10
  // and a 0.02 step it takes off 0.2; a speed of 0.15 becomes zero instead of reversing.
  if (Vec2::Dot(input.Normalized(), next) <= 0) {
    const Vec2 brake = -next.Normalized() * (m_StoppingPower * dt);
    if (brake.Magnitude() >= next.Magnitude())
      next = Vec2();
    else
      next += brake;
  }
  c->UpdateWithVelocity(next);
}

}  // namespace bw
