#include "level_objects/effects/dash_arrow.h"

#include <typeinfo>

#include "abilities/ability_module_manager.h"
#include "abilities/ground/dash_module.h"
#include "input/player_input.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

BW_COMPONENT(DashArrow, order::Visuals) {
  BW_FIELDS(t, m_PlayerInput, m_ModuleManager, m_Arrow, m_MaxLength);
}

void DashArrow::Update() {
  const AbilityModuleManager* manager = m_ModuleManager.get();
  AbilityModule* module = manager ? manager->GetModuleWithName("Dash") : nullptr;
  // Exactly a dash: a module derived from it may aim some other way.
  if (!module || typeid(*module) != typeid(DashModule)) return;
  auto* dash = static_cast<DashModule*>(module);
  Transform* arrow = m_Arrow.get();
  if (!arrow) return;
  PlayerInput* input = m_PlayerInput.get();
  // A locked dash cannot start whatever its own state says: no arrow for an ability the
  // character has not got yet.
  const bool show = !dash->IsLocked() && dash->CanStartDash() && input && input->DoesInputExist("Aim");
  if (show) {
    if (auto aim = input->GetDirectionInput("Aim")) {
      const Vec2 a = aim->m_ClampedInput;
      const Vec3 d = Vec3(a.x, a.y, 0).Normalized();
      if (d.SqrMagnitude() > 0) arrow->SetRotation(Quat::LookRotation(d, Vec3(0, 0, -1)));
      arrow->SetLocalScale({1, 1, m_MaxLength * a.Magnitude()});
    }
  }
  if (arrow->gameObject().activeSelf() != show) arrow->gameObject().SetActive(show);
}

}  // namespace bw
