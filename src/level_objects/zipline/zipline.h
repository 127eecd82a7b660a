// A line the character hangs from and slides along (or, as a skate line, rides on with its
// feet): straight between two anchors, or a cubic Bezier through two anchors and two bend
// points. Every answer is worked out from the anchors' current world positions, so anchors
// carried by movers take effect at once. The object also keeps its trigger volume wrapped
// around the line (the zipline module finds lines with an overlap query) and a carry
// point in step with it, which the moving-point solver follows to carry a rider.
#pragma once

#include <vector>

#include "level_objects/view_plane.h"
#include "platform/scene/core.h"

namespace bw {

class LineRenderer;

class Zipline : public Component {
 public:
  Ref<Transform> m_Anchor1;           // unit position 0
  Ref<Transform> m_Anchor2;           // unit position 1
  Ref<Transform> m_ColPointTransform;  // the carry point; not a child of this object
  bool m_IsSkateLine = false;
  float m_LetGoDistance = 0;  // a ride lets go this far before the end it heads for

  void Awake() override;
  void Start() override { UpdateCollider(); }
  void FixedUpdate() override { UpdateCollider(); }

  // Places, turns and scales this object around the line (a unit-long volume along local
  // X spans it) and moves the carry point to it.
  virtual void UpdateCollider();
  virtual Vec3 GetPositionAtUnitLength(float a_Unitlength) const;
  // The line's normal on its upper side at the point closest to a_Pos.
  virtual Vec3 GetUpDirection(Vec3 a_Pos) const;
  // Straight distance from the closest point to the anchor a_Vel heads for (Anchor1 when
  // a_Vel runs across the line or is zero).
  virtual float GetDistToEnd(Vec3 a_Pos, Vec3 a_Vel) const;
  virtual Vec3 GetTravelVelocity(Vec3 a_Pos, Vec3 a_Vel) const;
  // The line's unit direction turned to agree with a_Dir (strictly; across gives -right).
  virtual Vec3 GetTravelDirection(Vec3 a_Pos, Vec3 a_Dir) const;
  virtual Vec3 GetClosestPointOnZipline(Vec3 a_Position) const;
  float GetDistToClosestPointOnZipline(Vec3 a_Position) const {
    return Vec3::Distance(a_Position, GetClosestPointOnZipline(a_Position));
  }

  // Everything the questions above work out for one position, found with one search: a
  // rider asks several of them about the same point every step.
  struct Frame {
    Vec3 m_Closest;
    Vec3 m_Forward;  // the line's unit direction there, from Anchor1 towards Anchor2
    Vec3 m_Axis;     // the direction travel is measured along (the right direction; a curve's tangent)
    Vec3 m_Up;
    Vec3 m_Anchor1, m_Anchor2;
    float DistToClosest(Vec3 a_Pos) const { return Vec3::Distance(a_Pos, m_Closest); }
    Vec3 TravelVelocity(Vec3 a_Vel) const { return m_Axis * Vec3::Dot(m_Axis, a_Vel); }
    Vec3 TravelDirection(Vec3 a_Dir) const { return Vec3::Dot(m_Axis, a_Dir) > 0 ? m_Axis : -m_Axis; }
    float DistToEnd(Vec3 a_Vel) const {
      return Vec3::Distance(Vec3::Dot(a_Vel, m_Forward) > 0 ? m_Anchor2 : m_Anchor1, m_Closest);
    }
    // The line runs in the view's plane at depth a_PlaneZ here (a turned world can swing
    // it into the depth, where riding it would pull the rider off its plane).
    bool LiesInPlane(float a_PlaneZ) const { return view_plane::AtDepth(m_Closest, a_PlaneZ) && view_plane::Along(m_Forward); }
  };
  virtual Frame GetFrame(Vec3 a_Pos) const;

