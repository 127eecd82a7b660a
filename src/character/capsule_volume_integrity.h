// Gives the kinematic character a solid shape that physics objects collide with, pushes
// the character out when something presses into it, and reports crushing.
#pragma once

#include "platform/scene/core.h"

namespace bw {

class Rigidbody3D;
class CapsuleCollider;
class ControlledCapsuleCollider;

class CapsuleVolumeIntegrity : public Component {
 public:
  Ref<Rigidbody3D> m_RigidBody;
  Ref<ControlledCapsuleCollider> m_ControlledCollider;
  Ref<CapsuleCollider> m_CapsuleCollider;
  float m_CheckDistance = 0.02f;
  float m_SquishRadius = 0.05f;
  bool m_IsActive = true;
  bool m_IsBeingSquished = false;

  void Reset() override;
  void Awake() override;
  void FixedUpdate() override;
  void OnCollisionEnter(const Collision3D& a_Collision) override { PushOut(a_Collision); }
  void OnCollisionStay(const Collision3D& a_Collision) override { PushOut(a_Collision); }

  void ToggleCollisionsActive() { m_IsActive = !m_IsActive; }
  bool IsBeingSquished() const { return m_IsBeingSquished; }

 private:
  void PushOut(const Collision3D& a_Collision);
};

}  // namespace bw
