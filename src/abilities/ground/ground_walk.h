// The walking step that crouching and sprinting share with the controller's own
// movement, run with a module's own constants.
#pragma once

namespace bw {

class GroundedCharacterController;
class ControlledCollider;

struct WalkConstants {
  float m_Acceleration = 0;
  float m_SpeedLimit = 0;
  float m_BrakeDeceleration = 0;
  float m_Friction = 0;
};

// a_MayJump: whether a buffered jump may leave this walk (a crouch under a low ceiling
// may not).
void WalkStep(GroundedCharacterController& a_Controller, ControlledCollider& a_Collider, const WalkConstants& a_Constants,
              bool a_MayJump);

}  // namespace bw
