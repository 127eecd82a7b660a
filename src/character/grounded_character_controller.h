// The player's controller: a small force model (walk force with ground and air limits,
// gravity along the ground, quadratic drag, braking and friction that never overshoot)
// with buffered jumps, a grace period after leaving the ground and variable jump height.
// Ability modules reuse these operations.
#pragma once

#include <memory>

#include "character/character_controller_base.h"
#include "platform/base/event.h"

namespace bw {

// The header only stores this type in a shared_ptr and hands out its pointer, so a forward
// declaration is enough; code that calls into the button has to include the full class.
class ButtonInput;

class GroundedCharacterController : public CharacterControllerBase {
 public:
  float m_WalkForce = 90;
  float m_WalkForceApplyLimit = 18;
  float m_StoppingForce = 100;
  bool m_ApplyStoppingForceWhenActivelyBraking = true;
  float m_AirControl = 0.6f;
  float m_AirForceApplyLimit = 18;
  float m_DragConstant = 0;
  float m_Gravity = 50;
  bool m_ApplyGravityOnGround = true;
  bool m_ApplyGravityIntoGroundNormal = true;
  float m_FrictionConstant = 8;
  bool m_AlignRotationToGroundedNormal = false;
  float m_JumpVelocity = 32;
  float m_JumpCutVelocity = 0;
  float m_MinAllowedJumpCutVelocity = 30;
  float m_GroundedToleranceTime = 0.1f;
  float m_JumpCacheTime = 0.1f;
  float m_JumpAlignedToGroundFactor = 0;
  float m_HorizontalJumpBoostFactor = 0;
  bool m_ResetVerticalSpeedOnJumpIfMovingDown = true;
  // Feel, on top of the force model; the defaults leave it as it is. A fall never gets
  // faster than m_MaxFallSpeed (0: no cap). In the air without steering, the sideways
  // speed fades by m_AirDrag per second (a fraction of it, 0: kept). Near the top of a
  // jump (upward or downward speed below m_ApexSpeed) with Jump held, gravity is scaled
  // by m_ApexGravityScale: a short hang.
  float m_MaxFallSpeed = 0;
  float m_AirDrag = 0;
  float m_ApexSpeed = 0;
  float m_ApexGravityScale = 1;
  float m_LastJumpPressedTime = 0;
  bool m_JumpInputIsCached = false;
  bool m_JumpCutPossible = false;
  float m_LastJumpTime = 0;
  float m_LastGroundedTime = 0;
  float m_LastTouchingSurfaceTime = 0;
  // Starts as a unit vector pointing straight up, so it holds a valid direction before any ground
  // has been recorded.
  Vec2 m_LastGroundedNormal{0, 1};
  StaticEvent OnJump;  // raised by every jump (effects subscribe)
  // Empty until an input is assigned.
  std::shared_ptr<ButtonInput> m_JumpInput;


  void UpdateController() override;
  void DefaultUpdateMovement() override;
  void SetPlayerInput(PlayerInput* a_PlayerInput) override;
  std::string GetCurrentSpriteStateForDefault() const override;

  void Jump(Vec2 a_Velocity, bool a_OverridePreviousVelocity, bool a_AllowLowJumps, bool a_ConsumeJumpInput);
  void LaunchCharacter(Vec2 a_LaunchVelocity, bool a_OverridePreviousVelocity);
  void StopJumpCut() { m_JumpCutPossible = false; }
  bool TryDefaultJump();
  void UpdateJumpCut();
  void TryAligningWithGround();
  bool DidJustJump() const;
  // The default movement's feel options applied to the velocity of the next step.
  Vec2 ApplyAirFeel(Vec2 a_Next, Vec2 a_Gravity, bool a_Grounded) const;
  bool WasJustGrounded() const;
  // A jump off the ground taken in the last step or two is taken back: the character is
  // put down on the ground it left, at rest. False when it is not such a jump.
  bool TakeBackJumpOffTheGround();

  // Lends the pointer without sharing ownership: it is null while no input is assigned, and must
  // not be kept beyond the life of the button.
  ButtonInput* GetJumpInput() const { return m_JumpInput.get(); }
  bool GetJumpIsCached() const { return m_JumpInputIsCached; }
  float GetGroundedToleranceTime() const { return m_GroundedToleranceTime; }
  float GetLastGroundedTime() const { return m_LastGroundedTime; }
  float GetLastTouchingSurfaceTime() const { return m_LastTouchingSurfaceTime; }
  float GetWalkForce() const { return m_WalkForce; }
  float GetStoppingForceConstant() const { return m_StoppingForce; }
  float GetDragConstant() const { return m_DragConstant; }
  float GetFrictionConstant() const { return m_FrictionConstant; }
  bool GetAlignsToGround() const { return m_AlignRotationToGroundedNormal; }
  float GetJumpVelocity() const { return m_JumpVelocity; }

  // The force helpers from here to GetFriction are const and return their result, so the caller
  // has to apply it.
  float GetInputForce() const;
  float GetInputForceApplyLimit() const;
  Vec2 GetDirectedInputMovement() const;
  Vec2 ClampInputVelocity(Vec2 a_InputMovement, Vec2 a_Velocity, float a_Limit) const;
  Vec2 GetGravity() const;
  Vec2 GetStoppingForce(Vec2 a_Velocity, float a_StoppingForce) const;
  Vec2 GetFriction(Vec2 a_Velocity, Vec2 a_CurrentForce, float a_FrictionConstant) const;

  // Forwards to the public event, so subscribing here or on OnJump directly reaches the same
  // event.
  void SubscribeOnJump(EventCallback a_Callback) { OnJump.Subscribe(a_Callback); }
  void UnsubscribeOnJump(EventCallback a_Callback) { OnJump.Unsubscribe(a_Callback); }

 private:
  // Private, so ability modules can't call these steps and build on the public operations instead.
  void StickToGround();
  bool IsGroundedNow() const;
  Vec2 BrakeAlongGround(Vec2 a_Velocity, float a_Force) const;
};

}  // namespace bw
