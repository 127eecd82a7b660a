// A trigger volume that locks or unlocks ability modules by name on the character that
// enters it, so a level can hand out an ability (the jetpack) where it teaches it and
// take it back before its goal.
#pragma once

#include "abilities/ability_module_manager.h"

namespace bw {

class AbilityUnlockTrigger : public Component {
 public:
  AbilityUnlockList m_List;
  bool m_DisableAfterTriggering = false;  // fire once: the trigger's object goes inactive

  void OnTriggerEnter(Collider3D* a_Other) override;
};

}  // namespace bw
