#include "abilities/zipline/jetpack_fuel_bar.h"

#include "abilities/ability_module_manager.h"
#include "abilities/zipline/jetpack_module.h"
#include "platform/render/render_components.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

// With the visuals, after the step that burnt or refilled fuel.
BW_COMPONENT(JetpackFuelBar, order::Visuals) {
  BW_FIELDS(t, m_AbilityManager, m_Back, m_Fill, m_Width);
}

void JetpackFuelBar::LateUpdate() {
  const AbilityModuleManager* manager = m_AbilityManager.get();
  const auto* jetpack = manager ? dynamic_cast<const JetpackModule*>(manager->GetModuleWithName("Jetpack")) : nullptr;
  const float f = jetpack && !jetpack->IsLocked() ? jetpack->GetFuelAs01Factor() : 1.0f;
  m_Shown = f < 1 ? f : -1;
  const float left = -0.5f * m_Width;
  if (LineRenderer* back = m_Back.get()) {
    if (m_Shown < 0)
      back->SetPositionCount(0);
    else
      back->SetPositions({Vec3(left, 0, 0), Vec3(-left, 0, 0)});
  }
  if (LineRenderer* fill = m_Fill.get()) {
    // An empty tank still shows a dot, so the bar reads as a bar.
    if (m_Shown < 0)
      fill->SetPositionCount(0);
    else
      fill->SetPositions({Vec3(left, 0, 0), Vec3(left + m_Width * m_Shown + 0.001f, 0, 0)});
  }
}

}  // namespace bw
