/*
 * Times an unbroken squish in fixed steps and restarts the current level once it outlasts the
 * limit. One step without a squish, or without a volume component to ask, ends the run.
 */
#include "game_flow/on_squish_respawner.h"

#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "character/capsule_volume_integrity.h"
#include "game_flow/in_scene_level_manager.h"
#include "game_flow/rumble.h"

namespace bw {

void OnSquishRespawner::FixedUpdate() {
  bool squished = false;
  if (CapsuleVolumeIntegrity* v = m_VolumePreserver.get()) squished = v->m_IsBeingSquished;
  if (!squished) {
    m_IsSquishing = false;
    return;
  }
  float now = time().fixedTime;
  // Only the first squished step stamps the start. With a limit of 0.5 and a start at 10.0, the
  // step at 10.5 does not respawn yet; a later one does.
  if (!m_IsSquishing) m_LastSquishTime = now;
  m_IsSquishing = true;
  if (now - m_LastSquishTime > m_SquishTime) Respawn();
}

void OnSquishRespawner::Respawn() {
  RumbleOnDeath(scene());
  if (InSceneLevelManager* lm = InSceneLevelManager::Get()) {
    lm->StartLevel(lm->GetCurrentLevelIndex(), false);
    lm->CorrectCamera();
  }
}

BW_COMPONENT(OnSquishRespawner, order::Default) {
  BW_FIELDS(t, m_VolumePreserver, m_SquishTime, m_LastSquishTime, m_IsSquishing);
  t.Operation("Respawn", &OnSquishRespawner::Respawn);
}

}  // namespace bw
