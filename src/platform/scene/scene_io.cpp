/*
 * Turns scene JSON text into live objects of a Scene and keeps its templates for later copies. A
 * load first checks nesting and parses, then applies the settings, builds the objects in one pass
 * and fills component fields in a second, so that a reference may point at an object further down.
 * Each template is then built once in a scratch scene to find its mistakes, and the parsed
 * templates stay with the scene as a shared SceneFileData. InstantiateFromData runs the same
 * Loader on one of those templates whenever a copy is wanted. Mistakes are collected as
 * SceneErrors with object path and field, so one load can report many of them.
 */
#include "platform/scene/scene_io.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "platform/base/internal/json_keys.h"
#include "platform/base/log.h"
#include "platform/scene/reflect.h"

namespace bw {

using json = nlohmann::json;

// Friend shims for the loader (declared in core.h as friend).
struct SceneIoAccess {
  // Sets the id that Scene::FindByFileId is later asked for when a template copy refers to a scene
  // object.
  static void SetFileId(GameObject* o, const std::string& id) { o->m_FileId = id; }
  // Sets the flag and works out the hierarchy state from the parent's current one. Children are
  // not touched, so this has to run before they are built, as BuildObject does.
  static void SetActiveSelf(GameObject* o, bool a) {
    o->m_ActiveSelf = a;
    Transform* p = o->transform().parent();
    o->m_ActiveInHierarchy = a && (!p || p->gameObject().activeInHierarchy());
  }
  static void SetEnabledFlag(Component* c, bool e) { c->m_Enabled = e; }
};


// Joins the parts that are present, for example: level.json: object "Root/Door": field
// Mover.m_Speed: must be in [0, 10], got 12. An empty path or field drops its whole section, so
// file-level errors read as file and message.
std::string SceneError::ToString() const {
  std::string s = file;
  if (!objectPath.empty()) s += ": object \"" + objectPath + "\"";
  if (!field.empty()) s += ": field " + field;
  s += ": " + message;
  return s;
}

// One error per line, each ending in a newline; no errors give an empty string.
std::string SceneLoadResult::Report() const {
  std::string s;
  for (auto& e : errors) s += e.ToString() + "\n";
  return s;
}

namespace {

// Bounds both recursions over the file: child objects in BuildObject, and structs and lists inside
// a field in ReadValue.
constexpr int kMaxDepth = 200;

// Instantiations inside instantiations (a copy whose creation instantiates another) stop
// here: deeper than this is a template that instantiates itself.
constexpr int kMaxTemplateNesting = 32;

// What a loaded scene keeps of its file. Scene::templateSource shares ownership of it, and the
// code here casts that pointer back without a check, so nothing of another type may be stored
// there.
struct SceneFileData {
  std::string file;
  json templates = json::object();
  // Counted up and down by InstantiateFromData and compared with kMaxTemplateNesting. It is shared
  // by the whole scene, so a copy made while another is being woken counts as nested in it.
  int nesting = 0;  // instantiations under way
  std::string inputBindings;
  std::unordered_map<std::string, GameObject*>* sceneIds = nullptr;  // not owned; main file ids
};

// Words for the "got ..." half of an error. Whole and fractional numbers are told apart, so 1.5 in
// an integer field reads "expected a 32-bit integer, got a number".
const char* TypeOfJson(const json& j) {
  switch (j.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "a list";
    case json::value_t::object: return "an object";
    case json::value_t::number_float: return "a number";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "an integer";
    default: return "a value";
  }
}

// Scene numbers are doubles in JSON; beyond float range they are mistakes (and the
// conversion would be undefined).
bool FitsFloat(const json& j) {
  // The limit lies just under the largest float, so a value that passes converts to a finite one.
  // Infinities and NaN fail.
  if (!j.is_number()) return false;
  double d = j.get<double>();
  return std::isfinite(d) && std::fabs(d) <= 3.4e38;
}
// Unsigned JSON numbers above INT64_MAX read back negative through get<int64_t>.
bool FitsInt32(const json& j) {
  // The parser stores non-negative integers as unsigned, so this branch must come first:
  // 18446744073709551615 would read back as -1 below and pass. Fractional numbers fail both tests.
  if (j.is_number_unsigned()) return j.get<uint64_t>() <= static_cast<uint64_t>(INT32_MAX);
  return j.is_number_integer() && j.get<int64_t>() >= INT32_MIN && j.get<int64_t>() <= INT32_MAX;
}
// Falls back to 0 for what does not fit, so callers that must report the mistake test FitsFloat
// first.
float AsFloat(const json& j) { return FitsFloat(j) ? static_cast<float>(j.get<double>()) : 0.0f; }

// A field naming a template, where it was read.
struct TemplateUse {
  // The path and field are kept so that a template cycle can be reported at the field that closes
  // it.
  std::string name, path, field;
};

// A component built in pass 1 whose fields are still to be read. The data pointer goes into the
// parsed document, which must therefore stay alive and unchanged until AssignFields has run.
struct PendingComponent {
  Component* comp;
  const ComponentType* type;
  const json* data;
  std::string path;
};

// Builds objects from one JSON source and gathers the errors. The order of use is BuildObject for
// each root, then a single AssignFields, both between the scene's BeginDeferredAwake and
// EndDeferredAwake when the objects are to come alive. The created objects belong to the scene;
// the loader holds plain pointers to them.
class Loader {
 public:
  Loader(Scene& scene, std::string file) : m_Scene(scene), m_File(std::move(file)) {}

  std::vector<SceneError> errors;
  // In building order, parents before their children. This is the list handed to EndDeferredAwake.
  std::vector<GameObject*> created;
  std::unordered_map<std::string, GameObject*> ids;
  // Set while a load checks its templates: the ids of the main file's objects, which live in
  // another scene than the scratch one being built.
  std::unordered_map<std::string, GameObject*>* fallbackIds = nullptr;
  // Or the ids of a scene's objects, looked up only for what the file's own ids lack.
  const Scene* fallbackScene = nullptr;
  // Filled by ReadValue from string fields marked namesTemplate; LoadSceneText collects them per
  // template for ReportTemplateCycles.
  std::vector<TemplateUse> templateUses;

  void Error(const std::string& path, const std::string& field, const std::string& msg) {
    // Names and values quoted from the file are cut: one may be megabytes long.
    if (errors.size() < 500) errors.push_back({m_File, path, ClipForMessage(field, 200), ClipForMessage(msg, 400)});
  }

