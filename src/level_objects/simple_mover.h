// Moves its object along waypoints at a constant speed (platforms, lifts), optionally
// turning it at a constant rate. Runs after the character controller and before the
// moving-point solver, so a character standing on it is carried along.
#pragma once

#include <vector>

#include "platform/scene/core.h"

namespace bw {

class SimpleMover : public Component {
 public:
  std::vector<Vec3> m_Waypoints;  // offsets from the start position
  float m_Speed = 2;              // units per second
  float m_WaitTime = 0.5f;        // pause at each waypoint
  bool m_PingPong = true;         // back and forth instead of looping
  float m_RotationSpeed = 0;      // degrees per second about the depth axis

  void Awake() override;
  void FixedUpdate() override;

  Vec3 StartPosition() const { return m_Start; }

 private:
  Vec3 Waypoint(int a_Index) const;
  Vec3 m_Start;
  int m_Target = 0;
  int m_Direction = 1;
  float m_Waiting = 0;
};

}  // namespace bw
