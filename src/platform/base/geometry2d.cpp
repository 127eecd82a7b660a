/*
 * Cuts a polygon outline into triangles by ear clipping. Triangulate drops repeated points, uses
 * the sign of SignedArea to put the corner indices in counter-clockwise order, then keeps cutting
 * off a convex corner whose triangle holds no other corner until three remain.
 */
#include "platform/base/geometry2d.h"

#include <algorithm>
#include <cstddef>

namespace bw::geom2d {

float SignedArea(const std::vector<Vec2>& p) {
  double a = 0;
  for (size_t i = 0, n = p.size(); i < n; ++i) {
    const Vec2& u = p[i];
    const Vec2& v = p[(i + 1) % n];
    a += static_cast<double>(u.x) * v.y - static_cast<double>(v.x) * u.y;
  }
  return static_cast<float>(a * 0.5);
}

bool PointInTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  float d1 = Cross(a, b, p), d2 = Cross(b, c, p), d3 = Cross(c, a, p);
  bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
  // Zeros count for neither sign, so a point on an edge passes; mixed signs mean outside.
  return !(neg && pos);
}

bool Triangulate(const std::vector<Vec2>& poly, std::vector<Vec2>& tris) {
  tris.clear();
  std::vector<Vec2> p;
  p.reserve(poly.size());
  for (Vec2 v : poly)
    if (p.empty() || (v - p.back()).SqrMagnitude() > 1e-10f) p.push_back(v);
  while (p.size() > 1 && (p.front() - p.back()).SqrMagnitude() <= 1e-10f) p.pop_back();
  const size_t n = p.size();
  if (n < 3) return false;
  std::vector<size_t> idx(n);
  for (size_t i = 0; i < n; ++i) idx[i] = i;
  if (SignedArea(p) < 0) std::reverse(idx.begin(), idx.end());  // work counter-clockwise
  auto emit = [&](size_t a, size_t b, size_t c) { tris.insert(tris.end(), {p[a], p[b], p[c]}); };
  size_t guard = 0;
  // Every clip removes one corner, so n - 3 rounds are enough; guard is a backstop.
  while (idx.size() > 3 && guard < n * n + 16) {
    ++guard;
    bool clipped = false;
    for (size_t k = 0; k < idx.size(); ++k) {
      // Adding the size before subtracting keeps the unsigned index from wrapping: with 5 corners,
      // k = 0 gives 4, the last.
      size_t ia = idx[(k + idx.size() - 1) % idx.size()], ib = idx[k], ic = idx[(k + 1) % idx.size()];
      Vec2 a = p[ia], b = p[ib], c = p[ic];
      if (Cross(a, b, c) <= 1e-9f) continue;  // reflex or flat corner
      bool inside = false;
      for (size_t j : idx)
        // A point where the outline touches itself may sit on the ear's corner.
        if (j != ia && j != ib && j != ic && PointInTriangle(p[j], a, b, c) && p[j] != a && p[j] != b && p[j] != c) {
          inside = true;
          break;
        }
      if (inside) continue;
      emit(ia, ib, ic);
      idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(k));
      clipped = true;
      break;
    }
    if (!clipped) {
      // A fan from the first remaining corner: four corners left give two triangles.
      for (size_t k = 1; k + 1 < idx.size(); ++k) emit(idx[0], idx[k], idx[k + 1]);
      return false;
    }
  }
  if (idx.size() == 3) emit(idx[0], idx[1], idx[2]);
  return true;
}

}  // namespace bw::geom2d