  // Pass 1: objects and components, ids; fields wait for pass 2 so references can
  // point anywhere in the file.
  GameObject* BuildObject(const json& j, Transform* parent, const std::string& parentPath, int depth) {
    // Roots start at depth 0, so depth 200 is still built and 201 is refused together with
    // everything below it. The error goes to the parent's path, as this object has no name yet.
    if (depth > kMaxDepth) {
      Error(parentPath, "children", "objects nested deeper than " + std::to_string(kMaxDepth));
      return nullptr;
    }
    if (!j.is_object()) {
      Error(parentPath, "children", std::string("expected an object, got ") + TypeOfJson(j));
      return nullptr;
    }
    // RepeatedKeyError uses the same fallback name, so both kinds of error give an unnamed object
    // the same path.
    std::string name = "GameObject";
    if (auto it = j.find("name"); it != j.end()) {
      if (it->is_string())
        name = it->get<std::string>();
      else
        Error(parentPath, "name", std::string("expected a string, got ") + TypeOfJson(*it));
    }
    // Only the path used in messages is clipped; the object itself gets its full name.
    std::string path = parentPath.empty() ? ClipForMessage(name) : parentPath + "/" + ClipForMessage(name);
    GameObject* o = m_Scene.CreateObject(name, parent);
    created.push_back(o);
    static const std::set<std::string> known = {"id", "name", "tag", "layer", "active", "transform",
                                                "components", "children", "hideFlags", "comment"};
    // A misspelt key would otherwise be dropped silently. "comment" is in the list so that
    // designers can leave notes.
    for (auto it = j.begin(); it != j.end(); ++it)
      if (!known.count(it.key())) Error(path, it.key(), "unknown object key");
    if (auto it = j.find("id"); it != j.end()) {
      if (!it->is_string() || it->get<std::string>().empty()) {
        Error(path, "id", "expected a non-empty string");
      } else {
        std::string id = it->get<std::string>();
        // The first object with an id keeps it, so references resolve to that one while the later
        // one is reported.
        if (ids.count(id))
          Error(path, "id", "duplicate id \"" + id + "\"");
        else
          ids[id] = o;
        SetFileId(o, id);
      }
    }
    if (auto it = j.find("tag"); it != j.end()) {
      if (it->is_string())
        o->SetTag(it->get<std::string>());
      else
        Error(path, "tag", std::string("expected a string, got ") + TypeOfJson(*it));
    }
    if (auto it = j.find("layer"); it != j.end()) {
      // The range is tested on the 64-bit value before narrowing: 4294967296 cut to an int would
      // become layer 0.
      if (it->is_number_integer() && it->get<int64_t>() >= 0 && it->get<int64_t>() < 32) {
        o->SetLayer(static_cast<int>(it->get<int64_t>()));
      } else if (it->is_string()) {
        // Names come from the scene's layer table, so the settings have to be applied before any
        // object is built.
        int l = m_Scene.LayerFromName(it->get<std::string>());
        if (l < 0)
          Error(path, "layer", "unknown layer \"" + it->get<std::string>() + "\"");
        else
          o->SetLayer(l);
      } else {
        Error(path, "layer", "expected a layer name or an index 0..31");
      }
    }
    if (auto it = j.find("hideFlags"); it != j.end()) {
      if (it->is_number_integer())
        o->hideFlags = static_cast<int>(it->get<int64_t>());
      else
        Error(path, "hideFlags", "expected an integer");
    }
    // The parent's own "active" was handled before its children were started, so the hierarchy
    // state computed here builds on a settled parent.
    if (auto it = j.find("active"); it != j.end()) {
      if (it->is_boolean())
        SetActiveNoCallbacks(o, it->get<bool>());
      else
        Error(path, "active", std::string("expected a boolean, got ") + TypeOfJson(*it));
    }
    if (auto it = j.find("transform"); it != j.end()) ReadTransform(*it, o, path);
    if (auto it = j.find("components"); it != j.end()) {
      if (!it->is_array()) {
        Error(path, "components", "expected a list");
      } else {
        // A bad entry is reported and skipped, and the rest of the list is still built, so one
        // load shows the other mistakes too.
        for (const json& cj : *it) {
          if (!cj.is_object()) {
            Error(path, "components", std::string("expected an object, got ") + TypeOfJson(cj));
            continue;
          }
          auto tt = cj.find("type");
          if (tt == cj.end() || !tt->is_string()) {
            Error(path, "components", "component without a \"type\" string");
            continue;
          }
          const ComponentType* t = TypeRegistry::Get().Find(tt->get<std::string>());
          if (!t) {
            Error(path, "components", "unknown component type \"" + tt->get<std::string>() + "\"");
            continue;
          }
          Component* c = o->AddComponentByName(t->name);
          // Fields are not read here because the objects they refer to may not exist yet. The
          // address of the list entry itself is stored, not of a copy.
          pending.push_back({c, t, &cj, path});
        }
      }
    }
    if (auto it = j.find("children"); it != j.end()) {
      if (!it->is_array())
        Error(path, "children", "expected a list");
      else
        for (const json& ch : *it) BuildObject(ch, &o->transform(), path, depth + 1);
    }
    return o;
  }

  // Pass 2, to be run once after the last BuildObject. Keys missing from the file leave the
  // component's member initialisers in place as defaults.
  void AssignFields() {
    for (auto& p : pending) {
      for (auto it = p.data->begin(); it != p.data->end(); ++it) {
        const std::string& key = it.key();
        std::string label = p.type->name + "." + key;
        if (key == "type" || key == "comment") continue;
        // "enabled" is a flag of every component and not a declared field, so it is taken out
        // before the lookup that would report it as unknown.
        if (key == "enabled") {
          if (it->is_boolean())
            SetEnabledNoCallbacks(p.comp, it->get<bool>());
          else
            Error(p.path, label, std::string("expected a boolean, got ") + TypeOfJson(*it));
          continue;
        }
        const FieldInfo* f = p.type->FindField(key);
        if (!f) {
          Error(p.path, label, "unknown field of " + p.type->name);
          continue;
        }
        // RecordBuilder::Field measured the offset from the start of the whole component, so the
        // sum is right only where the Component base lies at that same address. A type with
        // another base in front of Component would be written in the wrong place.
        ReadValue(*f, reinterpret_cast<char*>(p.comp) + f->offset, *it, p.path, label, 0);
      }
    }
  }

  std::vector<PendingComponent> pending;

