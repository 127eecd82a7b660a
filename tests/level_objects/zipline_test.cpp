// Straight and curved ziplines on a real scene and Bullet world: the line's questions
// answered from the anchors' current positions, the volume the module's query finds,
// the carry point, and the renderer's smoothing between fixed steps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "level_objects/zipline/zipline.h"
#include "platform/base/log.h"
#include "platform/physics/physics3d.h"
#include "platform/render/render_components.h"
#include "support/scene_build.h"

namespace bw {
namespace {

constexpr int kLineLayer = 2;

void ExpectNear(Vec3 a, Vec3 b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

class LineWorld {
 public:
  LineWorld() { scene.layerNames[kLineLayer] = "Ignore Raycast"; }

  // A line between a1 and a2 (and bend points when given), with its trigger volume and
  // carry point, woken like a loaded scene.
  template <class T = Zipline>
  T* Line(Vec3 a1, Vec3 a2, const std::vector<Vec3>& bends = {}, bool step = true) {
    test::Build b(scene);
    GameObject* root = b.Obj("Zipline");
    anchor1 = b.Obj("Anchor1", a1, &root->transform());
    anchor2 = b.Obj("Anchor2", a2, &root->transform());
    carry = b.Obj("CarryPoint", {}, &root->transform());
    GameObject* volume = b.Obj("Line", {}, &root->transform());
    volume->SetLayer(kLineLayer);
    auto* box = volume->AddComponent<BoxCollider>();
    box->isTrigger = true;
    box->size = {1, 0.5f, 1};
    T* line = volume->AddComponent<T>();
    line->m_Anchor1.Reset(&anchor1->transform());
    line->m_Anchor2.Reset(&anchor2->transform());
    line->m_ColPointTransform.Reset(&carry->transform());
    if constexpr (std::is_same_v<T, CurvedZipline>) {
      bend1 = b.Obj("Bend1", bends.at(0), &root->transform());
      bend2 = b.Obj("Bend2", bends.at(1), &root->transform());
      line->m_BP1.Reset(&bend1->transform());
      line->m_BP2.Reset(&bend2->transform());
    }
    b.Done();
    if (step) scene.RunFixedStep();  // the first fixed step wraps the volume around the line
    return line;
  }

  bool FoundAt(Vec3 p, float r = 0.1f) {
    for (Collider3D* c : Physics3D::Of(scene).OverlapSphere(p, r, LayerMask::Of(kLineLayer), QueryTriggerInteraction::Collide))
      if (c->gameObject().GetComponent<Zipline>()) return true;
    return false;
  }

  Scene scene;
  GameObject *anchor1 = nullptr, *anchor2 = nullptr, *bend1 = nullptr, *bend2 = nullptr, *carry = nullptr;
};

TEST(Zipline, ClosestPointClampsToTheAnchorsAndTheEndAheadIsMeasuredFromThere) {
  LineWorld w;
  Zipline* line = w.Line({0, 0, 0}, {10, 5, 0});
  const Vec3 a1(0, 0, 0), a2(10, 5, 0);
  const Vec3 n = (a2 - a1).Normalized();
  struct Case {
    const char* what;
    Vec3 p;
    Vec3 closest;
  };
  const Case cases[] = {
      {"before Anchor1", {-4, -1, 0}, a1},
      {"beyond Anchor2", {14, 9, 0}, a2},
      {"above the middle", Vec3(5, 2.5f, 0) + Vec3(-n.y, n.x, 0) * 2, {5, 2.5f, 0}},
      {"off the plane", {5, 2.5f, 3}, {5, 2.5f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectNear(line->GetClosestPointOnZipline(c.p), c.closest);
    EXPECT_NEAR(line->GetDistToClosestPointOnZipline(c.p), Vec3::Distance(c.p, c.closest), 1e-4f);
  }
  // Standing beyond an end and heading for it leaves nothing to ride; heading back, the
  // whole line.
  EXPECT_NEAR(line->GetDistToEnd({-4, -1, 0}, -n), 0, 1e-5f);
  EXPECT_NEAR(line->GetDistToEnd({14, 9, 0}, n), 0, 1e-5f);
  EXPECT_NEAR(line->GetDistToEnd({-4, -1, 0}, n), line->GetLength(), 1e-4f);
  EXPECT_NEAR(line->GetDistToEnd({14, 9, 0}, -n), line->GetLength(), 1e-4f);
  ExpectNear(line->GetPositionAtUnitLength(-1), a1);
  ExpectNear(line->GetPositionAtUnitLength(0.5f), {5, 2.5f, 0});
  ExpectNear(line->GetPositionAtUnitLength(2), a2);
}

TEST(Zipline, ZeroVelocityMeasuresTowardsAnchor1OnBothKindsOfLine) {
  LineWorld straightWorld;
  Zipline* straight = straightWorld.Line({0, 0, 0}, {8, 0, 0});
  LineWorld curveWorld;
  Zipline* curve = curveWorld.Line<CurvedZipline>({0, 0, 0}, {8, 0, 0}, {{2, -2, 0}, {6, -2, 0}});
  for (Zipline* line : {straight, curve}) {
    const Vec3 c = line->GetClosestPointOnZipline({6, -1, 0});
    EXPECT_NEAR(line->GetDistToEnd({6, -1, 0}, Vec3()), Vec3::Distance(c, {0, 0, 0}), 1e-4f);
    EXPECT_NEAR(line->GetDistToEnd({6, -1, 0}, {1, 0, 0}), Vec3::Distance(c, {8, 0, 0}), 1e-4f);
  }
}

TEST(Zipline, DirectionsOfSteepVerticalReversedAndPerpendicularCases) {
  struct Case {
    const char* what;
    Vec3 a1, a2;
    Vec3 right, up;
  };
  const float s = std::sqrt(0.5f);
  const Case cases[] = {
      {"vertical, Anchor1 below", {0, 0, 0}, {0, 4, 0}, {0, -1, 0}, {1, 0, 0}},
      // Drawn downwards, the direction's x is not positive either, so both turn over.
      {"vertical, Anchor1 above", {0, 4, 0}, {0, 0, 0}, {0, 1, 0}, {-1, 0, 0}},
      {"rising left to right", {0, 0, 0}, {3, 3, 0}, {s, s, 0}, {-s, s, 0}},
      {"the same drawn right to left", {3, 3, 0}, {0, 0, 0}, {s, s, 0}, {-s, s, 0}},
      {"falling right to left", {0, 0, 0}, {-3, 3, 0}, {s, -s, 0}, {s, s, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LineWorld w;
    Zipline* line = w.Line(c.a1, c.a2);
    ExpectNear(line->GetLinearRightDirection(), c.right);
    ExpectNear(line->GetLinearUpDirection(), c.up);
    ExpectNear(line->GetUpDirection({100, 100, 0}), c.up);
    ExpectNear(line->GetTravelDirection({}, c.right * 0.3f), c.right);
    ExpectNear(line->GetTravelDirection({}, -c.right), -c.right);
    // Across the line counts as "not along": the negated right direction.
    ExpectNear(line->GetTravelDirection({}, c.up), -c.right);
    ExpectNear(line->GetTravelVelocity({}, c.right * 3 + c.up * 5), c.right * 3);
    ExpectNear(line->GetDownwardDirection({}), c.right.y < 0 ? c.right : -c.right);
  }
  // A curve's tangent meets the same rule: a direction across it gives the tangent turned
  // away from where it was pointing.
  LineWorld w;
  Zipline* curve = w.Line<CurvedZipline>({0, 0, 0}, {6, 0, 0}, {{2, 0, 0}, {4, 0, 0}});
  ExpectNear(curve->GetTravelDirection({3, 1, 0}, {0, 1, 0}), {-1, 0, 0});
  ExpectNear(curve->GetTravelDirection({3, 1, 0}, {0.1f, 1, 0}), {1, 0, 0});
  ExpectNear(curve->GetUpDirection({3, 1, 0}), {0, 1, 0});
}

TEST(Zipline, CurveWithBendsOnTheSegmentAgreesWithTheStraightLine) {
  // Bend points bunched near Anchor1 make t run unevenly along the line.
  LineWorld sw, cw;
  Zipline* straight = sw.Line({-2, 1, 0}, {10, 7, 0});
  auto* curve = cw.Line<CurvedZipline>({-2, 1, 0}, {10, 7, 0}, {{-1, 1.5f, 0}, {0, 2, 0}});
  // The last pass samples t every 0.00005; the curve moves at most three times its longest
  // control leg per unit of t, which bounds how far apart neighbouring samples lie.
  const float precision = 0.00005f * 3 * Vec3::Distance({0, 2, 0}, {10, 7, 0});
  const Vec3 queries[] = {{-5, 0, 0}, {0, 3, 0}, {2.5f, 2, 0}, {4, 6, 0}, {7.3f, 5.1f, 0.5f}, {9.9f, 7.2f, 0}, {15, 2, 0}};
  for (Vec3 q : queries) {
    SCOPED_TRACE(q.x);
    const Vec3 expected = straight->GetClosestPointOnZipline(q);
    EXPECT_LE(Vec3::Distance(curve->GetClosestPointOnZipline(q), expected), precision);
    ExpectNear(curve->GetUpDirection(q), straight->GetUpDirection(q), 1e-3f);
    EXPECT_NEAR(curve->GetDistToEnd(q, {1, 0, 0}), straight->GetDistToEnd(q, {1, 0, 0}), 0.002f);
  }
  // Halfway along the line is nowhere near t = 0.5 on this curve.
  EXPECT_GT(std::fabs(curve->GetUnitPositionOnZipline({4, 4, 0}) - 0.5f), 0.1f);
}

// The closest point of a curve found by a dense search in double precision.
Vec3 BruteClosest(const CurvedZipline& c, Vec3 p) {
  double best = 1e30;
  Vec3 bestPoint;
  for (int i = 0; i <= 200000; ++i) {
    const Vec3 q = c.GetPositionAtUnitLength(static_cast<float>(i / 200000.0));
    const double d = (q - p).Magnitude();
    if (d < best) best = d, bestPoint = q;
  }
  return bestPoint;
}

TEST(Zipline, CurveClosestPointIsExactToAThousandth) {
  LineWorld w;
  auto* curve = w.Line<CurvedZipline>({0, 0, 0}, {12, 2, 0}, {{3, -5, 0}, {8, 6, 0}});
  int checked = 0;
  for (float x = -2; x <= 14; x += 1.3f)
    for (float y = -4; y <= 5; y += 1.1f) {
      const Vec3 p(x, y, 0);
      const float found = curve->GetDistToClosestPointOnZipline(p);
      const float truth = Vec3::Distance(p, BruteClosest(*curve, p));
      EXPECT_LE(found - truth, 0.001f) << "at " << x << ", " << y;
      ++checked;
    }
  EXPECT_GT(checked, 100);
}

TEST(Zipline, SearchStopsAtTheFirstPassWhoseBestSampleIsOnTheCurve) {
  LineWorld w;
  auto* curve = w.Line<CurvedZipline>({0, 0, 0}, {12, 2, 0}, {{3, -5, 0}, {8, 6, 0}});
  // The first pass's samples, accumulated the way the search does.
  std::vector<float> firstPass;
  for (float t = 0; t <= 1; t += 0.05f) firstPass.push_back(t);
  ASSERT_EQ(firstPass.size(), 20u);  // the twenty-first sum overshoots 1
  for (size_t i : {3u, 7u, 13u}) {
    const float t = firstPass[i];
    EXPECT_EQ(curve->GetUnitPositionOnZipline(curve->GetPositionAtUnitLength(t)), t);
  }
  // Between samples it refines beyond the first grid, and t = 1 is reached by refining.
  const float between = curve->GetUnitPositionOnZipline(curve->GetPositionAtUnitLength(0.3712f));
  EXPECT_NEAR(between, 0.3712f, 1e-3f);
  EXPECT_GT(std::fabs(between - 0.35f), 0.01f);
  EXPECT_GT(curve->GetUnitPositionOnZipline({20, 2, 0}), 0.999f);
  EXPECT_LE(curve->GetUnitPositionOnZipline({20, 2, 0}), 1.0f);
  // A step that cannot advance ends the search at its start instead of looping.
  EXPECT_EQ(curve->StepBezier({5, 0, 0}, 0.4f, 1, 0, 0.001f, 0), 0.4f);
}

TEST(Zipline, VolumeWrapsTheLineAndFollowsMovedAnchorsWithTheCarryPoint) {
  LineWorld w;
  Zipline* line = w.Line({0, 0, 0}, {6, 3, 0});
  Transform& t = line->transform();
  ExpectNear(t.position(), {3, 1.5f, 0});
  EXPECT_NEAR(t.localScale().x, std::sqrt(45.0f), 1e-4f);
  EXPECT_NEAR(t.localScale().y, 1, 1e-6f);
  ExpectNear(t.right(), Vec3(6, 3, 0).Normalized());
  ExpectNear(w.carry->transform().position(), t.position());
  EXPECT_TRUE(w.FoundAt({1, 0.5f, 0}));
  EXPECT_TRUE(w.FoundAt({5.8f, 2.9f, 0}));
  EXPECT_FALSE(w.FoundAt({8, 4, 0}));
  EXPECT_FALSE(w.FoundAt({3, 3, 0}));

  // Queries see a moved anchor at once; the volume and carry point at the next step.
  w.anchor2->transform().SetPosition({6, -3, 0});
  ExpectNear(line->GetClosestPointOnZipline({6, -3, 0}), {6, -3, 0});
  w.scene.RunFixedStep();
  ExpectNear(t.position(), {3, -1.5f, 0});
  ExpectNear(w.carry->transform().position(), {3, -1.5f, 0});
  EXPECT_TRUE(w.FoundAt({5.8f, -2.9f, 0}));
  EXPECT_FALSE(w.FoundAt({5.8f, 2.9f, 0}));
}

TEST(Zipline, CurveVolumeCoversTheControlBoxWithAMargin) {
  LineWorld w;
  auto* curve = w.Line<CurvedZipline>({0, 0, 0}, {10, 0, 0}, {{3, -4, 0}, {7, -4, 0}});
  Transform& t = curve->transform();
  ExpectNear(t.position(), {5, -2, 0});
  ExpectNear(t.localScale(), {10.5f, 4.5f, 1});
  ExpectNear(t.up(), {0, 1, 0});
  ExpectNear(w.carry->transform().position(), {5, -2, 0});
  // The lowest point of the curve (t = 0.5) lies at y = -3.
  ExpectNear(curve->GetPositionAtUnitLength(0.5f), {5, -3, 0});
  EXPECT_TRUE(w.FoundAt({5, -3, 0}));
  EXPECT_FALSE(w.FoundAt({5, 1, 0}));
}

TEST(Zipline, AnchorsAtOnePointGiveAnEmptyLineWithoutNaN) {
  LineWorld w;
  Zipline* line = w.Line({2, 2, 0}, {2, 2, 0});
  EXPECT_EQ(line->GetLength(), 0);
  ExpectNear(line->GetLinearNLine(), {});
  ExpectNear(line->GetClosestPointOnZipline({5, 9, 0}), {2, 2, 0});
  const Vec3 up = line->GetUpDirection({});
  EXPECT_TRUE(std::isfinite(up.x) && std::isfinite(up.y));
  EXPECT_EQ(line->GetDistToEnd({5, 9, 0}, {1, 0, 0}), 0);
  ExpectNear(line->GetTravelVelocity({}, {3, 4, 0}), {});
  const Quat q = line->transform().rotation();
  EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.w));
}

TEST(Zipline, MissingAnchorIsReportedByObjectAndFieldAndAnswersStayFinite) {
  CapturingLogSink sink;
  Scene scene;
  test::Build b(scene);
  GameObject* o = b.Obj("Broken Line", {1, 1, 0});
  auto* line = o->AddComponent<CurvedZipline>();
  b.Done();
  scene.RunFixedStep();
  EXPECT_TRUE(sink.Contains("Zipline on 'Broken Line': field 'm_Anchor1' is not set"));
  EXPECT_TRUE(sink.Contains("Zipline on 'Broken Line': field 'm_BP2' is not set"));
  const Vec3 c = line->GetClosestPointOnZipline({4, 4, 0});
  EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y));
}

TEST(ZiplineRenderer, FactorClampsBeforeAndLongAfterTheLatestStep) {
  struct Case {
    float frame, latest, expected;
  };
  const Case cases[] = {{0.99f, 1.0f, 0}, {1.0f, 1.0f, 0}, {1.01f, 1.0f, 0.5f}, {1.02f, 1.0f, 1}, {5.0f, 1.0f, 1}};
  for (const Case& c : cases) EXPECT_NEAR(ZiplineRenderer::InterpolationFactor(c.frame, c.latest, 0.02f), c.expected, 1e-4f);
}

TEST(ZiplineRenderer, DrawsTheLastTwoStepsBlendedByTheFrameTime) {
  LineWorld w;
  Zipline* line = w.Line<CurvedZipline>({0, 0, 0}, {8, 0, 0}, {{2, -2, 0}, {6, -2, 0}}, false);
  test::Build b(w.scene);
  GameObject* o = b.Obj("Zipline Renderer");
  auto* lr = o->AddComponent<LineRenderer>();
  auto* r = o->AddComponent<ZiplineRenderer>();
  r->m_Renderer.Reset(lr);
  r->m_Zipline.Reset(line);
  r->m_Subdivisions = 5;
  b.Done();
  w.scene.SetPlaying(true);
  w.scene.RunFrame(0.02f);
  ASSERT_EQ(lr->positionCount(), 5);
  ExpectNear(lr->positions[2], line->GetPositionAtUnitLength(0.5f));
  // The whole line rises by 1 over one step; a frame half a step later draws it halfway.
  for (GameObject* a : {w.anchor1, w.anchor2, w.bend1, w.bend2}) a->transform().Translate({0, 1, 0});
  w.scene.RunFrame(0.02f);
  const std::vector<Vec3> t0 = r->m_PositionsT0, t1 = r->m_PositionsT1;
  ASSERT_EQ(t1.size(), 5u);
  EXPECT_NEAR(t1[0].y - t0[0].y, 1, 1e-4f);
  w.scene.RunFrame(0.01f);  // half a step: no fixed step runs
  EXPECT_EQ(r->m_PositionsT1, t1);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(lr->positions[static_cast<size_t>(i)].y, 0.5f * (t0[i].y + t1[i].y), 1e-3f);
}

TEST(ZiplineRenderer, WithoutALineDrawsNothing) {
  Scene scene;
  test::Build b(scene);
  GameObject* o = b.Obj("Lonely Renderer");
  auto* lr = o->AddComponent<LineRenderer>();
  auto* r = o->AddComponent<ZiplineRenderer>();
  r->m_Renderer.Reset(lr);
  b.Done();
  scene.SetPlaying(true);
  scene.RunFrame(0.02f);
  scene.RunFrame(0.02f);
  EXPECT_EQ(lr->positionCount(), 0);
  EXPECT_TRUE(r->m_PositionsT1.empty());
}

}  // namespace
}  // namespace bw

namespace bw {
namespace {

// The one-search frame a rider reads must answer exactly as the separate questions do.
TEST(Zipline, FrameAgreesWithEveryQuestionOnBothKindsOfLine) {
  LineWorld sw, cw, vw;
  Zipline* straight = sw.Line({6, 1, 0}, {-4, 5, 0});
  Zipline* curve = cw.Line<CurvedZipline>({0, 8, 0}, {12, 8, 0}, {{4, 1, 0}, {10, 1, 0}});
  Zipline* vertical = vw.Line({2, 0, 0}, {2, 6, 0});
  const Vec3 points[] = {{-8, 0, 0}, {1, 3, 0}, {3.3f, 6.1f, 0}, {7, 4, 0.5f}, {15, 9, 0}, {6, 2.5f, 0}};
  const Vec3 vectors[] = {{0, 0, 0}, {1, 0, 0}, {-2, 1, 0}, {0, -3, 0}, {0.3f, 4, 0}};
  for (Zipline* line : {straight, curve, vertical})
    for (Vec3 p : points) {
      const Zipline::Frame f = line->GetFrame(p);
      ExpectNear(f.m_Closest, line->GetClosestPointOnZipline(p), 0);
      EXPECT_EQ(f.DistToClosest(p), line->GetDistToClosestPointOnZipline(p));
      ExpectNear(f.m_Up, line->GetUpDirection(p), 0);
      for (Vec3 v : vectors) {
        ExpectNear(f.TravelVelocity(v), line->GetTravelVelocity(p, v), 0);
        ExpectNear(f.TravelDirection(v), line->GetTravelDirection(p, v), 0);
        EXPECT_EQ(f.DistToEnd(v), line->GetDistToEnd(p, v));
      }
      // Across the line: the rule for each kind, exactly.
      ExpectNear(f.TravelDirection(f.m_Up), line->GetTravelDirection(p, f.m_Up), 0);
    }
}

}  // namespace
}  // namespace bw
