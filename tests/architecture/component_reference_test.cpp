// docs/components.md lists every component type a scene file may name, with each field's
// kind and default, read from the declarations themselves. The page is written from them:
//   BW_WRITE_DOCS=1 build/test/tests/tests_architecture --gtest_filter='ComponentReference.*'
// and this test fails when a declaration changed and the page was not rewritten.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/base/curves.h"
#include "platform/scene/reflect.h"

namespace bw {
namespace {

// Without a format argument, to_chars gives the shortest text that reads back as the same float
// and ignores the locale, so 0.1f prints as "0.1" on every run. It writes no terminating zero,
// hence the string built from buf up to r.ptr.
std::string Num(float v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// __cxa_demangle returns a malloc'd buffer, so the deleter is free rather than delete. If
// demangling fails, the raw name is kept. Only a leading "bw::" is cut; one inside template
// arguments stays.
std::string Demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  std::string s = status == 0 && d ? d.get() : name;
  if (s.rfind("bw::", 0) == 0) s = s.substr(4);
  return s;
}

// The scene-file name of the component type a reference field wants (an abstract base has
// no scene name: its C++ name is given).
std::string RefTarget(const FieldInfo& f) {
  // An empty result or one still starting with "@" means the name was not resolved. The loop then
  // looks for a registered type whose "@" plus typeid name equals the field's refTypeName.
  const std::string want = ResolveRefTypeName(f.refTypeName);
  if (!want.empty() && want[0] != '@') return want;
  for (auto& t : TypeRegistry::Get().types())
    if ("@" + std::string(t->cppType.name()) == f.refTypeName) return t->name;
  // The + 1 steps over the "@" so that only the mangled name reaches the demangler.
  return Demangle(f.refTypeName.c_str() + 1);
}

std::string KindName(const FieldInfo& f) {
  switch (f.kind) {
    case FieldKind::Bool: return "bool";
    case FieldKind::Int: return "int";
    case FieldKind::Float: return "float";
    case FieldKind::String: return f.namesTemplate ? "string (a template name)" : "string";
    case FieldKind::Vec2: return "Vec2";
    case FieldKind::Vec3: return "Vec3";
    case FieldKind::Quat: return "quaternion";
    case FieldKind::Color: return "colour";
    case FieldKind::Enum: {
      if (f.enumNames.empty()) return "enum (an integer)";
      std::string s = "enum: ";
      // The separator goes before each name but the first, so names A and B give "enum: A, B".
      for (size_t i = 0; i < f.enumNames.size(); ++i) s += (i ? ", " : "") + f.enumNames[i].first;
      return s;
    }
    case FieldKind::LayerMask: return "layer mask";
    case FieldKind::ObjectRef: return "object reference";
    case FieldKind::TransformRef: return "transform reference";
    case FieldKind::ComponentRef: return "component reference (" + RefTarget(f) + ")";
    case FieldKind::Curve: return "curve";
    case FieldKind::Gradient: return "gradient";
    case FieldKind::Struct: return "record";
    // The element is described by the same function, so a list of component references also names
    // its target type.
    case FieldKind::List: return "list of " + KindName(*f.element);
  }
  return "?";
}

// A non-finite bound means there is no limit on that side. Bounds 0 and 1 give ", 0..1"; a lone
// exclusive minimum of 0 gives ", above 0". The leading comma lets the result be appended directly
// to the kind.
std::string Limits(const FieldInfo& f) {
  const bool lo = std::isfinite(f.minValue), hi = std::isfinite(f.maxValue);
  if (!lo && !hi) return "";
  if (lo && hi) return ", " + Num(static_cast<float>(f.minValue)) + ".." + Num(static_cast<float>(f.maxValue));
  if (lo) return std::string(f.minExclusive ? ", above " : ", at least ") + Num(static_cast<float>(f.minValue));
  return ", at most " + Num(static_cast<float>(f.maxValue));
}

// The casts are unchecked: at must point to live storage of the C++ type that f.kind stands for.
// An empty result leaves the table cell blank, as for a record, whose parts get rows of their own
// from Rows.
std::string Default(const FieldInfo& f, const void* at) {
  switch (f.kind) {
    case FieldKind::Bool: return *static_cast<const bool*>(at) ? "true" : "false";
    case FieldKind::Int: return std::to_string(*static_cast<const int32_t*>(at));
    case FieldKind::Float: return Num(*static_cast<const float*>(at));
    case FieldKind::String: return "\"" + *static_cast<const std::string*>(at) + "\"";
    case FieldKind::Vec2: {
      auto& v = *static_cast<const Vec2*>(at);
      return "[" + Num(v.x) + ", " + Num(v.y) + "]";
    }
    case FieldKind::Vec3: {
      auto& v = *static_cast<const Vec3*>(at);
      return "[" + Num(v.x) + ", " + Num(v.y) + ", " + Num(v.z) + "]";
    }
    case FieldKind::Quat: {
      auto& q = *static_cast<const Quat*>(at);
      return "[" + Num(q.x) + ", " + Num(q.y) + ", " + Num(q.z) + ", " + Num(q.w) + "]";
    }
    case FieldKind::Color: {
      auto& c = *static_cast<const Color*>(at);
      return "[" + Num(c.r) + ", " + Num(c.g) + ", " + Num(c.b) + ", " + Num(c.a) + "]";
    }
    case FieldKind::Enum: {
      // The value is read at the enum's own width, since a wider read would take in neighbouring
      // bytes. Narrow values are sign-extended, so a byte of 0xFF becomes -1 before it is compared
      // with the names.
      int v = f.enumSize == 1 ? *static_cast<const int8_t*>(at)
              : f.enumSize == 2 ? *static_cast<const int16_t*>(at)
              : f.enumSize == 8 ? static_cast<int>(*static_cast<const int64_t*>(at))
                                : *static_cast<const int32_t*>(at);
      for (auto& [n, e] : f.enumNames)
        if (e == v) return "\"" + n + "\"";
      // A value that matches no declared name is shown as its number.
      return std::to_string(v);
    }
    case FieldKind::LayerMask: {
      uint32_t m = static_cast<const LayerMask*>(at)->value;
      return m == 0xFFFFFFFFu ? "-1 (every layer)" : std::to_string(m);
    }
    case FieldKind::ObjectRef:
    case FieldKind::TransformRef:
    case FieldKind::ComponentRef: return "null";
    case FieldKind::Curve: {
      auto& c = *static_cast<const AnimationCurve*>(at);
      std::string s = "[";
      // Each key becomes a [time, value] pair: keys (0, 0) and (1, 1) give "[[0, 0], [1, 1]]", and
      // no keys give "[]".
      for (size_t i = 0; i < c.keys.size(); ++i)
        s += (i ? ", " : "") + std::string("[") + Num(c.keys[i].time) + ", " + Num(c.keys[i].value) + "]";
      return s + "]";
    }
    case FieldKind::Gradient: return "";
    case FieldKind::Struct: return "";
    case FieldKind::List: {
      size_t n = f.listSize(at);
      return n == 0 ? "[]" : std::to_string(n) + (n == 1 ? " item" : " items");
    }
  }
  return "";
}

// Markdown table cells must not hold a bare "|".
std::string Cell(std::string s) {
  // The step of 2 passes the added backslash and the bar itself; a step of 1 would find the same
  // bar again and never end. For "a|b" the bar at 1 becomes "\|" and the search goes on at 3, the
  // "b".
  for (size_t p = 0; (p = s.find('|', p)) != std::string::npos; p += 2) s.replace(p, 1, "\\|");
  return s;
}

// Writes one row per field, then descends into records and lists of records with a longer prefix.
// A null base means there is no instance to read: the rows are still written, with blank defaults.
void Rows(std::ostringstream& out, const RecordType& rt, const char* base, const std::string& prefix, int depth) {
  for (const FieldInfo& f : rt.fields) {
    const std::string name = prefix + f.name;
    // A null base has to stay null here, because the checks on at below decide whether memory is
    // read.
    const void* at = base ? base + f.offset : nullptr;
    out << "| `" << name << "` | " << Cell(KindName(f) + Limits(f)) << " | " << (at ? Cell(Default(f, at)) : "") << " |\n";
    // Fields at depth 5 still get their row but are not opened further, which ends the recursion
    // for a record type that contains a list of itself.
    if (depth > 4) continue;
    if (f.kind == FieldKind::Struct) {
      Rows(out, *f.record, static_cast<const char*>(at), name + ".", depth + 1);
    } else if (f.kind == FieldKind::List && f.element->kind == FieldKind::Struct) {
      // A fresh element's defaults: the list of the throwaway instance made for this page
      // grows by one for the reading.
      if (at) {
        // The list's own row is already written, so its item count does not include the extra
        // element.
        void* list = const_cast<void*>(at);
        size_t n = f.listSize(list);
        f.listResize(list, n + 1);
        // The element is looked up after the resize, as growing a list may move its storage. Its
        // index is n, the old size.
        Rows(out, *f.element->record, static_cast<const char*>(f.listAt(list, n)), name + "[].", depth + 1);
        // Shrinking back restores the size that later reads of this instance will see.
        f.listResize(list, n);
      } else {
        Rows(out, *f.element->record, nullptr, name + "[].", depth + 1);
      }
    }
  }
}

std::string ReferencePage() {
  std::vector<const ComponentType*> types;
  for (auto& t : TypeRegistry::Get().types()) types.push_back(t.get());
  // Sorting by name keeps the page independent of registration order; otherwise the exact
  // comparison in the test could fail with no declaration changed.
  std::sort(types.begin(), types.end(), [](auto* a, auto* b) { return a->name < b->name; });
  std::ostringstream out;
  out << "# Component reference\n\n"
         "Every component type a scene file may name (docs/scene-format.md), with its fields: the\n"
         "name to write in the file, the kind of value (the table \"Component fields\" of\n"
         "docs/scene-format.md shows how each kind is written) and the default a field left out\n"
         "keeps. Every component also takes `\"enabled\": false`. Fields of records and of list\n"
         "elements are written `field.part` and `field[].part`; their defaults are those of a\n"
         "fresh record. A `Reset()` may still fill a field left out (a reference to a sibling\n"
         "component, for instance); the pages of each subsystem say where that matters.\n"
         "Operations are what timeline signals and UI bindings call by name.\n\n"
         "This page is written from the declarations (`BW_COMPONENT`) by\n"
         "`tests/architecture/component_reference_test.cpp`, which fails when they drift apart:\n\n"
         "```\nBW_WRITE_DOCS=1 build/test/tests/tests_architecture --gtest_filter='ComponentReference.*'\n```\n\n";
  out << types.size() << " types: ";
  for (size_t i = 0; i < types.size(); ++i) out << (i ? ", " : "") << "`" << types[i]->name << "`";
  out << ".\n";
  for (const ComponentType* t : types) {
    out << "\n## " << t->name << "\n\n";
    // A type without a create function gets a null probe and so blank defaults. The probe lives
    // for one pass of the loop, long enough for Rows to read it.
    std::unique_ptr<Component> probe(t->create ? t->create() : nullptr);
    if (t->fields.empty()) {
      out << "No fields.\n";
    } else {
      out << "| Field | Kind | Default |\n|---|---|---|\n";
      // Field offsets are added to the address of the Component pointer, so they must be measured
      // from there.
      Rows(out, *t, reinterpret_cast<const char*>(probe.get()), "", 0);
    }
    if (!t->operations.empty()) {
      std::vector<std::string> ops;
      for (auto& o : t->operations) {
        // "(number)" marks an operation that can only be called with a float. Repeated labels are
        // dropped by a linear search, which keeps the order of declaration.
        std::string n = "`" + o.name + "`" + (o.callFloat && !o.call ? " (number)" : "");
        if (std::find(ops.begin(), ops.end(), n) == ops.end()) ops.push_back(n);
      }
      out << "\nOperations: ";
      for (size_t i = 0; i < ops.size(); ++i) out << (i ? ", " : "") << ops[i];
      out << ".\n";
    }
  }
  return out.str();
}

TEST(ComponentReference, TheDocsPageListsEveryDeclaredField) {
  const std::string path = std::string(BW_SOURCE_DIR) + "/docs/components.md";
  const std::string page = ReferencePage();
  // Any non-empty value turns writing on, even "0"; an empty one counts as unset.
  if (const char* w = std::getenv("BW_WRITE_DOCS"); w && *w) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // file is read back below. Binary mode on both sides keeps line endings from being translated.
    std::ofstream(path, std::ios::binary) << page;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  // A missing or unreadable page reads as empty text and fails here too. EXPECT lets the checks
  // below still run.
  EXPECT_EQ(ss.str(), page) << "docs/components.md is out of date; rewrite it with BW_WRITE_DOCS=1 (see the top of this file)";
  // The page is useful only if the types a level is built from are there with their fields.
  for (const char* must : {"## Flower\n", "## InSceneLevel\n", "## GroundedCharacterController\n", "| `m_StartPoint` |"})
    EXPECT_NE(page.find(must), std::string::npos) << must;
}

}  // namespace
}  // namespace bw