 private:
  static void SetFileId(GameObject* o, const std::string& id);
  static void SetActiveNoCallbacks(GameObject* o, bool a);
  static void SetEnabledNoCallbacks(Component* c, bool e);

  // Reports the error itself; callers just skip the write on false. A field without a declared
  // range has infinite limits and passes. With Positive(), 0 gives "must be greater than 0, got
  // 0"; with Range(0, 10), 12 gives "must be in [0, 10], got 12".
  bool InRange(const FieldInfo& f, double v, const std::string& path, const std::string& label) {
    bool low = f.minExclusive ? v <= f.minValue : v < f.minValue;
    // Written as a positive test of the upper limit, so that NaN, which fails every comparison, is
    // refused.
    if (!low && v <= f.maxValue) return true;
    char got[32];
    std::snprintf(got, sizeof got, "%g", v);
    if (f.minExclusive && f.maxValue == std::numeric_limits<double>::infinity()) {
      Error(path, label, std::string("must be greater than ") + Num(f.minValue) + ", got " + got);
    } else {
      Error(path, label, std::string("must be in [") + Num(f.minValue) + ", " + Num(f.maxValue) + "], got " + got);
    }
    return false;
  }
  // Applies the one range to each number of a vector and stops at the first that fails, naming it
  // by index, as in "Mover.m_Size[1]".
  bool InRange(const FieldInfo& f, const float* v, size_t n, const std::string& path, const std::string& label) {
    for (size_t i = 0; i < n; ++i)
      if (!InRange(f, v[i], path, n > 1 ? label + "[" + std::to_string(i) + "]" : label)) return false;
    return true;
  }
  // Infinity is spelled out by hand so that a one-sided range has a fixed wording in messages.
  static std::string Num(double d) {
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    char b[32];
    std::snprintf(b, sizeof b, "%g", d);
    return b;
  }

  // Reads minN to maxN numbers into out, which must have room for maxN. Entries past the list's
  // length are left alone, so callers fill them with defaults first. On false the error is already
  // reported and out may be half written, so it must not be used.
  bool ReadFloats(const json& j, float* out, size_t minN, size_t maxN, const std::string& path,
                  const std::string& field) {
    if (!j.is_array() || j.size() < minN || j.size() > maxN) {
      Error(path, field,
            "expected a list of " + std::to_string(minN) + (minN != maxN ? " to " + std::to_string(maxN) : "") +
                " numbers, got " + TypeOfJson(j));
      return false;
    }
    for (size_t i = 0; i < j.size(); ++i) {
      if (!j[i].is_number()) {
        Error(path, field, "element " + std::to_string(i) + " is not a number");
        return false;
      }
      if (!FitsFloat(j[i])) {
        Error(path, field, "element " + std::to_string(i) + " is out of range");
        return false;
      }
      out[i] = AsFloat(j[i]);
    }
    return true;
  }

  // Each key is applied on its own; a key that is missing or wrong leaves that part of the
  // transform as it was created. Positions, rotations and scales are relative to the parent.
  void ReadTransform(const json& j, GameObject* o, const std::string& path) {
    if (!j.is_object()) {
      Error(path, "transform", "expected an object");
      return;
    }
    Transform& t = o->transform();
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& k = it.key();
      float v[4] = {0, 0, 0, 1};
      if (k == "position") {
        if (ReadFloats(*it, v, 2, 3, path, "transform.position")) t.SetLocalPosition({v[0], v[1], it->size() > 2 ? v[2] : 0});
      } else if (k == "rotation") {
        // Three numbers are Euler degrees; four are a quaternion.
        if (ReadFloats(*it, v, 1, 4, path, "transform.rotation")) {
          // ReadFloats accepts any length from 1 to 4, so a list of two gets this far and is
          // refused in the last branch. A single number turns about Z: [90] is Euler(0, 0, 90).
          if (it->size() == 1)
            t.SetLocalRotation(Quat::Euler(0, 0, v[0]));
          else if (it->size() == 3)
            t.SetLocalRotation(Quat::Euler(v[0], v[1], v[2]));
          else if (it->size() == 4)
            t.SetLocalRotation(Quat{v[0], v[1], v[2], v[3]}.Normalized());
          else
            Error(path, "transform.rotation", "expected 1 (about Z), 3 (Euler) or 4 (quaternion) numbers");
        }
      } else if (k == "scale") {
        v[2] = 1;
        // A plain number scales evenly, so 2 becomes (2, 2, 2), while the list [2, 3] becomes (2,
        // 3, 1).
        if (it->is_number() && !FitsFloat(*it))
          Error(path, "transform.scale", "number out of range");
        else if (it->is_number())
          t.SetLocalScale(Vec3::One() * AsFloat(*it));
        else if (ReadFloats(*it, v, 2, 3, path, "transform.scale"))
          t.SetLocalScale({v[0], v[1], it->size() > 2 ? v[2] : 1});
      } else {
        Error(path, "transform." + k, "unknown transform key");
      }
    }
  }

  // The file's own ids win, so a template may reuse an id of the scene for one of its own objects
  // and still refer to itself. The fallbacks serve references from a template to the scene. Null
  // means the id was found nowhere, and the caller reports it.
  GameObject* ResolveId(const std::string& id) {
    if (auto it = ids.find(id); it != ids.end()) return it->second;
    if (fallbackIds)
      if (auto it = fallbackIds->find(id); it != fallbackIds->end()) return it->second;
    if (fallbackScene && !id.empty()) return fallbackScene->FindByFileId(id);
    return nullptr;
  }

