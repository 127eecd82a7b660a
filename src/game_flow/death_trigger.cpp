/*
 * Holds three trigger volumes. Both death triggers filter the entering collider through
 * IsLiveCharacter, log, rumble, and then ask their own level singleton for the respawn: the
 * switcher for one, the in-scene manager for the other. The third only stores its index in the
 * switcher.
 */
#include "game_flow/death_trigger.h"

#include "game_flow/my_death_trigger.h"
#include "game_flow/respawn_point_setter.h"
#include "game_flow/rumble.h"
#include "platform/base/log.h"
#include "platform/physics/physics3d.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "character/controlled_capsule_collider.h"
#include "game_flow/in_scene_level_manager.h"
#include "game_flow/in_scene_level_switcher.h"

namespace bw {

namespace {
// The character's capsule on the entering collider's object, when its collisions are on.
// `requireEnabled` is the in-scene manager's stricter test.
bool IsLiveCharacter(Collider3D* other, bool requireEnabled) {
  if (!other) return false;
  auto* cc = other->gameObject().GetComponent<ControlledCapsuleCollider>();
  if (!cc) return false;
  // DeathTrigger passes false here, so a disabled capsule still counts there while its collisions
  // are active.
  if (requireEnabled && !cc->enabled()) return false;
  return cc->m_CollisionsActive;
}
}  // namespace

void DeathTrigger::OnTriggerEnter(Collider3D* other) {
  if (!IsLiveCharacter(other, false)) return;
  log::Info("Death triggered by: " + name());
  RumbleOnDeath(scene());
  if (InSceneLevelSwitcher* sw = InSceneLevelSwitcher::Get()) sw->Respawn();
}

void MyDeathTrigger::OnTriggerEnter(Collider3D* other) {
  if (!IsLiveCharacter(other, true)) return;
  log::Info("Death triggered by: " + name());
  RumbleOnDeath(scene());
  if (InSceneLevelManager* lm = InSceneLevelManager::Get()) {
    // Starting the current level again is what respawns the character; without a manager the death
    // is still logged and rumbled.
    lm->StartLevel(lm->GetCurrentLevelIndex(), false);
    lm->CorrectCamera();
  }
}

// The entering collider is not examined, and nothing is moved here.
void RespawnPointSetter::OnTriggerEnter(Collider3D*) {
  if (InSceneLevelSwitcher* sw = InSceneLevelSwitcher::Get()) sw->m_CurrentIndex = m_Index;
}

BW_COMPONENT(DeathTrigger, order::Default) {}
BW_COMPONENT(MyDeathTrigger, order::Default) {}
BW_COMPONENT(RespawnPointSetter, order::Default) { t.Field("m_Index", &RespawnPointSetter::m_Index); }

}  // namespace bw
