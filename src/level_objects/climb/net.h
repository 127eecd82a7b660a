// A climbable rectangle in its object's right/up plane, centred on the object. Like the
// ladder it keeps no state and reads the object's current pose on every question.
#pragma once

#include "platform/scene/core.h"

namespace bw {

class Net : public Component {
 public:
  float m_Width = 2;                 // along the right axis, before scaling
  float m_Height = 2;                // along the up axis, before scaling
  bool m_ScaleToLocalScale = true;   // multiply by the local X / Y scale

  float GetWidth() const;
  float GetHeight() const;
  Vec3 GetLowestPoint() const;
  Vec3 GetHighestPoint() const;
  Vec3 GetLeftMostPoint() const;
  Vec3 GetRightMostPoint() const;
  Vec3 GetUpDirection() const { return transform().up(); }
  Vec3 GetRightDirection() const { return transform().right(); }
  // Unlike a ladder's ends, the net's edges still count as on the net.
  bool HasExceededUpperBound(Vec3 a_Position) const { return Y(a_Position) > GetHeight(); }
  bool HasExceededLowerBound(Vec3 a_Position) const { return Y(a_Position) < 0; }
  bool HasExceededHorizontalBounds(Vec3 a_Position) const;
  bool IsInBounds(Vec3 a_Position) const;
  Vec3 GetClosestPointOnNet(Vec3 a_Position) const;
  // It faces the view at depth a_PlaneZ (a turned world can swing it edge-on).
  bool LiesInPlane(float a_PlaneZ) const;

 private:
  // Coordinates measured from the left edge along the right axis and from the bottom
  // edge along the up axis.
  float X(Vec3 a_Position) const;
  float Y(Vec3 a_Position) const;
};

}  // namespace bw