  // Fills a reference field from {"ref": id}, where "component" may name the wanted type. JSON
  // null clears the field. When the reference cannot be resolved, an error is added and the field
  // keeps its previous value.
  void ReadRef(const FieldInfo& f, void* addr, const json& j, const std::string& path, const std::string& label) {
    if (j.is_null()) {
      f.assignRef(addr, nullptr);
      return;
    }
    // The "ref" key must be known to exist before it is indexed: reading a missing key of a const
    // JSON object is undefined.
    if (!j.is_object() || !j.contains("ref") || !j["ref"].is_string()) {
      Error(path, label, std::string("expected a reference {\"ref\": \"id\"}, got ") + TypeOfJson(j));
      return;
    }
    std::string id = j["ref"].get<std::string>();
    GameObject* target = ResolveId(id);
    if (!target) {
      Error(path, label, "dangling reference to id \"" + id + "\"");
      return;
    }
    // A stray key is an error, but the reference is still assigned, so no second error follows
    // from it.
    for (auto it = j.begin(); it != j.end(); ++it)
      if (it.key() != "ref" && it.key() != "component") Error(path, label, "unknown reference key \"" + it.key() + "\"");
    if (f.kind == FieldKind::ObjectRef) {
      f.assignRef(addr, target);
      return;
    }
    if (f.kind == FieldKind::TransformRef) {
      f.assignRef(addr, &target->transform());
      return;
    }
    // The field stores a "@" name from registration time. It is resolved here because by now the
    // static registrations are in place. It only serves the error text; the matching itself uses
    // isRefType.
    std::string want = ResolveRefTypeName(f.refTypeName);
    const ComponentType* named = nullptr;
    if (auto ct = j.find("component"); ct != j.end()) {
      if (!ct->is_string()) {
        Error(path, label, "\"component\" must be a type name");
        return;
      }
      named = TypeRegistry::Get().Find(ct->get<std::string>());
      if (!named) {
        Error(path, label, "unknown component type \"" + ct->get<std::string>() + "\"");
        return;
      }
    }
    // The first component in the object's own order that passes both tests is taken. The field's
    // type must accept it, and a "component" name narrows the choice where the object has several
    // that fit, or where the field asks for a base class.
    for (auto& c : target->components()) {
      if (!f.isRefType(c.get())) continue;
      if (named && !named->isType(c.get())) continue;
      f.assignRef(addr, c.get());
      return;
    }
    // If the given name differs from the field's type, both are shown: has no Lamp component
    // usable as Light.
    Error(path, label,
          "object \"" + target->name() + "\" (id \"" + id + "\") has no " + (named ? named->name : want) + " component" +
              (named && named->name != want ? " usable as " + want : ""));
  }

