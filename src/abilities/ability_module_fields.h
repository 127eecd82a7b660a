// The shared scene fields of ability modules, for the .cpp files that declare modules.
#pragma once

#include "abilities/ability_module.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

template <class T>
void DescribeAbilityModuleFields(RecordBuilder<T>& t) {
  t.Field("m_Priority", &AbilityModule::m_Priority);
  t.Field("m_ModuleName", &AbilityModule::m_ModuleName);
  t.Field("m_IsLocked", &AbilityModule::m_IsLocked);
}

}  // namespace bw
