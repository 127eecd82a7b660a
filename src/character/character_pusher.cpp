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
  ++m_Step;
  ControlledCapsuleCollider* collider = m_ControlledCollider.get();
  if (!collider) return;
  const float dt = time().fixedDeltaTime;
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
    // The move stopped the character dead at the body. Walking on with it at the speed it
    // was given keeps the push steady; stopped, the character would fall behind the sliding
    // body and catch it up again and again (a stop-and-start every few steps). A body that
    // did not move off last step is stuck: then the character stays stopped too, and does
    // not run on the spot.
    Transform* bodyT = &body->transform();
    const bool pushedLastStep = m_PushedStep == m_Step - 1 && m_Pushed.get() == bodyT;
    const float moved = (bodyT->position().x - m_PushedX) * (along > 0 ? 1.0f : -1.0f);
    const bool stuck = pushedLastStep && moved < 0.25f * std::fabs(m_PushedSpeed) * dt;
    Vec2 own = collider->GetVelocity();
    if (!stuck && own.x * along < std::fabs(target)) {
      own.x = std::fabs(target) * along;
      collider->SetVelocity(own);
    }
    m_Pushed.Reset(bodyT);
    m_PushedX = bodyT->position().x;
    m_PushedSpeed = target;
    m_PushedStep = m_Step;
  }
}

}  // namespace bw
