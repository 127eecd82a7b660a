// The shared scene fields of ability modules, for the .cpp files that declare modules.
#pragma once

#include "abilities/ability_module.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

template <class T>
void DescribeAbilityModuleFields(RecordBuilder<T>& t) {
  BW_FIELDS(t, m_Priority, m_ModuleName, m_IsLocked);
}

}  // namespace bw
