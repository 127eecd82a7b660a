// The shared 2D geometry: signed area, point in triangle and ear clipping, which both the
// 2D colliders (Box2D pieces) and the renderer's filled polygons are cut with.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/base/geometry2d.h"
#include "platform/physics/physics2d.h"
#include "support/scene_build.h"

namespace bw {
namespace {

using geom2d::Cross;

float TrianglesArea(const std::vector<Vec2>& tris) {
  float a = 0;
  for (size_t k = 0; k + 2 < tris.size(); k += 3) a += 0.5f * Cross(tris[k], tris[k + 1], tris[k + 2]);
  return a;
}

TEST(Geometry2D, AreaAndPointInTriangle) {
  const std::vector<Vec2> ccw = {{0, 0}, {2, 0}, {2, 1}, {0, 1}};
  EXPECT_FLOAT_EQ(geom2d::SignedArea(ccw), 2);
  EXPECT_FLOAT_EQ(geom2d::SignedArea({{0, 1}, {2, 1}, {2, 0}, {0, 0}}), -2);
  EXPECT_FLOAT_EQ(geom2d::SignedArea({{0, 0}, {1, 1}}), 0);
  EXPECT_FLOAT_EQ(Cross({1, 0}, {0, 1}), 1);
  EXPECT_FLOAT_EQ(Cross({0, 0}, {1, 0}, {0, 1}), 1);

  struct Case {
    Vec2 p;
    bool inside;
  };
  const Case cases[] = {{{0.2f, 0.2f}, true}, {{0.5f, 0}, true} /* on an edge */, {{0, 0}, true} /* a corner */,
                        {{0.6f, 0.6f}, false}, {{-0.1f, 0.5f}, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(geom2d::PointInTriangle(c.p, {0, 0}, {1, 0}, {0, 1}), c.inside) << c.p.x << "," << c.p.y;
    EXPECT_EQ(geom2d::PointInTriangle(c.p, {0, 0}, {0, 1}, {1, 0}), c.inside) << "clockwise " << c.p.x << "," << c.p.y;
  }
}

TEST(Geometry2D, EarClippingCutsSimpleOutlinesOfEitherWindingIntoCounterClockwiseTriangles) {
  struct Case {
    const char* what;
    std::vector<Vec2> outline;
    size_t triangles;
    float area;
    bool ok;
  };
  const Case cases[] = {
      {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 2, 1, true},
      {"square, clockwise", {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, 2, 1, true},
      {"concave L", {{-1, -1}, {1, -1}, {1, 0}, {0, 0}, {0, 1}, {-1, 1}}, 4, 3, true},
      // What scene files and level tools write: the first point again at the end, a point twice.
      {"closed with a copy of the first", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, 2, 1, true},
      {"a point written twice", {{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}}, 2, 1, true},
      {"two distinct points", {{0, 0}, {1, 0}, {1, 0}, {0, 0}}, 0, 0, false},
      {"too few", {{0, 0}, {1, 0}}, 0, 0, false},
  };
  for (const Case& c : cases) {
    std::vector<Vec2> tris = {{9, 9}};  // replaced, not appended to
    EXPECT_EQ(geom2d::Triangulate(c.outline, tris), c.ok) << c.what;
    ASSERT_EQ(tris.size(), 3 * c.triangles) << c.what;
    EXPECT_NEAR(TrianglesArea(tris), c.area, 1e-5f) << c.what;
    for (size_t k = 0; k < tris.size(); k += 3)
      EXPECT_GT(Cross(tris[k], tris[k + 1], tris[k + 2]), 0) << c.what << ": triangle " << k / 3 << " is not counter-clockwise";
  }
  // No triangle of the L covers its notch.
  std::vector<Vec2> tris;
  geom2d::Triangulate(cases[2].outline, tris);
  for (size_t k = 0; k < tris.size(); k += 3)
    EXPECT_FALSE(geom2d::PointInTriangle({0.5f, 0.5f}, tris[k], tris[k + 1], tris[k + 2])) << "triangle " << k / 3;
}

TEST(Geometry2D, AnOutlineThatLeavesNoEarGetsAFanAndSaysSo) {
  std::vector<Vec2> tris;
  EXPECT_FALSE(geom2d::Triangulate({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, tris));  // flat
  EXPECT_EQ(tris.size(), 6u);
  // A crossing outline ends: whatever it is cut into comes in whole triangles.
  geom2d::Triangulate({{-1, -1}, {1, 1}, {1, -1}, {-1, 1}}, tris);
  EXPECT_EQ(tris.size() % 3, 0u);
}

TEST(Geometry2D, ACollidersClosingPointAndRepeatsDoNotChangeItsShape) {
  // The 2D collider relies on the cut dropping repeated points: the same L written with a
  // closing copy and a doubled corner answers ray casts as the plain one does.
  Scene s;
  test::Build b(s);
  auto* plain = b.Obj("Plain", {0, 0, 0})->AddComponent<PolygonCollider2D>();
  plain->points = {{-1, -1}, {1, -1}, {1, 0}, {0, 0}, {0, 1}, {-1, 1}};
  auto* written = b.Obj("Written", {0, 10, 0})->AddComponent<PolygonCollider2D>();
  written->points = {{-1, -1}, {1, -1}, {1, -1}, {1, 0}, {0, 0}, {0, 1}, {-1, 1}, {-1, -1}};
  b.Done();
  struct Ray {
    const char* what;
    Vec2 origin, dir;
    float distance;  // < 0: a miss
  };
  const Ray rays[] = {{"lower arm from the right", {5, -0.5f}, {-1, 0}, 4},
                      {"through the notch", {5, 0.5f}, {-1, 0}, 5},
                      {"from below", {0.5f, -5}, {0, 1}, 4},
                      {"above", {-5, 1.5f}, {1, 0}, -1}};
  for (float y : {0.0f, 10.0f})
    for (const Ray& r : rays) {
      RaycastHit2D h = Physics2D::Of(s).Raycast(r.origin + Vec2(0, y), r.dir, 20, LayerMask::All());
      if (r.distance < 0) {
        EXPECT_FALSE(h) << r.what << " at y " << y;
      } else {
        ASSERT_TRUE(h) << r.what << " at y " << y;
        EXPECT_NEAR(h.distance, r.distance, 2e-3f) << r.what << " at y " << y;
        EXPECT_EQ(h.collider.get(), y == 0 ? static_cast<Collider2D*>(plain) : static_cast<Collider2D*>(written)) << r.what;
      }
    }
}

}  // namespace
}  // namespace bw
