// A climbable segment along its object's up axis, centred on the object. It only answers
// geometric questions from the object's current pose, so a ladder may be turned, scaled
// or carried by a mover.
#pragma once

#include "platform/scene/core.h"

namespace bw {

class Ladder : public Component {
 public:
  float m_Height = 2;                // along the up axis, before scaling
  bool m_ScaleToLocalScale = true;   // multiply by the local Y scale

  float GetHeight() const;
  Vec3 GetLowestPoint() const;
  Vec3 GetHighestPoint() const;
  Vec3 GetUpDirection() const { return transform().up(); }
  // The ends count as outside: at the very top a climber has left the ladder.
  bool HasExceededUpperBound(Vec3 a_Position) const { return Along(a_Position) >= GetHeight(); }
  bool HasExceededLowerBound(Vec3 a_Position) const { return Along(a_Position) <= 0; }
  Vec3 GetClosestPointOnLadder(Vec3 a_Position) const;
  // Its line runs in the view's plane at depth a_PlaneZ (a turned world can swing it out).
  bool LiesInPlane(float a_PlaneZ) const;

 private:
  // Distance of the position's projection from the lowest point, along the segment.
  float Along(Vec3 a_Position) const;
};

}  // namespace bw