  // Reads one JSON value into the memory at addr, which must hold a live value of the type f
  // describes. It calls itself for struct fields and list elements, adding to the label on the
  // way, as in "Flower.m_Points[3].time". Scalars, vectors and masks are written only once fully
  // checked, so a refused value leaves the default standing.
  void ReadValue(const FieldInfo& f, void* addr, const json& j, const std::string& path, const std::string& label,
                 int depth) {
    if (depth > kMaxDepth) {
      Error(path, label, "value nested too deeply");
      return;
    }
    auto expect = [&](const char* what) {
      Error(path, label, std::string("expected ") + what + ", got " + TypeOfJson(j));
    };
    switch (f.kind) {
      case FieldKind::Bool:
        if (j.is_boolean()) *static_cast<bool*>(addr) = j.get<bool>();
        else expect("a boolean");
        return;
      case FieldKind::Int:
        // Three outcomes: in range is written; 32-bit but out of range falls to the empty return
        // below, since InRange has already reported it; wider integers get their own message. A
        // double holds any 32-bit integer exactly, so the range test loses nothing.
        if (FitsInt32(j) && InRange(f, static_cast<double>(j.get<int64_t>()), path, label))
          *static_cast<int32_t*>(addr) = static_cast<int32_t>(j.get<int64_t>());
        else if (FitsInt32(j))
          return;
        else if (j.is_number_integer())
          Error(path, label, "integer out of the 32-bit range (-2147483648..2147483647)");
        else
          expect("a 32-bit integer");
        return;
      case FieldKind::Float:
        if (FitsFloat(j)) {
          // The range is tested on the value after rounding to float, which is what gets stored.
          // For a Positive() field 1e-50 becomes 0 and is refused, though the number in the file
          // is above 0.
          if (InRange(f, AsFloat(j), path, label)) *static_cast<float*>(addr) = AsFloat(j);
        }
        else if (j.is_number()) Error(path, label, "number out of range for a float");
        else expect("a number");
        return;
      case FieldKind::String:
        if (!j.is_string()) {
          expect("a string");
          return;
        }
        *static_cast<std::string*>(addr) = j.get<std::string>();
        // Only uses that name something are recorded, for the cycle check. Whether the template
        // exists is not tested here.
        if (f.namesTemplate && !j.get_ref<const std::string&>().empty())
          templateUses.push_back({j.get<std::string>(), path, label});
        return;
      case FieldKind::Vec2: {
        float v[2];
        if (ReadFloats(j, v, 2, 2, path, label) && InRange(f, v, 2, path, label)) *static_cast<Vec2*>(addr) = {v[0], v[1]};
        return;
      }
      case FieldKind::Vec3: {
        float v[3] = {0, 0, 0};
        // Two numbers are enough, with z filled as 0: [3, 4] becomes (3, 4, 0). The range is
        // applied to the numbers given, not to the filled one.
        if (ReadFloats(j, v, 2, 3, path, label) && InRange(f, v, j.size(), path, label))
          *static_cast<Vec3*>(addr) = {v[0], v[1], v[2]};
        return;
      }
      case FieldKind::Quat: {
        float v[4] = {0, 0, 0, 1};
        // Three numbers are Euler angles and four the components themselves, normalised because
        // hand-written ones are seldom of unit length.
        if (ReadFloats(j, v, 3, 4, path, label))
          *static_cast<Quat*>(addr) = j.size() == 3 ? Quat::Euler(v[0], v[1], v[2]) : Quat{v[0], v[1], v[2], v[3]}.Normalized();
        return;
      }
      case FieldKind::Color: {
        Color c;
        if (j.is_string()) {
          if (Color::FromHex(j.get<std::string>().c_str(), c)) *static_cast<Color*>(addr) = c;
          else Error(path, label, "expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
          return;
        }
        // Alpha starts at 1, so [1, 0, 0] is an opaque red.
        float v[4] = {0, 0, 0, 1};
        if (ReadFloats(j, v, 3, 4, path, label)) *static_cast<Color*>(addr) = {v[0], v[1], v[2], v[3]};
        return;
      }
      // Accepts an integer or, where names are declared, one of them. With names, the integer must
      // be a listed value too; without, it is held only to the enum's storage size.
      case FieldKind::Enum: {
        int value = 0;
        if (FitsInt32(j)) {
          value = static_cast<int>(j.get<int64_t>());
          if (!f.enumNames.empty()) {
            bool known = false;
            std::string names;
            for (auto& [n, v] : f.enumNames) {
              known |= v == value;
              names += (names.empty() ? "" : ", ") + n + " " + std::to_string(v);
            }
            if (!known) {
              Error(path, label, "unknown value " + std::to_string(value) + " (one of: " + names + ")");
              return;
            }
          } else if ((f.enumSize == 1 && (value < INT8_MIN || value > UINT8_MAX)) ||
                     (f.enumSize == 2 && (value < INT16_MIN || value > UINT16_MAX))) {
            Error(path, label, "value " + std::to_string(value) + " out of the enum's range");
            return;
          }
        } else if (j.is_string() && !f.enumNames.empty()) {
          bool found = false;
          for (auto& [n, v] : f.enumNames)
            if (n == j.get<std::string>()) {
              value = v;
              found = true;
            }
          if (!found) {
            std::string names;
            for (auto& [n, v] : f.enumNames) names += (names.empty() ? "" : ", ") + n;
            Error(path, label, "unknown value \"" + j.get<std::string>() + "\" (one of: " + names + ")");
            return;
          }
        } else {
          expect(f.enumNames.empty() ? "an integer" : "a name or an integer");
          return;
        }
        // Exactly the enum's own size is written; a wider store would overwrite the neighbouring
        // members. In a one-byte enum 200 is stored as the byte 0xC8, which an unsigned enum reads
        // back as 200.
        if (f.enumSize == 1) *static_cast<int8_t*>(addr) = static_cast<int8_t>(value);
        else if (f.enumSize == 2) *static_cast<int16_t*>(addr) = static_cast<int16_t>(value);
        else if (f.enumSize == 8) *static_cast<int64_t*>(addr) = value;
        else *static_cast<int32_t*>(addr) = value;
        return;
      }
      case FieldKind::LayerMask: {
        auto* m = static_cast<LayerMask*>(addr);
        if (j.is_number_integer()) {
          // 32 bits, given as the unsigned set or as its signed pattern (-1: every layer).
          bool fits = j.is_number_unsigned() ? j.get<uint64_t>() <= UINT32_MAX
                                             : j.get<int64_t>() >= INT32_MIN && j.get<int64_t>() <= UINT32_MAX;
          if (!fits) {
            Error(path, label, "a layer mask has 32 bits: expected an integer in -2147483648..4294967295");
            return;
          }
          // Both spellings end in the same bits: -1 and 4294967295 each give 0xFFFFFFFF.
          m->value = static_cast<uint32_t>(j.get<int64_t>());
        } else if (j.is_array()) {
          // Names are gathered in a local and stored at the end, so an unknown one leaves the
          // field's mask unchanged. An empty list gives a mask of no layers.
          uint32_t v = 0;
          for (auto& e : j) {
            if (!e.is_string()) {
              Error(path, label, "layer mask lists hold layer names");
              return;
            }
            int l = m_Scene.LayerFromName(e.get<std::string>());
            if (l < 0) {
              Error(path, label, "unknown layer \"" + e.get<std::string>() + "\"");
              return;
            }
            // The unsigned 1 matters for layer 31, whose bit is the sign bit of an int. Layers 3
            // and 8 together give 8 + 256 = 264.
            v |= 1u << l;
          }
          m->value = v;
        } else {
          expect("a list of layer names or an integer mask");
        }
        return;
      }
      case FieldKind::ObjectRef:
      case FieldKind::TransformRef:
      case FieldKind::ComponentRef: ReadRef(f, addr, j, path, label); return;
      case FieldKind::Curve: ReadCurve(*static_cast<AnimationCurve*>(addr), j, path, label); return;
      case FieldKind::Gradient: ReadGradient(*static_cast<Gradient*>(addr), j, path, label); return;
      case FieldKind::Struct: {
        if (!j.is_object()) {
          expect("an object");
          return;
        }
        // Goes by the keys in the file, so members not mentioned keep their values. Offsets of a
        // record's fields count from the record, not from the component that holds it.
        for (auto it = j.begin(); it != j.end(); ++it) {
          const FieldInfo* sf = f.record->FindField(it.key());
          if (!sf) {
            Error(path, label + "." + it.key(), "unknown field");
            continue;
          }
          ReadValue(*sf, static_cast<char*>(addr) + sf->offset, *it, path, label + "." + it.key(), depth + 1);
        }
        return;
      }
      case FieldKind::List: {
        if (!j.is_array()) {
          expect("a list");
          return;
        }
        // Resized once before any element is read, so the addresses from listAt stay valid during
        // the loop. The file's length wins over the default list's, but elements that were there
        // already keep their values where the file leaves out a struct field.
        f.listResize(addr, j.size());
        for (size_t i = 0; i < j.size(); ++i)
          ReadValue(*f.element, f.listAt(addr, i), j[i], path, label + "[" + std::to_string(i) + "]", depth + 1);
        return;
      }
    }
  }

  static bool ParseWrap(const json& j, WrapMode& w) {
    if (!j.is_string()) return false;
    std::string s = j.get<std::string>();
    if (s == "Clamp") w = WrapMode::Clamp;
    else if (s == "Loop") w = WrapMode::Loop;
    else if (s == "PingPong") w = WrapMode::PingPong;
    else return false;
    return true;
  }

  // Takes either a bare list of keys or an object with "keys" and optional "pre" and "post" wrap
  // modes. The curve is emptied first, so default keys do not mix with those of the file.
  void ReadCurve(AnimationCurve& c, const json& j, const std::string& path, const std::string& label) {
    const json* keys = &j;
    c = AnimationCurve{};
    if (j.is_object()) {
      for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "keys") continue;
        if (it.key() == "pre") {
          if (!ParseWrap(*it, c.preWrap)) Error(path, label + ".pre", "expected Clamp, Loop or PingPong");
        } else if (it.key() == "post") {
          if (!ParseWrap(*it, c.postWrap)) Error(path, label + ".post", "expected Clamp, Loop or PingPong");
        } else {
          Error(path, label + "." + it.key(), "unknown curve key");
        }
      }
      if (!j.contains("keys")) {
        Error(path, label, "curve without \"keys\"");
        return;
      }
      keys = &j["keys"];
    }
    if (!keys->is_array()) {
      Error(path, label, "expected a list of keys [time, value(, inTangent, outTangent)]");
      return;
    }
    for (auto& k : *keys) {
      float v[4] = {0, 0, 0, 0};
      if (!ReadFloats(k, v, 2, 4, path, label)) return;
      // [0, 1] gets flat tangents, [0, 1, 2] uses 2 on both sides, and [0, 1, 2, 5] arrives with 2
      // and leaves with 5.
      c.keys.push_back({v[0], v[1], v[2], k.size() == 4 ? v[3] : v[2]});
    }
    // Two keys may share a time; only a step back is refused.
    for (size_t i = 1; i < c.keys.size(); ++i)
      if (c.keys[i].time < c.keys[i - 1].time) {
        Error(path, label, "curve keys must be in time order");
        return;
      }
  }

