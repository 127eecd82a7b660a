// Test helper: a lift, moving wall or crusher made of the shipped path mover. Waypoints are
// offsets from the object's start, run at a constant speed with an optional pause at each;
// `backAndForth` returns through the waypoints in reverse, otherwise the last one leads
// straight back to the first. Node times are what the map tool would write for the route.
//
//   auto* lift = test::AddPathMover(o, {{0, 0, 0}, {0, 4, 0}}, 2, 0.5f);
//
// The mover takes its start on its first fixed step and moves from the next one.
#pragma once

#include <vector>

#include "level_objects/movers/movers.h"

namespace bw::test {

inline RunnerDemoPathMover* AddPathMover(GameObject* a_Object, std::vector<Vec3> a_Waypoints, float a_Speed,
                                         float a_Pause = 0, bool a_BackAndForth = true) {
  auto* m = a_Object->AddComponent<RunnerDemoPathMover>();
  std::vector<Vec3> route = a_Waypoints;
  if (a_BackAndForth)
    for (size_t i = a_Waypoints.size() - 1; i-- > 1;) route.push_back(a_Waypoints[i]);
  for (size_t i = 0; i < route.size(); ++i) {
    const Vec3 here = route[i];
    const Vec3 next = route[(i + 1) % route.size()];
    if (a_Pause > 0) m->m_Nodes.push_back({here, a_Pause});
    m->m_Nodes.push_back({here, Vec3::Distance(here, next) / a_Speed});
  }
  return m;
}

}  // namespace bw::test
