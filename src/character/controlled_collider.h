// The collider interface that controllers and ability modules program against. The
// character is not a physics body: its collider moves itself by sweeping.
#pragma once

#include "platform/scene/core.h"
#include "platform/base/layer_mask.h"
#include "platform/base/math.h"

namespace bw {

class CGroundedInfo;
class CSideCastInfo;
class CEdgeCastInfo;
enum class RotateMethod : int;

class ControlledCollider : public Component {
 public:
  LayerMask m_LayerMask;  // layers the capsule collides with and probes
  Vec2 m_Velocity;        // units per second
  Vec2 m_PrevVelocity;    // before the last UpdateWithVelocity
  bool m_CollisionsActive = true;

  virtual void SetPosition(Vec3 a_Position) { transform().SetPosition(a_Position); }
  virtual void SetRotation(Quat a_Rotation) { transform().SetRotation(a_Rotation); }
  virtual void UpdateWithVelocity(Vec2 a_Velocity) = 0;
  virtual void UpdateContextInfo() = 0;
  virtual bool IsGrounded() const = 0;
  virtual const CGroundedInfo& GetGroundedInfo() const = 0;
  virtual bool IsCompletelyTouchingWall() const = 0;
  virtual bool IsPartiallyTouchingWall() const = 0;
  virtual const CSideCastInfo& GetSideCastInfo() const = 0;
  virtual bool IsTouchingEdge() const = 0;
  virtual const CEdgeCastInfo& GetEdgeCastInfo() const = 0;
  virtual void AddColPoint(Transform* a_Parent, Vec3 a_Point, Vec3 a_Normal) = 0;
  virtual void ClearColPoints() = 0;
  virtual bool CanAlignWithNormal(Vec3 /*a_Normal*/, RotateMethod /*a_Method*/) { return false; }
  virtual void RotateToAlignWithNormal(Vec3 /*a_Normal*/, RotateMethod /*a_Method*/) {}

  Vec2 GetVelocity() const { return m_Velocity; }
  // A plain write: nothing moves until the next UpdateWithVelocity.
  void SetVelocity(Vec2 a_Velocity) { m_Velocity = a_Velocity; }
  Vec2 GetPreviousVelocity() const { return m_PrevVelocity; }
  LayerMask GetLayerMask() const { return m_LayerMask; }
  void ToggleCollisionsActive() { m_CollisionsActive = !m_CollisionsActive; }
  bool AreCollisionsActive() const { return m_CollisionsActive; }
};

}  // namespace bw
