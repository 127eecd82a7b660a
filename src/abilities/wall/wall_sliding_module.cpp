/*
 * Moves the character along a wall under gravity, drag and friction, and lets input pointing away
 * from the wall pull it off. IsApplicable checks the contact and gives up the slide when a floor
 * is close below. FixedUpdateModule builds the new velocity from the current one and applies
 * friction last, since friction is capped by the speed left after the other accelerations.
 */
#include "abilities/wall/wall_sliding_module.h"

#include <cmath>

#include "abilities/ability_module_fields.h"
#include "character/cc_state.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"
#include "platform/physics/physics3d.h"

namespace bw {

BW_COMPONENT(WallSlidingModule, order::Default) {
  DescribeAbilityModuleFields(t);
  BW_FIELDS(t, m_SlideFriction, m_SlideGravity, m_ApplyFrictionIfGoingUpwards, m_EscapeCornerRaycastDistance,
               m_EscapeVelocity, m_HonorJumpCut, m_UseSameGravityForAllSlopes);
}

bool WallSlidingModule::IsApplicable() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c || c->IsGrounded() || !c->GetSideCastInfo().m_HasHitSide) return false;
  if (!(GetIsActive() ? c->IsPartiallyTouchingWall() : c->IsCompletelyTouchingWall())) return false;
  ComputeWallFrame();
  if (!c->CanAlignWithNormal(m_UpDirection, RotateMethod::FromBottom)) return false;
  // Rising or resting along the wall skips the floor test, so only a descent can be cut off by it.
  if (Vec2::Dot(c->GetVelocity(), m_UpDirection.xy()) >= 0) return true;
  // Ground just below along the wall: let go so the landing is an ordinary one instead of
  // a slide into the corner.
  const float reach = c->GetRadius() + m_EscapeCornerRaycastDistance;
  // The ray follows the wall, not the vertical. With a radius of 0.3 and the default distance of
  // 0.5 it is 0.8 long.
  return !Physics3D::Of(scene()).Raycast(c->GetDownCenter(false), -m_UpDirection, reach, c->GetLayerMask());
}

void WallSlidingModule::FixedUpdateModule() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  GroundedCharacterController* controller = m_CharacterController.get();
  if (!c || !controller) return;
  ComputeWallFrame();
  RotateAlongWall();
  // Runs before the velocity is read, so that a change it makes to it is included in this step.
  if (m_HonorJumpCut) controller->UpdateJumpCut();
  const Vec2 v = c->GetVelocity();
  const Vec2 n = m_WallNormal.xy();
  const Vec2 up = m_UpDirection.xy();
  Vec2 e = controller->GetDirectedInputMovement() * m_EscapeVelocity;
  if (m_WallNormal.y >= 0.1f) e = Vec2();  // a wall that faces upward is left by walking
  if (Vec2::Dot(e, n) > 0) {
    // Pushing away: the snap would undo the escape.
  } else {
    e = Vec2();
    SnapToWall();
  }
  Vec2 g = -up * m_SlideGravity;
  // With an up direction of (0.6, 0.8), a gravity of 40 becomes 32; with the flag set it stays 40
  // on every slope.
  if (!m_UseSameGravityForAllSlopes) g *= Vec2::Dot(-up, Vec2(0, -1));
  const Vec2 k = v.Normalized() * (-0.5f * v.SqrMagnitude() * controller->GetDragConstant());
  Vec2 next = v + (e + g + k) * time().fixedDeltaTime;
  next += GetFrictionAlongWall(next);
  c->UpdateWithVelocity(next);
}

Vec2 WallSlidingModule::GetFrictionAlongWall(Vec2 a_Velocity) const {
  const Vec2 t = CState::GetDirectionAlongNormal(a_Velocity, m_WallNormal.xy());
  if (!m_ApplyFrictionIfGoingUpwards && t.y > 0) return Vec2();
  const Vec2 f = -t * (m_SlideFriction * time().fixedDeltaTime);
  const Vec2 stop = -t * std::fabs(Vec2::Dot(a_Velocity, -t));
  // The smaller change wins. With a step of 0.02 s, friction is 34 * 0.02 = 0.68: a speed of 5
  // along the wall loses 0.68, while a speed of 0.3 loses just 0.3 and stops.
  return stop.Magnitude() > f.Magnitude() ? f : stop;
}

}  // namespace bw
