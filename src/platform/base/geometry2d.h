// Small 2D geometry shared by the physics and render facilities: cross products, signed
// area, point in triangle, and ear clipping of simple polygons.
#pragma once

#include <vector>

#include "platform/base/math.h"

namespace bw::geom2d {

inline float Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
// Twice the signed area of the triangle (a, b, c): positive when counter-clockwise.
inline float Cross(Vec2 a, Vec2 b, Vec2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// Positive for a counter-clockwise outline (summed in double: long thin outlines keep
// their sign).
float SignedArea(const std::vector<Vec2>& poly);

// Inside or on an edge, for either winding.
bool PointInTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c);

// Ear clipping of a simple polygon of either winding into counter-clockwise triangles,
// three points each, into `tris` (replacing what it held). Repeated points (a closing copy of the first
// among them) are dropped first. When no ear is left (a flat or crossing outline), what
// is left becomes a fan and the call returns false.
bool Triangulate(const std::vector<Vec2>& poly, std::vector<Vec2>& tris);

}  // namespace bw::geom2d
