// Two small helpers the game uses in several places.
#pragma once

#include <vector>

#include "platform/scene/core.h"

namespace bw {

class Utility {
 public:
  static Color GetAlphaChangedColor(float alpha, Color target) {
    target.a = alpha;
    return target;
  }

  // Every loaded component of type T, inactive objects included, skipping objects whose
  // hide flags are exactly NotEditable or exactly HideAndDontSave; with `onlyRoot` only
  // those on objects without a parent.
  template <class T>
  static std::vector<T*> GetAllObjsOfType(const Scene& scene, bool onlyRoot) {
    std::vector<T*> out;
    for (Component* c : scene.ComponentsOfKey(scene_detail::TypeKey<T>(), &scene_detail::SlowIs<T>)) {
      const GameObject& o = c->gameObject();
      if (!o.IsAlive() || SkippedByHideFlags(o)) continue;
      if (onlyRoot && o.transform().parent()) continue;
      out.push_back(scene_detail::As<T>(c));
    }
    return out;
  }

  static bool SkippedByHideFlags(const GameObject& o) {
    return o.hideFlags == NotEditable || o.hideFlags == HideAndDontSave;
  }
};

}  // namespace bw
