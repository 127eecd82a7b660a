// The abilities a level allows: applies its lock list to the character's modules each
// time the level's object becomes active, so a level replayed from the level buttons
// gives its own set rather than whatever a later level unlocked.
#pragma once

#include "abilities/ability_module_manager.h"

namespace bw {

class LevelStartAbilityLock : public Component {
 public:
  AbilityUnlockList m_List;
  Ref<CharacterControllerBase> m_Character;  // scene-set

  void OnEnable() override;
  void Start() override;
  // Applies m_List now; false (with an error naming this object) when there is no
  // character or it has no module manager yet.
  bool Apply();

 private:
  bool m_Started = false;
};

}  // namespace bw
