#include "abilities/level_start_ability_lock.h"

#include "character/character_controller_base.h"
#include "platform/base/log.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

BW_COMPONENT(LevelStartAbilityLock, order::Default) {
  BW_FIELDS(t, m_List, m_Character);
  t.Operation("Apply", [](LevelStartAbilityLock& l) { l.Apply(); });
}

bool LevelStartAbilityLock::Apply() {
  CharacterControllerBase* character = m_Character.get();
  if (!character) {
    log::Error("LevelStartAbilityLock \"" + name() + "\": field m_Character is empty");
    return false;
  }
  AbilityModuleManager* manager = character->GetAbilityModuleManager();
  if (!manager) manager = character->gameObject().GetComponent<AbilityModuleManager>();
  if (!manager || !manager->m_Initialised) {
    log::Error("LevelStartAbilityLock \"" + name() + "\": the character \"" + character->name() +
               "\" has no initialised AbilityModuleManager");
    return false;
  }
  manager->ApplyAbilityUnlockList(m_List);
  return true;
}

// The first activation comes before the character may have made its modules; Start
// (after every object of the scene woke) covers it. Later activations are level starts.
void LevelStartAbilityLock::OnEnable() {
  if (m_Started) Apply();
}

void LevelStartAbilityLock::Start() {
  m_Started = true;
  Apply();
}

}  // namespace bw
