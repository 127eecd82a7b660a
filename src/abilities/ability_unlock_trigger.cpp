#include "abilities/ability_unlock_trigger.h"

#include "platform/physics/physics3d.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

BW_COMPONENT(AbilityUnlockTrigger, order::Default) {
  BW_FIELDS(t, m_List, m_DisableAfterTriggering);
}

void AbilityUnlockTrigger::OnTriggerEnter(Collider3D* a_Other) {
  if (!a_Other) return;
  // Anything else passing through (a crate, a flower's light) leaves it armed.
  AbilityModuleManager* manager = a_Other->gameObject().GetComponent<AbilityModuleManager>();
  if (!manager) return;
  manager->ApplyAbilityUnlockList(m_List);
  if (m_DisableAfterTriggering) gameObject().SetActive(false);
}

}  // namespace bw
