/*
 * Rewrites a text label on every fixed step from the ability manager's current module, and resets
 * the object's rotation in LateUpdate, after the frame's Update calls.
 */
#include "character/movement_state_text.h"

#include "abilities/ability_module.h"
#include "abilities/ability_module_manager.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/render/text.h"

namespace bw {

BW_COMPONENT(MovementStateText, order::Visuals) {
  BW_FIELDS(t, m_AbilityModuleManager, m_TextMesh);
}

void MovementStateText::FixedUpdate() {
  TextLabel* label = m_TextMesh.get();
  AbilityModuleManager* manager = m_AbilityModuleManager.get();
  // Without a label there is nothing to write, whereas a missing manager only leads to the
  // "Default" text.
  if (!label) return;
  AbilityModule* m = manager ? manager->GetCurrentModule() : nullptr;
  label->SetText(m ? m->GetName() : std::string("Default"));
}

void MovementStateText::LateUpdate() { transform().SetRotation(Quat::Identity()); }  // stays upright

}  // namespace bw
