// Dust that reads the character's movement and never changes it: bursts where it hits
// something hard, where it jumps from, under its feet while it runs and along a wall it
// slides down. Each burst moves one emitter to the contact and turns it to the contact's
// normal (the emitter's default direction, 90 degrees, then points out of the surface).
#pragma once

#include "platform/base/math.h"
#include "platform/scene/core.h"

namespace bw {

class ControlledCapsuleCollider;
class GroundedCharacterController;
class ParticleEmitter;

// Places `a_Emitter` at `a_Point` facing along `a_Normal` (world -Z as the up hint) and
// emits `a_Count` particles. Shared by the spawners and their tests.
void EmitBurstAt(ParticleEmitter& a_Emitter, Vec3 a_Point, Vec3 a_Normal, int a_Count);

class OnCollisionParticleSpawner : public Component {
 public:
  Ref<ControlledCapsuleCollider> m_Collider;
  float m_Threshold = 5;
  Ref<ParticleEmitter> m_ParticleSystem;
  int m_EmissionCount = 10;

  void FixedUpdate() override;
};

class OnJumpParticleSpawner : public Component {
 public:
  Ref<GroundedCharacterController> m_CharacterController;
  Ref<ControlledCapsuleCollider> m_Collider;
  Ref<ParticleEmitter> m_ParticleSystem;
  int m_EmissionCount = 10;

  void SpawnParticles();
  void OnEnable() override;
  void OnDisable() override;

 private:
  GroundedCharacterController* m_Subscribed = nullptr;
};

class OnRunParticleSpawner : public Component {
 public:
  Ref<ControlledCapsuleCollider> m_Collider;
  float m_LowThreshold = 2;
  float m_HighThreshold = 6;
  Ref<ParticleEmitter> m_ParticleSystem;
  int m_LowEmissionCount = 1;
  int m_HighEmissionCount = 2;

  void FixedUpdate() override;
};

class OnWallSlideParticleSpawner : public Component {
 public:
  Ref<ControlledCapsuleCollider> m_Collider;
  float m_Threshold = 1;
  Ref<ParticleEmitter> m_ParticleSystem;
  int m_EmissionCount = 1;

  void FixedUpdate() override;
};

}  // namespace bw
