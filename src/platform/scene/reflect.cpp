#include "platform/scene/reflect.h"

#include <cxxabi.h>

#include <cstdlib>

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
  t->id = static_cast<int>(m_Types.size());
  m_Types.push_back(std::move(t));
  return *m_Types.back();
}

std::string ResolveRefTypeName(const std::string& raw) {
  if (raw.empty() || raw[0] != '@') return raw;
  std::string mangled = raw.substr(1);
  for (auto& t : TypeRegistry::Get().types())
    if (mangled == t->cppType.name()) return t->name;
  // A base class with no declaration of its own (ControlledCollider): its C++ name,
  // readable and without our namespace.
  int status = 0;
  char* plain = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  if (status != 0 || !plain) return mangled;
  std::string name = plain;
  std::free(plain);
  if (name.rfind("bw::", 0) == 0) name = name.substr(4);
  return name;
}

}  // namespace bw
