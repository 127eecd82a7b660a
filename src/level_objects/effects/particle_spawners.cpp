#include "level_objects/effects/particle_spawners.h"

#include "character/cc_state.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"
#include "platform/render/particles.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

// With the visuals: after the character's step has made this step's contacts.
BW_COMPONENT(OnCollisionParticleSpawner, order::Visuals) {
  BW_FIELDS(t, m_Collider, m_Threshold, m_ParticleSystem, m_EmissionCount);
}

BW_COMPONENT(OnJumpParticleSpawner, order::Visuals) {
  BW_FIELDS(t, m_CharacterController, m_Collider, m_ParticleSystem, m_EmissionCount);
  t.Operation("SpawnParticles", &OnJumpParticleSpawner::SpawnParticles);
}

BW_COMPONENT(OnRunParticleSpawner, order::Visuals) {
  BW_FIELDS(t, m_Collider, m_LowThreshold, m_HighThreshold, m_ParticleSystem, m_LowEmissionCount,
            m_HighEmissionCount);
}

BW_COMPONENT(OnWallSlideParticleSpawner, order::Visuals) {
  BW_FIELDS(t, m_Collider, m_Threshold, m_ParticleSystem, m_EmissionCount);
}

void EmitBurstAt(ParticleEmitter& a_Emitter, Vec3 a_Point, Vec3 a_Normal, int a_Count) {
  Transform& t = a_Emitter.transform();
  t.SetPosition(a_Point);
  if (a_Normal.SqrMagnitude() > 0) t.SetRotation(Quat::LookRotation(a_Normal, Vec3(0, 0, -1)));
  a_Emitter.Emit(a_Count);
}

namespace {
Vec3 Flat(Vec2 v) { return {v.x, v.y, 0}; }
}  // namespace

void OnCollisionParticleSpawner::FixedUpdate() {
  const ControlledCapsuleCollider* c = m_Collider.get();
  ParticleEmitter* e = m_ParticleSystem.get();
  if (!c || !e) return;
  for (const CapsuleCollisionOccurrance& hit : c->GetCollisionInfo())
    if (hit.m_VelocityLossPure.Magnitude() >= m_Threshold) EmitBurstAt(*e, hit.m_Point, hit.m_Normal, m_EmissionCount);
}

static void JumpDust(void* self) { static_cast<OnJumpParticleSpawner*>(self)->SpawnParticles(); }

void OnJumpParticleSpawner::OnEnable() {
  m_Subscribed = m_CharacterController.get();
  if (m_Subscribed) m_Subscribed->SubscribeOnJump(EventCallback{&JumpDust, this});
}

void OnJumpParticleSpawner::OnDisable() {
  // The controller may be gone first; the reference says so.
  if (m_Subscribed && m_CharacterController.get() == m_Subscribed)
    m_Subscribed->UnsubscribeOnJump(EventCallback{&JumpDust, this});
  m_Subscribed = nullptr;
}

void OnJumpParticleSpawner::SpawnParticles() {
  const ControlledCapsuleCollider* c = m_Collider.get();
  ParticleEmitter* e = m_ParticleSystem.get();
  if (!c || !e) return;
  const CGroundedInfo& ground = c->GetGroundedInfo();
  const CSideCastInfo& side = c->GetSideCastInfo();
  if (c->IsGrounded()) {
    EmitBurstAt(*e, ground.GetPoint(), Flat(ground.GetNormal()), m_EmissionCount);
  } else if (side.m_WallCastCount >= 2) {
    EmitBurstAt(*e, side.GetSidePoint(), Flat(side.GetSideNormal()), m_EmissionCount);
  } else {
    const Vec3 up = c->GetUpDirection();
    EmitBurstAt(*e, c->GetDownCenter() - up * c->GetRadius(), up, m_EmissionCount);
  }
}

void OnRunParticleSpawner::FixedUpdate() {
  const ControlledCapsuleCollider* c = m_Collider.get();
  ParticleEmitter* e = m_ParticleSystem.get();
  if (!c || !e || !c->IsGrounded()) return;
  const CGroundedInfo& ground = c->GetGroundedInfo();
  const Vec2 v = c->GetVelocity();
  const float s = Vec2::Dot(v, CState::GetDirectionAlongNormal(v, ground.GetNormal()));
  if (s < m_LowThreshold) return;
  const int count = s >= m_HighThreshold ? m_HighEmissionCount : m_LowEmissionCount;
  EmitBurstAt(*e, ground.GetPoint(), Flat(ground.GetNormal()), count);
}

void OnWallSlideParticleSpawner::FixedUpdate() {
  const ControlledCapsuleCollider* c = m_Collider.get();
  ParticleEmitter* e = m_ParticleSystem.get();
  if (!c || !e) return;
  const CSideCastInfo& side = c->GetSideCastInfo();
  if (side.m_WallCastCount < 2) return;
  const Vec2 v = c->GetVelocity();
  const float s = Vec2::Dot(v, CState::GetDirectionAlongNormal(v, side.GetSideNormal()));
  if (s >= m_Threshold) EmitBurstAt(*e, side.GetSidePoint(), Flat(side.GetSideNormal()), m_EmissionCount);
}

}  // namespace bw
