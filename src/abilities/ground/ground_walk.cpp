/*
 * Advances a collider by one fixed step. Either a permitted jump takes the whole step, or input,
 * gravity and drag are integrated and the result is then corrected by braking and friction.
 */
#include "abilities/ground/ground_walk.h"

#include "character/controlled_collider.h"
#include "character/grounded_character_controller.h"

namespace bw {

void WalkStep(GroundedCharacterController& a_Controller, ControlledCollider& a_Collider, const WalkConstants& a_Constants,
              bool a_MayJump) {
  if (a_MayJump && a_Controller.TryDefaultJump()) {
    a_Collider.UpdateWithVelocity(a_Collider.GetVelocity());
    return;
  }
  const float dt = a_Controller.time().fixedDeltaTime;
  const Vec2 v = a_Collider.GetVelocity();
  const Vec2 a = a_Controller.ClampInputVelocity(a_Controller.GetDirectedInputMovement() * a_Constants.m_Acceleration, v,
                                                 a_Constants.m_SpeedLimit);
  // Drag opposes the motion and grows with the square of speed: at speed 4 and a constant of 0.1
  // it is 0.8.
  const Vec2 drag = v.Normalized() * (-0.5f * v.SqrMagnitude() * a_Controller.GetDragConstant());
  const Vec2 force = a + a_Controller.GetGravity() + drag;
  Vec2 next = v + force * dt;
  // Order matters: braking sees the integrated velocity, and friction sees the braked one.
  next += a_Controller.GetStoppingForce(next, a_Constants.m_BrakeDeceleration);
  next += a_Controller.GetFriction(next, force, a_Constants.m_Friction);
  a_Collider.UpdateWithVelocity(next);
  a_Controller.TryAligningWithGround();
}

}  // namespace bw
