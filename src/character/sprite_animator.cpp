/*
 * Fixed steps record the last two capsule positions, and Update blends them into a pose for the
 * hook transform. Start has to run first, because it seeds both positions and the sprite's resting
 * height. Update then picks facing and tilt from the collider's contacts, places the hook, and
 * passes the controller's state name to StartAnimation, which plays it and shifts the sprite below
 * the hook.
 */
#include "character/sprite_animator.h"

#include <cmath>

#include "character/capsule_transform.h"
#include "character/cc_state.h"
#include "character/character_controller_base.h"
#include "character/controlled_capsule_collider.h"
#include "platform/base/log.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/render/sprite_anim.h"

namespace bw {

namespace {
constexpr float kRadToDegTilt = 57.29578f;
// Gives the z rotation in degrees that turns straight up onto v. The swapped atan2 arguments
// measure from the y axis: (0, 1) gives 0 and (1, 0) gives -90.
float TiltOf(Vec2 v) { return -std::atan2(v.x, v.y) * kRadToDegTilt; }
}  // namespace

void AnimationOffset::Describe(RecordBuilder<AnimationOffset>& t) {
  BW_FIELDS(t, m_Name, m_Offset);
}

// After the character's step and the moving-point solver, so it samples the final pose.
BW_COMPONENT(SpriteAnimator, order::Visuals) {
  BW_FIELDS(t, m_SpriteAnimator, m_AnimOffsets, m_Prefix, m_SpriteTransformHook, m_CharacterController,
               m_CapsuleCollider, m_MoveSpeedThreshhold);
  t.Enum("m_SpriteInterpolation", &SpriteAnimator::m_SpriteInterpolation,
         {{"None", 0}, {"Interpolate", 1}, {"Extrapolate", 2}});
  BW_FIELDS(t, m_InterpolationLimit, m_BlockRotation);
}

// An assigned capsule wins; otherwise the controller's collider is used if it is a capsule. The
// result can be null, so callers must check it.
ControlledCapsuleCollider* SpriteAnimator::Capsule() const {
  if (ControlledCapsuleCollider* c = m_CapsuleCollider.get()) return c;
  CharacterControllerBase* ctl = m_CharacterController.get();
  return ctl ? dynamic_cast<ControlledCapsuleCollider*>(ctl->GetCollider()) : nullptr;
}

// Tells how far the frame lies past the last fixed step, from 0 to 1. With a 0.02 step, a fixed
// time of 1.0 and a time of 1.015 it gives 0.75.
float SpriteAnimator::FrameFraction() const {
  const Time& t = time();
  if (!(t.fixedDeltaTime > 0)) return 1;
  return mathf::Clamp01((t.time - t.fixedTime) / t.fixedDeltaTime);
}

void SpriteAnimator::Start() {
  ControlledCapsuleCollider* capsule = Capsule();
  if (capsule) {
    // Both samples start equal, so the first blended frames do not slide in from the origin.
    m_CurrentFixedUpdatePosition = m_LastFixedUpdatePosition = capsule->GetCapsuleTransform().GetPosition();
    if (Transform* hook = m_SpriteTransformHook.get()) {
      // The sprite keeps its placement relative to the feet.
      Vec3 spriteWorld = transform().position();
      hook->SetPosition(capsule->GetDownCenter());
      // Moving the hook drags the sprite below it along, so the world position saved beforehand is
      // put back.
      transform().SetPosition(spriteWorld);
    }
  }
  // Read after the hook has moved, because that move changes the sprite's local height.
  m_StartHeight = transform().localPosition().y;
}

void SpriteAnimator::FixedUpdate() {
  ControlledCapsuleCollider* capsule = Capsule();
  if (!capsule) return;
  // The old sample must be shifted before the new one is read, or both would hold the same
  // position.
  m_LastFixedUpdatePosition = m_CurrentFixedUpdatePosition;
  m_CurrentFixedUpdatePosition = capsule->GetCapsuleTransform().GetPosition();
  // Teleports (respawns) are shown at once, not slid across.
  if (Vec3::Distance(m_LastFixedUpdatePosition, m_CurrentFixedUpdatePosition) > m_InterpolationLimit)
    m_LastFixedUpdatePosition = m_CurrentFixedUpdatePosition;
}

Vec3 SpriteAnimator::GetInterpolatedPosition() const {
  const float t = FrameFraction();
  switch (m_SpriteInterpolation) {
    case SpriteInterpolation::Interpolate:
      return Vec3::Lerp(m_LastFixedUpdatePosition, m_CurrentFixedUpdatePosition, t);
    case SpriteInterpolation::Extrapolate: {
      ControlledCapsuleCollider* c = Capsule();
      Vec2 v = c ? c->GetVelocity() : Vec2();
      // Predicts ahead of the newest sample by up to one fixed step. At speed 5, a 0.02 step and a
      // fraction of 0.5 the sprite is drawn 0.05 ahead.
      return Vec3::Lerp(m_CurrentFixedUpdatePosition, m_CurrentFixedUpdatePosition + Vec3(v, 0) * time().fixedDeltaTime, t);
    }
    case SpriteInterpolation::None:
    default: {
      ControlledCapsuleCollider* c = Capsule();
      return c ? c->GetCapsuleTransform().GetPosition() : m_CurrentFixedUpdatePosition;
    }
  }
}

void SpriteAnimator::Update() {
  CharacterControllerBase* controller = m_CharacterController.get();
  ControlledCollider* collider = controller ? controller->GetCollider() : nullptr;
  if (!controller || !collider) {
    log::Error("Sprite animator can't find properly set-up character");
    // Disabling the component keeps the error from being logged again every frame.
    SetEnabled(false);
    return;
  }
  Vec2 v = collider->GetVelocity();
  // Facing follows the velocity when it is fast enough sideways, else the horizontal input; with
  // neither, the previous direction stays.
  if (std::fabs(v.x) >= m_MoveSpeedThreshhold)
    m_LastGoodDirection = v.Normalized();
  else if (Vec2 in = controller->GetInputMovement(); in.x != 0)
    m_LastGoodDirection = Vec2(in.x, 0);

  float mirror = 1, z = 0;
  if (!(m_HasAnimationName && m_CurrentAnimationName.empty())) {
    // Turns the sprite towards the wall whose outward normal is n: a wall on the left has a
    // positive n.x and gives mirror -1. Storing -n keeps that facing after contact ends, until
    // velocity or input replaces it.
    auto faceWall = [&](Vec2 n) {
      Vec2 along = CState::GetDirectionAlongNormal(Vec2(0, 1), n);
      z = TiltOf(along);
      m_LastGoodDirection = -n;
      mirror = n.x <= 0 ? 1.0f : -1.0f;
    };
    // The order sets the priority: ground beats wall, wall beats edge, and the controller's visual
    // up counts only when none of them applies.
    if (collider->IsGrounded()) {
      z = TiltOf(collider->GetGroundedInfo().GetNormal());
      mirror = m_LastGoodDirection.x < 0 ? -1.0f : 1.0f;
    } else if (collider->IsPartiallyTouchingWall()) {
      faceWall(collider->GetSideCastInfo().GetSideNormal());
    } else if (collider->IsTouchingEdge()) {
      faceWall(collider->GetEdgeCastInfo().GetWallNormal().xy());
    } else {
      mirror = m_LastGoodDirection.x < 0 ? -1.0f : 1.0f;
      Vec2 up = controller->GetCurrentVisualUp();
      z = up != Vec2(0, 1) ? TiltOf(up) : 0.0f;
    }
  }
  Transform* hook = m_SpriteTransformHook.get();
  if (!m_BlockRotation) {
    // Covers a tenth of the remaining angle per Update: from 0 towards 30 degrees it gives 3, then
    // 5.7.
    z = m_LastZRot + (z - m_LastZRot) * 0.1f;
    if (hook) hook->SetRotation(Quat::Euler(0, 0, z));
  }
  if (hook) hook->SetLocalScale({mirror, 1, 1});
  m_LastZRot = z;

  if (ControlledCapsuleCollider* capsule = Capsule(); capsule && hook) {
    // While movement is locked the controller's own transform is followed, not the positions
    // sampled in fixed steps.
    Vec3 centre = controller->IsMovementLocked() ? controller->transform().position() : GetInterpolatedPosition();
    const CapsuleTransform& ct = capsule->GetCapsuleTransform();
    hook->SetPosition(centre - ct.GetUpDirection() * (ct.GetLength() * 0.5f));
  }
  // A switched-off controller (a goal holding the character, a cut-scene) keeps a stale
  // state; the pose set from outside (the goal's idle) stays instead.
  if (controller->enabled()) StartAnimation(controller->GetCurrentSpriteState());
}

// Asking for the name already playing returns at once, so that animation is not restarted. The
// current name changes only when something is played.
void SpriteAnimator::StartAnimation(const std::string& a_Name) {
  if (m_HasAnimationName && a_Name == m_CurrentAnimationName) return;
  if (SpriteAnimationPlayer* player = m_SpriteAnimator.get()) {
    if (player->HasState(m_Prefix + a_Name, 0)) {
      m_CurrentAnimationName = a_Name;
      m_HasAnimationName = true;
      player->Play(m_Prefix + a_Name);
    } else if (a_Name == "Dangling") {
      m_CurrentAnimationName = "Idle";
      m_HasAnimationName = true;
      player->Play(m_Prefix + "Idle");
    }
  }
  Vec3 offset;
  // The first entry matching the requested name wins, even if "Idle" was played in its place;
  // without a match the offset is zero.
  for (const AnimationOffset& o : m_AnimOffsets)
    if (o.m_Name == a_Name) {
      offset = o.m_Offset;
      break;
    }
  transform().SetLocalPosition(Vec3(0, m_StartHeight, 0) + offset);
}

}  // namespace bw
