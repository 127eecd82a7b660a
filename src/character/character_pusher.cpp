#include "character/character_pusher.h"

#include <cmath>

#include "character/controlled_capsule_collider.h"
#include "platform/physics/physics3d.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

// Right after the controller's move, before moving level objects and the solver.
BW_COMPONENT(CharacterPusher, order::CharacterPush) {
  BW_FIELDS(t, m_ControlledCollider, m_PushSpeedFactor, m_MaxPushSpeed);
}

void CharacterPusher::Reset() {
  m_ControlledCollider.Reset(gameObject().GetComponent<ControlledCapsuleCollider>());
}

void CharacterPusher::FixedUpdate() {
  ControlledCapsuleCollider* collider = m_ControlledCollider.get();
  if (!collider) return;
  for (const CapsuleCollisionOccurrance& hit : collider->GetCollisionInfo()) {
    Transform* t = hit.m_Transform.get();
    if (!t) continue;
    // Only sideways contacts push; standing on a crate must not slide it away.
    if (std::fabs(hit.m_Normal.y) > 0.5f) continue;
    Rigidbody3D* body = t->gameObject().GetComponentInParent<Rigidbody3D>();
    if (!body || body->isKinematic) continue;
    const float along = -hit.m_Normal.x;  // the push direction, away from the character
    const float speed = hit.m_IncomingVelocityPure.x * along;
    if (speed <= 0) continue;
    const float target = std::fmin(speed * m_PushSpeedFactor, m_MaxPushSpeed) * (along > 0 ? 1.0f : -1.0f);
    Vec3 v = body->velocity();
    if (std::fabs(v.x) < std::fabs(target)) {
      v.x = target;
      body->SetVelocity(v);
      body->WakeUp();
    }
  }
}

}  // namespace bw