  void ReadGradient(Gradient& g, const json& j, const std::string& path, const std::string& label) {
    // Replaces the default gradient as a whole: a file that gives only "colors" ends up without
    // alpha keys, not with the default ones.
    g = Gradient{};
    if (!j.is_object()) {
      Error(path, label, "expected a gradient {\"colors\": [[t, \"#rrggbb\"]], \"alphas\": [[t, a]]}");
      return;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& k = it.key();
      if (k == "colors") {
        if (!it->is_array()) { Error(path, label + ".colors", "expected a list"); continue; }
        for (auto& e : *it) {
          Color c;
          if (!e.is_array() || e.size() != 2 || !FitsFloat(e[0]) || !e[1].is_string() ||
              !Color::FromHex(e[1].get<std::string>().c_str(), c)) {
            Error(path, label + ".colors", "expected [time, \"#rrggbb\"]");
            return;
          }
          // The key stores its value first and its time second, the reverse of the file: [0.5,
          // "#ff0000"] becomes {red, 0.5}. Alpha keys below are turned round in the same way.
          g.colorKeys.push_back({c, AsFloat(e[0])});
        }
      } else if (k == "alphas") {
        if (!it->is_array()) { Error(path, label + ".alphas", "expected a list"); continue; }
        for (auto& e : *it) {
          if (!e.is_array() || e.size() != 2 || !FitsFloat(e[0]) || !FitsFloat(e[1])) {
            Error(path, label + ".alphas", "expected [time, alpha]");
            return;
          }
          g.alphaKeys.push_back({AsFloat(e[1]), AsFloat(e[0])});
        }
      } else if (k == "mode") {
        if (it->is_string() && (*it == "Blend" || *it == "Fixed")) g.fixedMode = *it == "Fixed";
        else Error(path, label + ".mode", "expected \"Blend\" or \"Fixed\"");
      } else {
        Error(path, label + "." + k, "unknown gradient key");
      }
    }
  }

  Scene& m_Scene;
  std::string m_File;
};

void Loader::SetFileId(GameObject* o, const std::string& id) { SceneIoAccess::SetFileId(o, id); }
void Loader::SetActiveNoCallbacks(GameObject* o, bool a) { SceneIoAccess::SetActiveSelf(o, a); }
void Loader::SetEnabledNoCallbacks(Component* c, bool e) { SceneIoAccess::SetEnabledFlag(c, e); }

// Applies settings straight to the scene as they are read, so those before a mistake remain in
// effect even though the load reports errors. The return value only says whether the settings were
// an object; mistakes inside them are seen in errors.
bool ReadSettings(const json& s, Scene& scene, SceneFileData& data, std::vector<SceneError>& errors,
                  const std::string& file) {
  auto err = [&](const std::string& field, const std::string& msg) {
    if (errors.size() < 500) errors.push_back({file, "", ClipForMessage("settings." + field, 200), ClipForMessage(msg, 400)});
  };
  if (!s.is_object()) {
    err("", "expected an object");
    return false;
  }
  for (auto it = s.begin(); it != s.end(); ++it) {
    const std::string& k = it.key();
    if (k == "fixedStep") {
      if (it->is_number() && it->get<double>() >= 0.001 && it->get<double>() <= 1.0)
        scene.time().fixedDeltaTime = it->get<float>();
      else
        err(k, "expected a number of seconds in [0.001, 1]");
    } else if (k == "layers") {
      // {"8": "PlayerWall"} or a list of 32 names
      if (it->is_object()) {
        for (auto l = it->begin(); l != it->end(); ++l) {
          char* end = nullptr;
          long idx = std::strtol(l.key().c_str(), &end, 10);
          // The key must be a number to its last character, so "8x" is refused through *end. The
          // bounds keep the index inside the table of 32 names.
          if (!end || *end || idx < 0 || idx > 31 || !l->is_string()) {
            err("layers." + l.key(), "expected \"index 0..31\": \"name\"");
            continue;
          }
          scene.layerNames[static_cast<size_t>(idx)] = l->get<std::string>();
        }
      } else if (it->is_array() && it->size() <= 32) {
        for (size_t i = 0; i < it->size(); ++i) {
          // A null leaves that slot's current name alone, so a list can skip layers it does not
          // rename.
          if ((*it)[i].is_string()) scene.layerNames[i] = (*it)[i].get<std::string>();
          else if (!(*it)[i].is_null()) err("layers[" + std::to_string(i) + "]", "expected a name or null");
        }
      } else {
        err(k, "expected an object of index to name, or a list of up to 32 names");
      }
    } else if (k == "tags") {
      if (!it->is_array()) { err(k, "expected a list of names"); continue; }
      for (auto& t : *it) {
        if (t.is_string()) scene.tags.push_back(t.get<std::string>());
        else err(k, "expected a list of names");
      }
    } else if (k == "queriesHitTriggers") {
      if (it->is_boolean()) scene.queriesHitTriggers = it->get<bool>();
      else err(k, "expected a boolean");
    } else if (k == "debugControls") {
      if (it->is_boolean()) scene.debugControls = it->get<bool>();
      else err(k, "expected a boolean");
    } else if (k == "input") {
      // Kept as JSON text without looking at the bindings; SceneInputBindingsJson hands it on.
      if (it->is_object()) data.inputBindings = it->dump();
      else err(k, "expected an object of bindings");
    } else if (k == "comment") {
    } else {
      err(k, "unknown setting");
    }
  }
  return true;
}

GameObject* InstantiateFromData(Scene& scene, std::string_view name, Transform* parent);

}  // namespace

