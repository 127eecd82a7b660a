/*
 * Answers where a rideable line runs, which way travel along it goes and how far its end is,
 * reading the anchors afresh on each call. The straight line projects the given point onto its
 * segment; the curve replaces those answers with a StepBezier search whose unit position goes to
 * Evaluate and TangentAt. UpdateCollider poses the object around the line first and then brings
 * the carry point to it. The renderer samples the line into two buffers on fixed steps and draws a
 * blend of them each frame.
 */
#include "level_objects/zipline/zipline.h"

#include <cmath>

#include "platform/base/log.h"
#include "platform/render/render_components.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

namespace {
template <class T>
void DescribeZiplineFields(RecordBuilder<T>& t) {
  BW_FIELDS(t, m_Anchor1, m_Anchor2, m_ColPointTransform, m_IsSkateLine, m_LetGoDistance);
}
}  // namespace

// After the movers that carry the anchors, before the solver measures the carry point.
BW_COMPONENT(Zipline, order::MoverFollowers) { DescribeZiplineFields(t); }

BW_COMPONENT(CurvedZipline, order::MoverFollowers) {
  DescribeZiplineFields(t);
  BW_FIELDS(t, m_BP1, m_BP2);
}

// After the lines it draws have followed their anchors.
BW_COMPONENT(ZiplineRenderer, order::Visuals) {
  BW_FIELDS(t, m_Renderer, m_Zipline, m_Subdivisions);
}

// ---- straight line ----

void Zipline::ReportMissing(const Ref<Transform>& a_Point, const char* a_Field) const {
  if (!a_Point) log::Error("Zipline on '" + gameObject().name() + "': field '" + a_Field + "' is not set");
}

// The checks only log, so a badly set line still runs. An anchor below this object would shift
// with each pose, and the next pose would be worked out from the shifted anchor.
void Zipline::Awake() {
  ReportMissing(m_Anchor1, "m_Anchor1");
  ReportMissing(m_Anchor2, "m_Anchor2");
  for (const Ref<Transform>* a : {&m_Anchor1, &m_Anchor2, &m_ColPointTransform})
    if (*a && (*a)->IsChildOf(&transform()))
      log::Error("Zipline on '" + gameObject().name() + "': '" + (*a)->gameObject().name() +
                 "' is a child of the line's own object, which the line moves and scales");
}

// A quarter turn in the XY plane, its sense picked by the sign of n.x so that both directions of a
// line give the same side: (0.8, 0.6, 0) and (-0.8, -0.6, 0) both give (-0.6, 0.8, 0). A vertical
// line takes the second branch: (0, 1, 0) gives (1, 0, 0).
Vec3 Zipline::UpOf(Vec3 n) { return n.x > 0 ? Vec3(-n.y, n.x, n.z) : Vec3(n.y, -n.x, -n.z); }

Vec3 Zipline::GetLinearRightDirection() const {
  const Vec3 n = GetLinearNLine();
  return n.x > 0 ? n : -n;
}

Vec3 Zipline::GetDownwardDirection(Vec3 /*a_Pos*/) const {
  const Vec3 r = GetLinearRightDirection();
  return r.y < 0 ? r : -r;
}

Vec3 Zipline::GetPositionAtUnitLength(float a_Unitlength) const {
  return Anchor1() + GetLinearLine() * mathf::Clamp01(a_Unitlength);
}

Vec3 Zipline::GetUpDirection(Vec3 /*a_Pos*/) const { return GetLinearUpDirection(); }

Vec3 Zipline::GetClosestPointOnZipline(Vec3 a_Position) const {
  const Vec3 a1 = Anchor1();
  const Vec3 l = Anchor2() - a1;
  const Vec3 n = l.Normalized();
  // Clamped to the line's length, so a point beyond an anchor gives that anchor: on a line from x
  // = 0 to x = 10, a point at x = 12 gives x = 10.
  const float s = mathf::Clamp(Vec3::Dot(a_Position - a1, n), 0.0f, l.Magnitude());
  return a1 + n * s;
}

float Zipline::GetDistToEnd(Vec3 a_Pos, Vec3 a_Vel) const {
  const Vec3 end = Vec3::Dot(a_Vel, GetLinearNLine()) > 0 ? Anchor2() : Anchor1();
  return Vec3::Distance(end, GetClosestPointOnZipline(a_Pos));
}

Vec3 Zipline::GetTravelVelocity(Vec3 /*a_Pos*/, Vec3 a_Vel) const {
  const Vec3 r = GetLinearRightDirection();
  return r * Vec3::Dot(r, a_Vel);
}

Vec3 Zipline::GetTravelDirection(Vec3 /*a_Pos*/, Vec3 a_Dir) const {
  const Vec3 r = GetLinearRightDirection();
  return Vec3::Dot(r, a_Dir) > 0 ? r : -r;
}

// The direction is kept twice: m_Forward follows anchor order, which DistToEnd needs to choose an
// end, while m_Axis points right to match GetTravelDirection.
Zipline::Frame Zipline::GetFrame(Vec3 a_Pos) const {
  const Vec3 n = GetLinearNLine();
  return {GetClosestPointOnZipline(a_Pos), n, n.x > 0 ? n : -n, UpOf(n), Anchor1(), Anchor2()};
}

