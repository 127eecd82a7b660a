#include "platform/scene/reflect.h"

#include <map>
#include <unordered_map>

#include <cxxabi.h>

#include <cstdlib>

namespace bw {

TypeRegistry& TypeRegistry::Get() {
  static TypeRegistry r;
  return r;
}

namespace {
// A scene load looks a type up by name and by C++ type for every component it builds; types
// are only ever added, so the index catches up with the list when it has grown.
struct TypeIndex {
  size_t indexed = 0;
  std::map<std::string, const ComponentType*, std::less<>> byName;
  std::unordered_map<std::type_index, const ComponentType*> byType;
};
const TypeIndex& IndexOf(const TypeRegistry& registry) {
  static std::unordered_map<const TypeRegistry*, TypeIndex> indexes;
  TypeIndex& idx = indexes[&registry];
  const auto& types = registry.types();
  for (; idx.indexed < types.size(); ++idx.indexed) {
    const ComponentType* t = types[idx.indexed].get();
    idx.byName.emplace(t->name, t);  // the first of one name is the one found
    idx.byType.emplace(t->cppType, t);
  }
  return idx;
}
}  // namespace

const ComponentType* TypeRegistry::Find(std::string_view name) const {
  const auto& byName = IndexOf(*this).byName;
  auto it = byName.find(name);
  return it == byName.end() ? nullptr : it->second;
}

const ComponentType* TypeRegistry::Find(std::type_index ti) const {
  const auto& byType = IndexOf(*this).byType;
  auto it = byType.find(ti);
  return it == byType.end() ? nullptr : it->second;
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