namespace {

GameObject* InstantiateFromData(Scene& scene, std::string_view name, Transform* parent) {
  // This local share keeps the templates alive for the whole call, even if waking the copy makes
  // the scene drop its own. A scene without a loaded file has none and yields null.
  auto data = std::static_pointer_cast<SceneFileData>(scene.templateSource);
  if (!data) return nullptr;
  auto it = data->templates.find(std::string(name));
  if (it == data->templates.end()) {
    log::Error("No template named \"" + std::string(name) + "\"");
    return nullptr;
  }
  // With 32 instantiations under way the next is refused. The check on loading finds loops through
  // fields marked namesTemplate; this one also stops loops that arise in running code.
  if (data->nesting >= kMaxTemplateNesting) {
    log::Error(data->file + ": template \"" + std::string(name) + "\" not instantiated: instantiations nested " +
               std::to_string(kMaxTemplateNesting) + " deep (a template that instantiates itself?)");
    return nullptr;
  }
  // Counts down in its destructor, so each way out of the function, an exception included,
  // restores the count. It is declared after data and so is destroyed before it.
  struct Nest {
    int& n;
    explicit Nest(int& v) : n(v) { ++n; }
    ~Nest() { --n; }
  } nest(data->nesting);
  Loader loader(scene, data->file + " (template " + std::string(name) + ")");
  // A template's references to the scene are few; its copies are many (effects).
  loader.fallbackScene = &scene;
  // Waking is held back until fields are assigned; otherwise a component could run with its
  // references still unset.
  scene.BeginDeferredAwake();
  GameObject* root = loader.BuildObject(*it, parent, parent ? "" : "", 0);
  loader.AssignFields();
  // Ids in a template are local to each copy.
  for (GameObject* o : loader.created) SceneIoAccess::SetFileId(o, "");
  scene.EndDeferredAwake(loader.created);
  // Errors do not stop the copy at run time: they are logged, and whatever was built is returned.
  for (auto& e : loader.errors) log::Error(e.ToString());
  return root;
}

}  // namespace

namespace {
// Where in the scene a repeated key sits, in the loader's own terms: the object path and
// the field (a component's fields as "Type.field").
SceneError RepeatedKeyError(const json& doc, const jsonio::RepeatedKey& r, const std::string& file) {
  SceneError e{file, "", "", "duplicate key \"" + ClipForMessage(r.key) + "\" (only one may be given)"};
  const std::vector<std::string>& t = r.where;
  auto nameOf = [](const json& o) {
    auto n = o.find("name");
    return n != o.end() && n->is_string() ? ClipForMessage(n->get_ref<const std::string&>()) : std::string("GameObject");
  };
  // Both helpers accept null and return null for anything that does not match, so lookups can be
  // chained without a test at each step.
  auto element = [](const json* list, const std::string& token) -> const json* {
    if (!list || !list->is_array()) return nullptr;
    size_t i = std::strtoul(token.c_str(), nullptr, 10);
    return i < list->size() ? &(*list)[i] : nullptr;
  };
  auto member = [](const json* o, const std::string& key) -> const json* {
    if (!o || !o->is_object()) return nullptr;
    auto it = o->find(key);
    return it == o->end() ? nullptr : &*it;
  };
  size_t i = 0;
  const json* obj = nullptr;  // the scene object the key is inside, if any
  if (t.size() >= 2 && t[0] == "templates") {
    e.file = file + " (template " + t[1] + ")";
    obj = member(member(&doc, "templates"), t[1]);
    i = 2;
  } else if (t.size() >= 2 && t[0] == "objects") {
    obj = element(member(&doc, "objects"), t[1]);
    i = 2;
  }
  std::string field;
  if (obj && obj->is_object()) {
    e.objectPath = nameOf(*obj);
    // Each child takes two tokens, "children" and its index. If the document does not have an
    // object there, the walk stops and the remaining tokens become part of the field.
    while (i + 1 < t.size() && t[i] == "children") {
      const json* child = element(member(obj, "children"), t[i + 1]);
      if (!child || !child->is_object()) break;
      obj = child;
      e.objectPath += "/" + nameOf(*obj);
      i += 2;
    }
    // A component without a usable type is named by its place, as in "components[1]".
    if (i + 1 < t.size() && t[i] == "components") {
      const json* comp = element(member(obj, "components"), t[i + 1]);
      const json* type = member(comp, "type");
      field = type && type->is_string() ? type->get<std::string>() : "components[" + t[i + 1] + "]";
      i += 2;
    }
  }
  // What is left is a path inside the component or a part of the file outside the objects, such as
  // "settings.layers". Tokens of digits are written as indexes, the others joined by dots.
  for (; i < t.size(); ++i) {
    bool index = !t[i].empty() && t[i].find_first_not_of("0123456789") == std::string::npos;
    field += index ? "[" + t[i] + "]" : (field.empty() ? "" : ".") + t[i];
  }
  e.field = ClipForMessage(field.empty() ? r.key : field + "." + r.key, 200);
  return e;
}

// A template whose copy instantiates a template that (through others, maybe) instantiates
// the first would recurse without end once woken: each such loop is an error, reported
// at the field that closes it.
void ReportTemplateCycles(const std::map<std::string, std::vector<TemplateUse>>& uses, const std::string& file,
                          std::vector<SceneError>& errors) {
  // OnPath means the template is on the trail now, so meeting it again closes a loop. Done means
  // everything below it has been followed; meeting it again is harmless, as when two templates
  // both use a third.
  enum Mark { Unseen, OnPath, Done };
  std::map<std::string, Mark> mark;
  // Depth-first, with its own stack: a file may chain any number of templates.
  struct Step {
    // Points at the map's own key. The pointers in a step stay valid because uses is not changed
    // during the walk.
    const std::string* name;
    const std::vector<TemplateUse>* list;
    size_t next;
  };
  for (auto& [root, rootList] : uses) {
    if (mark[root] != Unseen) continue;
    std::vector<Step> trail{{&root, &rootList, 0}};
    mark[root] = OnPath;
    while (!trail.empty()) {
      // A reference into the trail, so it must not be used after the push_back below, which may
      // move the steps. That is why next is advanced before the push.
      Step& top = trail.back();
      if (top.next == top.list->size()) {
        mark[*top.name] = Done;
        trail.pop_back();
        continue;
      }
      const TemplateUse& u = (*top.list)[top.next++];
      auto target = uses.find(u.name);
      if (target == uses.end()) continue;  // not a template of this file
      Mark& m = mark[u.name];
      if (m == Unseen) {
        m = OnPath;
        trail.push_back({&target->first, &target->second, 0});
      } else if (m == OnPath) {
        // The trail holds the chain that led here, so the loop is its part from u.name on. If A
        // uses B and B uses A, the trail is A, B and the text reads "A" -> "B" -> "A", reported at
        // B's field. A template naming itself gives "A" -> "A".
        std::string loop;
        size_t i = 0;
        while (*trail[i].name != u.name) ++i;
        for (; i < trail.size(); ++i) loop += "\"" + *trail[i].name + "\" -> ";
        loop += "\"" + u.name + "\"";
        errors.push_back({file + " (template " + *top.name + ")", u.path, u.field,
                          "template \"" + u.name + "\" instantiates itself: " + loop});
      }
    }
  }
}

// Deepest nesting of lists and objects in JSON text (strings skipped). Copying or
// printing a parsed document recurses, so absurd nesting must be refused up front.
size_t JsonNestingDepth(const std::string& text) {
  // Counts brackets without checking that they match; malformed text is left to the parser. For
  // [{"a": "]"}] the answer is 2, as the bracket in the string is skipped. An escaped quote does
  // not end a string.
  size_t depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}
// Well above what kMaxDepth allows: 200 nested objects take about 400 levels, one for the object
// and one for its children list. Such a file therefore still gets the error that names the object.
constexpr size_t kMaxJsonNesting = 1024;
}  // namespace