void Zipline::SetPose(Vec3 a_Position, Quat a_Rotation, Vec3 a_LocalScale) {
  Transform& t = transform();
  if (t.position() != a_Position) t.SetPosition(a_Position);
  if (t.rotation() != a_Rotation) t.SetRotation(a_Rotation);
  if (t.localScale() != a_LocalScale) t.SetLocalScale(a_LocalScale);
}

// Reads the object's own position, so it has to run after SetPose or the carry point would trail
// the line.
void Zipline::PlaceCarryPoint() {
  if (Transform* c = m_ColPointTransform.get(); c && c->position() != transform().position())
    c->SetPosition(transform().position());
}

void Zipline::UpdateCollider() {
  const Vec3 a1 = Anchor1();
  const Vec3 l = Anchor2() - a1;
  const Vec3 scale = transform().localScale();
  // Anchors at x = 2 and x = 8 on a level line give a centre at x = 5 and an X scale of 6; the
  // thickness set in Y and Z is kept.
  SetPose(a1 + l * 0.5f, Quat::FromToRotation(Vec3::Up(), GetLinearUpDirection()), Vec3(l.Magnitude(), scale.y, scale.z));
  PlaceCarryPoint();
}

// ---- curve ----

void CurvedZipline::Awake() {
  Zipline::Awake();
  ReportMissing(m_BP1, "m_BP1");
  ReportMissing(m_BP2, "m_BP2");
}

CurvedZipline::Controls CurvedZipline::GetControls() const {
  return {Anchor1(), PointOf(m_BP1), PointOf(m_BP2), Anchor2()};
}

Vec3 CurvedZipline::Evaluate(const Controls& c, float t) {
  t = mathf::Clamp01(t);
  const float u = 1 - t;
  return c.p0 * (u * u * u) + c.p1 * (3 * t * u * u) + c.p2 * (3 * t * t * u) + c.p3 * (t * t * t);
}

float CurvedZipline::StepBezier(Vec3 a_Pos, float a_Start, float a_End, float a_Step, float a_MaxError,
                                int a_Iterations) const {
  return StepBezier(GetControls(), a_Pos, a_Start, a_End, a_Step, a_MaxError, a_Iterations);
}

float CurvedZipline::StepBezier(const Controls& c, Vec3 a_Pos, float a_Start, float a_End, float a_Step,
                                float a_MaxError, int a_Iterations) const {
  // A step that is not positive would never leave the sampling loop.
  if (!(a_Step > 0)) return mathf::Clamp01(a_Start);
  // Called with a step of 0.05, the passes use 0.05, 0.005, 0.0005 and 0.00005. A best sample at
  // 0.40 makes the second pass search 0.35 to 0.45; a best of 0 gives -0.05 to 0.05, which the
  // clamps cut to 0 to 0.05.
  for (;;) {
    const float s = mathf::Clamp01(a_Start);
    const float e = mathf::Clamp01(a_End);
    float best = s;
    float bestDist = 1000;
    for (float t = s; t <= e; t += a_Step) {
      const float d = Vec3::Distance(a_Pos, Evaluate(c, t));
      if (d < bestDist) {
        best = t;
        bestDist = d;
      }
    }
    if (a_Iterations > 2 || bestDist <= a_MaxError) return best;
    a_Start = best - a_Step;
    a_End = best + a_Step;
    a_Step *= 0.1f;
    ++a_Iterations;
  }
}

// Central difference over 0.02 of unit position. At an end, Evaluate clamps the outer sample, so
// the difference is taken on one side only; normalizing removes the change in length.
Vec3 CurvedZipline::TangentAt(const Controls& c, float t) const {
  return (Evaluate(c, t + 0.01f) - Evaluate(c, t - 0.01f)).Normalized();
}

// The unit position is the Bezier parameter, not a share of the length, so even steps in it need
// not be evenly spaced along the curve.
Vec3 CurvedZipline::GetPositionAtUnitLength(float a_Unitlength) const { return Evaluate(GetControls(), a_Unitlength); }

Vec3 CurvedZipline::GetClosestPointOnZipline(Vec3 a_Position) const {
  const Controls c = GetControls();
  return Evaluate(c, StepBezier(c, a_Position, 0, 1, 0.05f, 0.001f, 0));
}

Vec3 CurvedZipline::GetUpDirection(Vec3 a_Pos) const {
  const Controls c = GetControls();
  return UpOf(TangentAt(c, StepBezier(c, a_Pos, 0, 1, 0.05f, 0.001f, 0)));
}

float CurvedZipline::GetDistToEnd(Vec3 a_Pos, Vec3 a_Vel) const {
  const Controls c = GetControls();
  const float t = StepBezier(c, a_Pos, 0, 1, 0.05f, 0.001f, 0);
  const Vec3 end = Vec3::Dot(TangentAt(c, t), a_Vel) > 0 ? c.p3 : c.p0;
  return Vec3::Distance(end, Evaluate(c, t));
}

