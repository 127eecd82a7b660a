/*
 * Runs the shared walking step with the sprint constants while the button is held on the ground,
 * and picks the animation from input and speed.
 */
#include "abilities/ground/sprint_module.h"

#include "abilities/ability_module_fields.h"
#include "abilities/ground/ground_walk.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"
#include "input/button_input.h"
#include "platform/base/log.h"

namespace bw {

BW_COMPONENT(SprintModule, order::Default) {
  DescribeAbilityModuleFields(t);
  BW_FIELDS(t, m_SprintAcceleration, m_MaxSprintSpeed, m_SprintBrakeDeceleration, m_SprintFriction);
}

bool SprintModule::IsApplicable() {
  const ButtonInput* sprint = m_Sprint.Get(*this);
  // Unlike the crouch, which can fall back on the movement direction, sprinting has no second way
  // to be asked for, so a missing button is reported.
  if (!sprint) {
    log::Error("Input for module " + m_ModuleName + " not set up");
    return false;
  }
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  return c && sprint->m_IsPressed && c->IsGrounded();
}

void SprintModule::FixedUpdateModule() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  GroundedCharacterController* controller = m_CharacterController.get();
  if (!c || !controller) return;
  // The jump is permitted without a ceiling test, as sprinting does not shorten the capsule.
  WalkStep(*controller, *c, {m_SprintAcceleration, m_MaxSprintSpeed, m_SprintBrakeDeceleration, m_SprintFriction}, true);
}

std::string SprintModule::GetSpriteState() {
  const ControlledCollider* c = m_ControlledColliderBase.get();
  const GroundedCharacterController* controller = m_CharacterController.get();
  if (!c || !controller) return m_ModuleName;
  const Vec2 input = controller->GetDirectedInputMovement();
  const Vec2 v = c->GetVelocity();
  const float s = v.Magnitude();
  if (input.Magnitude() == 0) return s < 5 ? "Idle" : "BrakeRun";
  if (s < 5) return "Sprint";
  // A negative dot product means the input points against the motion: input (-1, 0) at velocity
  // (8, 0) gives -8 and shows braking. Below speed 5 the same turn shows "Sprint".
  return Vec2::Dot(input, v) < -0.1f ? "BrakeRun" : "Sprint";
}

}  // namespace bw
