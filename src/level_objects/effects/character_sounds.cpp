#include "level_objects/effects/character_sounds.h"

#include <algorithm>

#include "abilities/ability_module.h"
#include "abilities/ability_module_manager.h"
#include "character/cc_state.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"
#include "platform/io/audio.h"
#include "platform/physics/physics3d.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

BW_COMPONENT(CharacterSounds, order::Visuals) {
  BW_FIELDS(t, m_CharacterController, m_Collider, m_JumpClip, m_JumpVolume, m_QuietForModules, m_LandClip,
            m_LandVolume, m_LandThreshold, m_LandFullAt, m_StepClip, m_StepVolume, m_StepSpeed, m_StepInterval,
            m_MinGap, m_PitchJitter);
}

BW_COMPONENT(TriggerSound, order::Default) {
  BW_FIELDS(t, m_Clip, m_Volume, m_Tag);
}

static void JumpSound(void* self) { static_cast<CharacterSounds*>(self)->OnJump(); }

void CharacterSounds::OnEnable() {
  m_Subscribed = m_CharacterController.get();
  if (m_Subscribed) m_Subscribed->SubscribeOnJump(EventCallback{&JumpSound, this});
}

void CharacterSounds::OnDisable() {
  if (m_Subscribed && m_CharacterController.get() == m_Subscribed)
    m_Subscribed->UnsubscribeOnJump(EventCallback{&JumpSound, this});
  m_Subscribed = nullptr;
}

void CharacterSounds::Play(const std::string& a_Clip, float a_Volume) {
  if (a_Clip.empty() || a_Volume <= 0) return;
  const float pitch = 1 + m_Rng.Range(-m_PitchJitter, m_PitchJitter);
  if (Audio::Of(scene()).PlayOneShot(a_Clip, AudioGroup::SFX, a_Volume, pitch)) ++m_Plays;
}

void CharacterSounds::OnJump() {
  const GroundedCharacterController* cc = m_CharacterController.get();
  const AbilityModuleManager* manager = cc ? cc->GetAbilityModuleManager() : nullptr;
  if (const AbilityModule* m = manager ? manager->GetCurrentModule() : nullptr)
    if (std::find(m_QuietForModules.begin(), m_QuietForModules.end(), m->GetName()) != m_QuietForModules.end()) return;
  Play(m_JumpClip, m_JumpVolume);
}

void CharacterSounds::FixedUpdate() {
  const ControlledCapsuleCollider* c = m_Collider.get();
  if (!c) return;
  const float now = time().fixedTime;
  float hardest = 0;
  for (const CapsuleCollisionOccurrance& hit : c->GetCollisionInfo())
    if (hit.m_Normal.y > 0.5f) hardest = std::max(hardest, hit.m_VelocityLossPure.Magnitude());
  if (hardest >= m_LandThreshold && now - m_LastLand >= m_MinGap) {
    m_LastLand = now;
    const float span = std::max(0.001f, m_LandFullAt - m_LandThreshold);
    Play(m_LandClip, m_LandVolume * mathf::Lerp(0.45f, 1.0f, (hardest - m_LandThreshold) / span));
    m_StepTimer = 0;
  }
  // Steps: faster running steps more often.
  if (!c->IsGrounded()) {
    m_StepTimer = 0;
    return;
  }
  const Vec2 v = c->GetVelocity();
  const float s = Vec2::Dot(v, CState::GetDirectionAlongNormal(v, c->GetGroundedInfo().GetNormal()));
  if (s < m_StepSpeed) {
    m_StepTimer = 0;
    return;
  }
  m_StepTimer += time().fixedDeltaTime * std::clamp(s / (m_StepSpeed * 3), 0.5f, 1.6f);
  if (m_StepTimer >= m_StepInterval) {
    m_StepTimer -= m_StepInterval;
    Play(m_StepClip, m_StepVolume);
  }
}

void TriggerSound::OnTriggerEnter(Collider3D* a_Other) {
  if (!a_Other || !a_Other->gameObject().CompareTag(m_Tag)) return;
  if (Audio::Of(scene()).PlayOneShot(m_Clip, AudioGroup::SFX, m_Volume, 1)) ++m_Plays;
}

}  // namespace bw