Vec3 CurvedZipline::GetTravelVelocity(Vec3 a_Pos, Vec3 a_Vel) const {
  const Controls c = GetControls();
  const Vec3 tangent = TangentAt(c, StepBezier(c, a_Pos, 0, 1, 0.05f, 0.001f, 0));
  return tangent * Vec3::Dot(tangent, a_Vel);
}

Vec3 CurvedZipline::GetTravelDirection(Vec3 a_Pos, Vec3 a_Dir) const {
  const Controls c = GetControls();
  const Vec3 tangent = TangentAt(c, StepBezier(c, a_Pos, 0, 1, 0.05f, 0.001f, 0));
  return Vec3::Dot(tangent, a_Dir) > 0 ? tangent : -tangent;
}

Zipline::Frame CurvedZipline::GetFrame(Vec3 a_Pos) const {
  const Controls c = GetControls();
  const float t = StepBezier(c, a_Pos, 0, 1, 0.05f, 0.001f, 0);
  const Vec3 tangent = TangentAt(c, t);
  return {Evaluate(c, t), tangent, tangent, UpOf(tangent), c.p0, c.p3};
}

// A cubic Bezier stays inside the box around its control points, so the curve needs no sampling
// here. Control points spanning x from 2 to 10 give a centre at x = 6 and an X scale of 8.5.
void CurvedZipline::UpdateCollider() {
  const Controls c = GetControls();
  const Vec3 lo = Vec3::Min(Vec3::Min(c.p0, c.p1), Vec3::Min(c.p2, c.p3));
  const Vec3 hi = Vec3::Max(Vec3::Max(c.p0, c.p1), Vec3::Max(c.p2, c.p3));
  const Vec3 size = hi - lo;
  SetPose(lo + size * 0.5f, Quat::Identity(), Vec3(size.x + 0.5f, size.y + 0.5f, transform().localScale().z));
  PlaceCarryPoint();
}

// ---- renderer ----

float ZiplineRenderer::InterpolationFactor(float a_FrameTime, float a_LatestFixedTime, float a_FixedStep) {
  // Without a positive step the latest samples are drawn. A frame at 1.03 after a fixed step at
  // 1.02, with a step of 0.02, gives 0.5.
  if (!(a_FixedStep > 0)) return 1;
  return mathf::Clamp01((a_FrameTime - a_LatestFixedTime) / a_FixedStep);
}

// The size of o_Points sets the number of samples: five give unit positions 0, 0.25, 0.5, 0.75 and
// 1. Callers must check m_Zipline first.
void ZiplineRenderer::Sample(std::vector<Vec3>& o_Points) const {
  const Zipline* line = m_Zipline.get();
  const size_t n = o_Points.size();
  for (size_t i = 0; i < n; ++i)
    o_Points[i] = line->GetPositionAtUnitLength(n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f);
}

void ZiplineRenderer::UpdateRenderPositions(const std::vector<Vec3>& a_Positions) {
  if (LineRenderer* r = m_Renderer.get()) {
    r->SetPositionCount(static_cast<int>(a_Positions.size()));
    r->SetPositions(a_Positions);
  }
}

void ZiplineRenderer::Start() {
  if (!m_Zipline) return;
  if (m_Subdivisions < 2) {
    log::Warning("ZiplineRenderer on '" + gameObject().name() + "': field 'm_Subdivisions' is " +
                 std::to_string(m_Subdivisions) + "; drawing 2 points");
    m_Subdivisions = 2;
  }
  m_PositionsT0.assign(static_cast<size_t>(m_Subdivisions), Vec3());
  m_PositionsT1.assign(static_cast<size_t>(m_Subdivisions), Vec3());
  // Both buffers get the same samples, so a blend before the first fixed step stays on the line
  // instead of starting at the zero vectors assigned above.
  Sample(m_PositionsT0);
  Sample(m_PositionsT1);
  UpdateRenderPositions(m_PositionsT1);
}

void ZiplineRenderer::FixedUpdate() {
  if (!m_Zipline || m_PositionsT1.empty()) return;
  // Moved back before being overwritten; the copy also keeps both buffers the same size, which the
  // loop in Update relies on.
  m_PositionsT0 = m_PositionsT1;
  Sample(m_PositionsT1);
}

void ZiplineRenderer::Update() {
  if (!m_Zipline) return;
  // Outside play the line is sampled afresh and drawn without blending, so the fixed-step buffers
  // are not needed.
  if (!scene().isPlaying()) {
    if (m_Subdivisions < 2) return;
    m_Blend.resize(static_cast<size_t>(m_Subdivisions));
    Sample(m_Blend);
    UpdateRenderPositions(m_Blend);
    return;
  }
  if (m_PositionsT1.empty()) return;
  const Time& tm = time();
  const float f = InterpolationFactor(tm.time, tm.fixedTime, tm.fixedDeltaTime);
  m_Blend.resize(m_PositionsT1.size());
  for (size_t i = 0; i < m_Blend.size(); ++i) m_Blend[i] = Vec3::Lerp(m_PositionsT0[i], m_PositionsT1[i], f);
  UpdateRenderPositions(m_Blend);
}

}  // namespace bw
