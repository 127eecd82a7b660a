#include "platform/scene/reflect.h"

namespace bw {

TypeRegistry& TypeRegistry::Get() {
  static TypeRegistry r;
  return r;
}

const ComponentType* TypeRegistry::Find(std::string_view name) const {
  for (auto& t : m_Types)
    if (t->name == name) return t.get();
  return nullptr;
}

const ComponentType* TypeRegistry::Find(std::type_index ti) const {
  for (auto& t : m_Types)
    if (t->cppType == ti) return t.get();
  return nullptr;
}

ComponentType& TypeRegistry::Add(std::unique_ptr<ComponentType> t) {
  m_Types.push_back(std::move(t));
  return *m_Types.back();
}

std::string ResolveRefTypeName(const std::string& raw) {
  if (raw.empty() || raw[0] != '@') return raw;
  std::string mangled = raw.substr(1);
  for (auto& t : TypeRegistry::Get().types())
    if (mangled == t->cppType.name()) return t->name;
  return mangled;
}

}  // namespace bw