  Vec3 GetLinearLine() const { return Anchor2() - Anchor1(); }
  Vec3 GetLinearNLine() const { return GetLinearLine().Normalized(); }
  float GetLength() const { return GetLinearLine().Magnitude(); }
  Vec3 GetLinearUpDirection() const { return UpOf(GetLinearNLine()); }
  Vec3 GetLinearRightDirection() const;
  Vec3 GetDownwardDirection(Vec3 a_Pos) const;
  Transform* GetColPointTransform() const { return m_ColPointTransform.get(); }
  bool IsSkateLine() const { return m_IsSkateLine; }
  float GetLetGoDistance() const { return m_LetGoDistance; }

 protected:
  // A missing anchor (a scene error, reported at load) stands at this object's position.
  Vec3 PointOf(const Ref<Transform>& a_Point) const { return a_Point ? a_Point->position() : transform().position(); }
  Vec3 Anchor1() const { return PointOf(m_Anchor1); }
  Vec3 Anchor2() const { return PointOf(m_Anchor2); }
  // The normal on the upper side of a line running along unit direction a_Dir.
  static Vec3 UpOf(Vec3 a_Dir);
  // Moves the carry point onto this object, when it is not there already.
  void PlaceCarryPoint();
  // Writes a pose only when it differs, so a still line leaves the physics world as it is.
  void SetPose(Vec3 a_Position, Quat a_Rotation, Vec3 a_LocalScale);
  void ReportMissing(const Ref<Transform>& a_Point, const char* a_Field) const;
};

class CurvedZipline : public Zipline {
 public:
  Ref<Transform> m_BP1;  // bend point next to Anchor1
  Ref<Transform> m_BP2;  // bend point next to Anchor2

  void Awake() override;
  // Covers the four control points' bounding box with a margin of 0.25 on each side.
  void UpdateCollider() override;
  Vec3 GetPositionAtUnitLength(float a_Unitlength) const override;
  Vec3 GetUpDirection(Vec3 a_Pos) const override;
  float GetDistToEnd(Vec3 a_Pos, Vec3 a_Vel) const override;
  Vec3 GetTravelVelocity(Vec3 a_Pos, Vec3 a_Vel) const override;
  Vec3 GetTravelDirection(Vec3 a_Pos, Vec3 a_Dir) const override;
  Vec3 GetClosestPointOnZipline(Vec3 a_Position) const override;
  Frame GetFrame(Vec3 a_Pos) const override;

  float GetUnitPositionOnZipline(Vec3 a_Pos) const { return StepBezier(a_Pos, 0, 1, 0.05f, 0.001f, 0); }
  // Coarse-to-fine sampling for the unit position nearest to a_Pos: each pass samples
  // [a_Start, a_End] every a_Step and keeps the first nearest sample; it stops when that
  // sample is within a_MaxError of a_Pos or after four passes, else it searches one step
  // either side of it with a tenth of the step.
  float StepBezier(Vec3 a_Pos, float a_Start, float a_End, float a_Step, float a_MaxError, int a_Iterations) const;

 private:
  struct Controls {
    Vec3 p0, p1, p2, p3;
  };
  Controls GetControls() const;
  static Vec3 Evaluate(const Controls& c, float t);
  float StepBezier(const Controls& c, Vec3 a_Pos, float a_Start, float a_End, float a_Step, float a_MaxError,
                   int a_Iterations) const;
  Vec3 TangentAt(const Controls& c, float t) const;
};

// Draws a line through points sampled evenly in unit position, interpolated between the
// last two fixed steps so that a moving line glides instead of stepping.
class ZiplineRenderer : public Component {
 public:
  Ref<LineRenderer> m_Renderer;
  Ref<Zipline> m_Zipline;
  int m_Subdivisions = 2;  // points drawn; at least 2
  std::vector<Vec3> m_PositionsT0;  // samples at the previous fixed step
  std::vector<Vec3> m_PositionsT1;  // samples at the latest fixed step

  void Start() override;
  void FixedUpdate() override;
  void Update() override;
  void UpdateRenderPositions(const std::vector<Vec3>& a_Positions);
  // The blend from the previous to the latest samples for a frame at a_FrameTime.
  static float InterpolationFactor(float a_FrameTime, float a_LatestFixedTime, float a_FixedStep);

 private:
  void Sample(std::vector<Vec3>& o_Points) const;
  std::vector<Vec3> m_Blend;
};

}  // namespace bw
