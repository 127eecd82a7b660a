#include "character/capsule_volume_integrity.h"

#include "character/controlled_capsule_collider.h"
#include "platform/base/log.h"
#include "platform/physics/physics3d.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

// After the moving-point solver, so the solid shape follows the final pose of the step.
BW_COMPONENT(CapsuleVolumeIntegrity, order::VolumeIntegrity) {
  BW_FIELDS(t, m_RigidBody, m_ControlledCollider, m_CapsuleCollider, m_CheckDistance, m_SquishRadius,
               m_IsActive);
}

void CapsuleVolumeIntegrity::Reset() {
  GameObject& go = gameObject();
  m_RigidBody.Reset(go.GetComponent<Rigidbody3D>());
  m_ControlledCollider.Reset(go.GetComponent<ControlledCapsuleCollider>());
  m_CapsuleCollider.Reset(go.GetComponent<CapsuleCollider>());
}

void CapsuleVolumeIntegrity::Awake() {
  if (!m_RigidBody || !m_ControlledCollider || !m_CapsuleCollider) {
    log::Error("Missing references on CapsuleVolumeIntegrity");
    SetEnabled(false);
    return;
  }
  m_CapsuleCollider->radius = m_ControlledCollider->GetRadius();
  m_CapsuleCollider->height = m_ControlledCollider->GetDefaultLength() + 2 * m_ControlledCollider->GetRadius();
  m_CapsuleCollider->RefreshShape();
}

void CapsuleVolumeIntegrity::FixedUpdate() {
  ControlledCapsuleCollider* controlled = m_ControlledCollider.get();
  if (!controlled) return;
  controlled->CheckForUpdatedPosition();
  m_IsBeingSquished = m_IsActive && controlled->m_CapsuleTransform->IsBeingSquished(m_SquishRadius);
  if (CapsuleCollider* shape = m_CapsuleCollider.get()) {
    const float height = controlled->GetLength() + 2 * controlled->GetRadius();
    if (shape->height != height || shape->radius != controlled->GetRadius()) {
      shape->height = height;
      shape->radius = controlled->GetRadius();
      shape->RefreshShape();
    }
  }
  if (Rigidbody3D* body = m_RigidBody.get()) body->MovePosition(transform().position());
}

void CapsuleVolumeIntegrity::PushOut(const Collision3D& a_Collision) {
  if (!m_IsActive || !enabled()) return;
  ControlledCapsuleCollider* controlled = m_ControlledCollider.get();
  if (!controlled) return;
  // One push per collision: the deepest contact decides, so several contact points of
  // one crate do not add up to more than the crate's actual penetration.
  Vec3 push;
  for (const ContactPoint& contact : a_Collision.contacts) {
    Vec3 n = contact.normal;
    n.z = 0;  // the character moves in the plane of play only
    n = n.Normalized();
    if (n.SqrMagnitude() == 0) continue;
    const float depth = -contact.separation - m_CheckDistance * 0.5f;
    if (depth <= 0) continue;
    const Vec3 candidate = n * (depth + m_CheckDistance * 0.5f);
    if (candidate.SqrMagnitude() > push.SqrMagnitude()) push = candidate;
  }
  if (push.SqrMagnitude() == 0) return;
  controlled->CheckForUpdatedPosition();
  // Swept like every other move: a crate pressing the character against a wall squishes
  // it instead of shoving it into the wall.
  if (controlled->AreCollisionsActive()) {
    auto kept = std::move(controlled->m_Collisions);
    Vec2 unused;
    controlled->TryMove(push, unused);
    controlled->m_Collisions = std::move(kept);
  } else {
    controlled->m_CapsuleTransform->Move(push);
  }
  controlled->UpdateContextInfo();
}

}  // namespace bw
