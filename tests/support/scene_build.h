// Test helper: objects made between construction and Done() wake together, after the test
// has set their fields, the way a loaded scene file wakes.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/core.h"

namespace bw::test {

struct Build {
  Scene& s;
  std::vector<GameObject*> made;
  explicit Build(Scene& sc) : s(sc) { s.BeginDeferredAwake(); }
  GameObject* Obj(const std::string& name, Vec3 pos = {}, Transform* parent = nullptr) {
    GameObject* o = s.CreateObject(name, parent);
    o->transform().SetLocalPosition(pos);
    made.push_back(o);
    return o;
  }
  void Done() { s.EndDeferredAwake(made); }
};

}  // namespace bw::test
