// The first live, enabled and active component of a kind, for the level flow's Get()
// calls that have no scene at hand (other components ask from their own Awake, which may
// run before the one they look for).
#pragma once

#include <vector>

#include "platform/base/ref.h"
#include "platform/scene/core.h"

namespace bw {

// `all` lists every instance in the order they were added; `cache` keeps the last one
// found while it stays active.
template <class T>
T* FirstActive(Ref<T>& cache, std::vector<Ref<T>>& all) {
  T* c = cache.get();
  if (c && c->gameObject().activeInHierarchy()) return c;
  cache.Reset();
  std::erase_if(all, [](const Ref<T>& r) { return !r; });
  for (auto& r : all)
    if (r->enabled() && r->gameObject().activeInHierarchy()) {
      cache = r;
      return r.get();
    }
  return nullptr;
}

}  // namespace bw
