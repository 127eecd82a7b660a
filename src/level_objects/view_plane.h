// The character moves at one depth, in the view's plane. What it climbs or rides has to
// lie in that plane too: a corner turning the world swings level pieces out of it, and a
// ladder turned into the depth would pull the character off its plane after it.
#pragma once

#include <cmath>

#include "platform/base/math.h"

namespace bw::view_plane {

// Level pieces sit exactly on the plane; a turn leaves them off it by float noise only.
constexpr float kDepthTolerance = 0.1f;

inline bool AtDepth(Vec3 a_Point, float a_PlaneZ) { return std::fabs(a_Point.z - a_PlaneZ) <= kDepthTolerance; }
// A unit direction that runs in the plane, not into the depth.
inline bool Along(Vec3 a_Direction) { return std::fabs(a_Direction.z) <= 0.01f; }

}  // namespace bw::view_plane
