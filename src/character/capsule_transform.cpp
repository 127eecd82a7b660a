/*
 * Keeps a capsule as a centre, an up axis and a straight length, derives both sphere centres from
 * them, and tests candidate poses against the scene. Setters change the stored values first and
 * then push them to the owner's scene transform, a step that copies skip. The feasibility tests
 * change nothing and end in an overlap check or a sweep that uses the owner's layer mask and
 * margins, so a caller can ask first and commit afterwards. Without an owner nothing is pushed and
 * the tests find no obstacle.
 */
#include "character/capsule_transform.h"

#include "character/controlled_capsule_collider.h"
#include "platform/physics/physics3d.h"

namespace bw {

// A copy shares the owner, so its tests use the same mask and margins. Fields are carried over one
// by one, so a new pose field must be added here and in OverrideValues.
std::shared_ptr<CapsuleTransform> CapsuleTransform::CreateCopy() const {
  auto copy = std::make_shared<CapsuleTransform>();
  copy->m_CapsuleCollider = m_CapsuleCollider;
  copy->m_Position = m_Position;
  copy->m_UpDirection = m_UpDirection;
  copy->m_Length = m_Length;
  copy->m_LastResizeMethod = m_LastResizeMethod;
  copy->m_IsCopy = true;
  return copy;
}

float CapsuleTransform::Radius() const {
  auto* c = m_CapsuleCollider.get();
  return c ? c->GetRadius() : 0.0f;
}

// With a_UseOriginalLength a shortened capsule answers for its default length, depending on which
// point m_LastResizeMethod holds fixed. A top-fixed capsule needs no correction here because its
// upper centre stays put.
Vec3 CapsuleTransform::GetUpCenter(bool a_UseOriginalLength) const {
  Vec3 upCenter = m_Position + m_UpDirection * (m_Length * 0.5f);
  auto* owner = m_CapsuleCollider.get();
  if (!a_UseOriginalLength || !owner) return upCenter;
  const float defaultLength = owner->GetDefaultLength();
  if (m_Length == defaultLength) return upCenter;
  switch (m_LastResizeMethod) {
    case CapsuleResizeMethod::FromCenter:
      return m_Position + m_UpDirection * (defaultLength * 0.5f);
    case CapsuleResizeMethod::FromBottom:
      // Probes look where the head would be after standing up, but only if it can.
      if (owner->m_CapsuleTransform->CanBeResized(defaultLength, CapsuleResizeMethod::FromBottom))
        return GetDownCenter(false) + m_UpDirection * defaultLength;
      return upCenter;
    default:
      return upCenter;
  }
}

// Mirror of GetUpCenter, so here FromTop is the case to work out. With default length 1, current
// length 0.4 and the upper centre at height 1, the result drops from 0.6 to 0 if the resize test
// passes.
Vec3 CapsuleTransform::GetDownCenter(bool a_UseOriginalLength) const {
  Vec3 downCenter = m_Position - m_UpDirection * (m_Length * 0.5f);
  auto* owner = m_CapsuleCollider.get();
  if (!a_UseOriginalLength || !owner) return downCenter;
  const float defaultLength = owner->GetDefaultLength();
  if (m_Length == defaultLength) return downCenter;
  switch (m_LastResizeMethod) {
    case CapsuleResizeMethod::FromCenter:
      return m_Position - m_UpDirection * (defaultLength * 0.5f);
    case CapsuleResizeMethod::FromTop:
      if (owner->m_CapsuleTransform->CanBeResized(defaultLength, CapsuleResizeMethod::FromTop))
        return GetUpCenter(false) - m_UpDirection * defaultLength;
      return downCenter;
    default:
      return downCenter;
  }
}

void CapsuleTransform::PushPosition() const {
  if (m_IsCopy) return;
  if (auto* owner = m_CapsuleCollider.get()) owner->transform().SetPosition(m_Position);
}

void CapsuleTransform::PushRotation() const {
  if (m_IsCopy) return;
  if (auto* owner = m_CapsuleCollider.get()) owner->transform().SetRotation(GetRotation());
}

void CapsuleTransform::PushPose() const {
  if (m_IsCopy) return;
  if (auto* owner = m_CapsuleCollider.get()) owner->transform().SetPositionAndRotation(m_Position, GetRotation());
}

void CapsuleTransform::SetPosition(Vec3 a_Position) {
  m_Position = a_Position;
  PushPosition();
}

void CapsuleTransform::Move(Vec3 a_Movement) {
  m_Position += a_Movement;
  PushPosition();
}

void CapsuleTransform::SetUpCenter(Vec3 a_Position) {
  m_Position += a_Position - GetUpCenter(false);
  PushPose();
}

void CapsuleTransform::SetDownCenter(Vec3 a_Position) {
  m_Position += a_Position - GetDownCenter(false);
  PushPose();
}

void CapsuleTransform::SetUpDirection(Vec3 a_NewUpDirection) {
  m_UpDirection = a_NewUpDirection;
  PushRotation();
}

void CapsuleTransform::Rotate(Vec3 a_NewUpDirection, RotateMethod a_Method) {
  // The pivot has to be read before m_UpDirection changes, because both sphere centres are derived
  // from the old axis.
  Vec3 pivot = m_Position;
  if (a_Method == RotateMethod::FromTop) pivot = GetUpCenter(false);
  else if (a_Method == RotateMethod::FromBottom) pivot = GetDownCenter(false);
  Quat q = Quat::FromToRotation(m_UpDirection, a_NewUpDirection);
  if (a_Method != RotateMethod::FromCenter) m_Position = pivot + q * (m_Position - pivot);
  m_UpDirection = a_NewUpDirection;
  PushPose();
}

void CapsuleTransform::SetLength(float a_Length, CapsuleResizeMethod a_Method, CapsuleResizeMethod a_RestoreMethod) {
  // The centre is moved using the old length, so this must precede the assignment to m_Length.
  // Growing from 0.4 to 1 FromBottom with the lower centre at height 0 moves m_Position from 0.2
  // to 0.5, and the lower centre stays at 0.
  if (a_Method == CapsuleResizeMethod::FromTop)
    m_Position = GetUpCenter(false) - m_UpDirection * (a_Length * 0.5f);
  else if (a_Method == CapsuleResizeMethod::FromBottom)
    m_Position = GetDownCenter(false) + m_UpDirection * (a_Length * 0.5f);
  m_Length = a_Length;
  m_LastResizeMethod = a_RestoreMethod == CapsuleResizeMethod::None ? a_Method : a_RestoreMethod;
  PushPosition();
}

// m_IsCopy is left alone, so a live transform can adopt a pose tried out on a copy and still push
// it to the scene.
void CapsuleTransform::OverrideValues(const CapsuleTransform& a_ToCopyFrom) {
  m_CapsuleCollider = a_ToCopyFrom.m_CapsuleCollider;
  m_Position = a_ToCopyFrom.m_Position;
  m_UpDirection = a_ToCopyFrom.m_UpDirection;
  m_Length = a_ToCopyFrom.m_Length;
  m_LastResizeMethod = a_ToCopyFrom.m_LastResizeMethod;
  PushPose();
}

bool CapsuleTransform::Overlaps(Vec3 a_Bottom, Vec3 a_Top, float a_Radius) const {
  auto* owner = m_CapsuleCollider.get();
  if (!owner) return false;
  return Physics3D::Of(owner->scene()).CheckCapsule(a_Bottom, a_Top, a_Radius, owner->GetLayerMask());
}

bool CapsuleTransform::CanExistHere() const {
  auto* owner = m_CapsuleCollider.get();
  if (!owner) return true;
  return !Overlaps(GetDownCenter(false), GetUpCenter(false), Radius() - owner->GetRotateCastMargin());
}

bool CapsuleTransform::CanMove(Vec3 a_Movement, bool a_UseMargin) const {
  auto* owner = m_CapsuleCollider.get();
  if (!owner) return true;
  const Vec3 dir = a_Movement.Normalized();
  const float distance = a_Movement.Magnitude();
  const float m = owner->GetMovementCapsuleCastMargin();
  const float radius = a_UseMargin ? Radius() - owner->GetOptionalMoveCastMargin() : Radius();
  // The sweep starts m behind the capsule and runs m longer, so it ends where the move ends: a
  // move of 0.5 with a margin of 0.1 starts at -0.1 and covers 0.6.
  return !CCState::CorrectCapsuleCast(owner->scene(), GetDownCenter(false) - dir * m, GetUpCenter(false) - dir * m, radius,
                                      dir, distance + m, owner->GetLayerMask());
}

bool CapsuleTransform::CanRotate(Vec3 a_NewUpDirection, RotateMethod a_Method) const {
  auto* owner = m_CapsuleCollider.get();
  if (!owner) return true;
  const float radius = Radius() - owner->GetRotateCastMargin();
  const Quat q = Quat::FromToRotation(m_UpDirection, a_NewUpDirection);
  switch (a_Method) {
    case RotateMethod::FromTop: {
      const Vec3 up = GetUpCenter(false);
      // The vector from pivot to centre is only half a length long, so it is rotated, normalised
      // and stretched to the full length to reach the opposite sphere centre.
      return !Overlaps(up + (q * (m_Position - up)).Normalized() * m_Length, up, radius);
    }
    case RotateMethod::FromBottom: {
      const Vec3 down = GetDownCenter(false);
      return !Overlaps(down, down + (q * (m_Position - down)).Normalized() * m_Length, radius);
    }
    case RotateMethod::FromCenter:
    default:
      return !Overlaps(m_Position - a_NewUpDirection * (m_Length * 0.5f), m_Position + a_NewUpDirection * (m_Length * 0.5f),
                       radius);
  }
}

bool CapsuleTransform::CanBeResized(float a_Length, CapsuleResizeMethod a_Method) const {
  auto* owner = m_CapsuleCollider.get();
  if (!owner || a_Method == CapsuleResizeMethod::None) return true;
  // End-fixed resizes are measured from the owner's live pose even when this is called on a copy,
  // so moving a copy does not change their answer.
  const CapsuleTransform& live = *owner->m_CapsuleTransform;
  const Vec3 liveUp = live.m_UpDirection;
  switch (a_Method) {
    case CapsuleResizeMethod::FromTop: {
      const Vec3 top = live.GetUpCenter(false);
      return !Overlaps(top, top - liveUp * a_Length, Radius() - owner->GetResizeCastMargin());
    }
    case CapsuleResizeMethod::FromBottom: {
      const Vec3 bottom = live.GetDownCenter(false);
      return !Overlaps(bottom, bottom + liveUp * a_Length, Radius() - owner->GetResizeCastMargin());
    }
    default:
      return !Overlaps(m_Position - liveUp * (a_Length * 0.5f), m_Position + liveUp * (a_Length * 0.5f), Radius());
  }
}

bool CapsuleTransform::IsBeingSquished(float a_SquishRadius) const {
  // Uses the caller's radius instead of the capsule's own; a small one reports only geometry that
  // has come close to the axis.
  return Overlaps(GetDownCenter(false), GetUpCenter(false), a_SquishRadius);
}

}  // namespace bw
