// The pose of the character's capsule (centre, up axis, straight length) and the
// feasibility questions asked before committing to a change of pose. Copies are scratch
// poses that never touch the scene.
#pragma once

#include <memory>

#include "platform/base/math.h"
#include "platform/base/ref.h"

namespace bw {

class ControlledCapsuleCollider;

// Which point stays fixed when the length changes. As a restore method, None means
// "grow back the same way it shrank".
enum class CapsuleResizeMethod : int { FromCenter = 0, FromBottom = 1, FromTop = 2, None = 3 };
// Pivot of a rotation.
enum class RotateMethod : int { FromCenter = 0, FromBottom = 1, FromTop = 2 };

class CapsuleTransform {
 public:
  Ref<ControlledCapsuleCollider> m_CapsuleCollider;  // owner and settings source
  Vec3 m_Position;
  Vec3 m_UpDirection;
  float m_Length = 0;
  CapsuleResizeMethod m_LastResizeMethod = CapsuleResizeMethod::FromCenter;
  bool m_IsCopy = false;

  std::shared_ptr<CapsuleTransform> CreateCopy() const;

  Vec3 GetPosition() const { return m_Position; }
  Vec3 GetUpDirection() const { return m_UpDirection; }
  float GetLength() const { return m_Length; }
  Vec3 GetRightDirection() const { return Vec3::Cross(m_UpDirection, Vec3::Forward()); }
  Quat GetRotation() const { return Quat::LookRotation(Vec3::Forward(), m_UpDirection); }
  // With a_UseOriginalLength: where that sphere centre would be after growing back to the
  // default length, if growing back is possible.
  Vec3 GetUpCenter(bool a_UseOriginalLength = false) const;
  Vec3 GetDownCenter(bool a_UseOriginalLength = false) const;

  void SetPosition(Vec3 a_Position);
  void Move(Vec3 a_Movement);
  void SetUpCenter(Vec3 a_Position);
  void SetDownCenter(Vec3 a_Position);
  void SetUpDirection(Vec3 a_NewUpDirection);
  void Rotate(Vec3 a_NewUpDirection, RotateMethod a_Method);
  void SetLength(float a_Length, CapsuleResizeMethod a_Method, CapsuleResizeMethod a_RestoreMethod);
  void OverrideValues(const CapsuleTransform& a_ToCopyFrom);

  bool CanExistHere() const;
  bool CanMove(Vec3 a_Movement, bool a_UseMargin) const;
  bool CanRotate(Vec3 a_NewUpDirection, RotateMethod a_Method) const;
  bool CanBeResized(float a_Length, CapsuleResizeMethod a_Method) const;
  bool IsBeingSquished(float a_SquishRadius) const;

 private:
  void PushPosition() const;
  void PushRotation() const;
  void PushPose() const;
  bool Overlaps(Vec3 a_Bottom, Vec3 a_Top, float a_Radius) const;
  float Radius() const;
};

}  // namespace bw