// Loads the text into the scene and returns the errors found. Text that cannot be parsed, or is
// not an object, returns before the scene is touched. Later errors leave the objects built so far
// in the scene, not woken here, so the caller has to look at the result before using it.
SceneLoadResult LoadSceneText(const std::string& text, const std::string& file, Scene& scene,
                              const SceneLoadOptions& opt) {
  SceneLoadResult res;
  if (JsonNestingDepth(text) > kMaxJsonNesting) {
    res.errors.push_back({file, "", "", "lists and objects nested deeper than " + std::to_string(kMaxJsonNesting) + " levels"});
    return res;
  }
  json doc;
  std::vector<jsonio::RepeatedKey> repeats;
  try {
    doc = jsonio::ParseNotingRepeats(text, repeats);
  } catch (const json::parse_error& e) {
    // Turn the byte offset into line:column for the designer.
    size_t line = 1, col = 1;
    for (size_t i = 0; i + 1 < e.byte && i < text.size(); ++i) {
      if (text[i] == '\n') {
        ++line;
        col = 1;
      } else {
        ++col;
      }
    }
    res.errors.push_back({file, "", "", "broken JSON at line " + std::to_string(line) + ", column " +
                                            std::to_string(col) + ": " + e.what()});
    return res;
  } catch (const json::exception& e) {
    // Numbers too large for a double, and the like.
    res.errors.push_back({file, "", "", std::string("unreadable JSON: ") + e.what()});
    return res;
  }
  if (!doc.is_object()) {
    res.errors.push_back({file, "", "", "a scene file is a JSON object with \"settings\", \"objects\" and \"templates\""});
    return res;
  }
  // A repeated key does not stop the parser, so it is made an error here; the parsed document is
  // needed to name the object it sits in.
  for (const jsonio::RepeatedKey& r : repeats) res.errors.push_back(RepeatedKeyError(doc, r, file));
  auto data = std::make_shared<SceneFileData>();
  data->file = file;
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (it.key() != "settings" && it.key() != "objects" && it.key() != "templates" && it.key() != "comment")
      res.errors.push_back({file, "", ClipForMessage(it.key()), "unknown top-level key"});
  // Comes before any object is built, because object layers and layer masks look up names that the
  // settings may define.
  if (auto it = doc.find("settings"); it != doc.end()) ReadSettings(*it, scene, *data, res.errors, file);

  Loader loader(scene, file);
  scene.BeginDeferredAwake();
  if (auto it = doc.find("objects"); it != doc.end()) {
    if (!it->is_array())
      res.errors.push_back({file, "", "objects", "expected a list of objects"});
    else
      for (const json& o : *it) loader.BuildObject(o, nullptr, "", 0);
  }
  // Runs after the last root is built, so references between separate roots resolve in either
  // direction.
  loader.AssignFields();

  // Templates are checked now by building each once into a scratch scene.
  if (auto it = doc.find("templates"); it != doc.end()) {
    if (!it->is_object()) {
      res.errors.push_back({file, "", "templates", "expected an object of name to object"});
    } else {
      // A copy, since doc ends with this call while templates are instantiated as long as the
      // scene runs.
      data->templates = *it;
      std::map<std::string, std::vector<TemplateUse>> uses;
      for (auto t = it->begin(); t != it->end(); ++t) {
        // A fresh scene for each template, gone at the end of its turn, so the check adds nothing
        // to the real one. Its deferred awake is left unclosed, as these objects are built just to
        // have their fields read.
        Scene scratch;
        // Without the real scene's names, each layer name that the settings define would be
        // reported as unknown.
        scratch.layerNames = scene.layerNames;
        Loader tl(scratch, file + " (template " + t.key() + ")");
        // Lets a template refer to the main file's objects, as a real copy can later through
        // fallbackScene.
        tl.fallbackIds = &loader.ids;
        scratch.BeginDeferredAwake();
        tl.BuildObject(*t, nullptr, "", 0);
        tl.AssignFields();
        for (auto& e : tl.errors) res.errors.push_back(e);
        uses[t.key()] = std::move(tl.templateUses);
      }
      // Needs the uses of all templates, so it waits until the loop is done: a chain may pass
      // through templates listed later.
      ReportTemplateCycles(uses, file, res.errors);
    }
  }
  for (auto& e : loader.errors) res.errors.push_back(e);
  // Both are set before EndDeferredAwake, so that a component may instantiate templates as soon as
  // it is woken.
  scene.templateSource = data;
  scene.templateInstantiator = &InstantiateFromData;
  // Waking is all or nothing: with any error, or with opt.awaken off, the deferred awake opened
  // above is left open here.
  if (res.ok() && opt.awaken) {
    scene.EndDeferredAwake(loader.created);
  }
  return res;
}

SceneLoadResult LoadSceneFile(const std::string& path, Scene& scene, const SceneLoadOptions& opt) {
  // A folder opens as an empty stream and would be reported as broken JSON.
  struct stat st {};
  // If stat itself fails, as for a missing file, nothing is reported yet; opening the stream below
  // gives that error.
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    SceneLoadResult r;
    r.errors.push_back({path, "", "", "is a folder, not a scene file"});
    return r;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    SceneLoadResult r;
    r.errors.push_back({path, "", "", std::string("cannot open the file: ") + std::strerror(errno)});
    return r;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return LoadSceneText(ss.str(), path, scene, opt);
}

// Gives the "input" settings as JSON text, or an empty string when no file was loaded or it had
// none. The reference points into the data the scene shares, so it is good only until another load
// replaces templateSource; copy it to keep it longer.
const std::string& SceneInputBindingsJson(const Scene& scene) {
  static const std::string empty;
  auto data = std::static_pointer_cast<SceneFileData>(scene.templateSource);
  return data ? data->inputBindings : empty;
}

}  // namespace bw
