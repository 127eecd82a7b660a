/*
 * Each fixed step spends a travel budget of speed times step length along the path and carries
 * what is left past a reached waypoint on to the next one. The turn comes first and on its own, so
 * an object with fewer than two waypoints can still spin. Waypoints are read relative to the
 * position taken in Awake, so that has to run before the first step.
 */
#include "level_objects/simple_mover.h"

#include "platform/physics/physics3d.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

// After the character controller (100), before the moving-point solver (300).
BW_COMPONENT(SimpleMover, order::Movers) {
  BW_FIELDS(t, m_Waypoints, m_Speed, m_WaitTime, m_PingPong, m_RotationSpeed);
}

void SimpleMover::Awake() {
  m_Start = transform().position();
  m_Target = m_Waypoints.size() > 1 ? 1 : 0;
}

Vec3 SimpleMover::Waypoint(int a_Index) const {
  if (m_Waypoints.empty()) return m_Start;
  return m_Start + m_Waypoints[static_cast<size_t>(a_Index)];
}

void SimpleMover::FixedUpdate() {
  const float dt = time().fixedDeltaTime;
  Rigidbody3D* body = gameObject().GetComponent<Rigidbody3D>();
  if (m_RotationSpeed != 0) {
    const Quat q = Quat::AngleAxis(m_RotationSpeed * dt, Vec3::Forward()) * transform().rotation();
    transform().SetRotation(q);
    if (body) body->MoveRotation(q);
  }
  const int count = static_cast<int>(m_Waypoints.size());
  if (count < 2 || m_Speed <= 0) return;
  if (m_Waiting > 0) {
    m_Waiting -= dt;
    return;
  }
  Vec3 pos = transform().position();
  float budget = m_Speed * dt;
  // Several short segments can pass within one step at high speed.
  for (int guard = 0; guard < count * 2 && budget > 0; ++guard) {
    const Vec3 target = Waypoint(m_Target);
    const float distance = Vec3::Distance(pos, target);
    if (distance > budget) {
      pos = Vec3::MoveTowards(pos, target, budget);
      break;
    }
    pos = target;
    budget -= distance;
    if (m_PingPong) {
      // Tests the next index before using it. With 3 waypoints, reaching index 2 going up gives 2
      // + 1 = 3, so the direction flips and the next target is 1.
      if (m_Target + m_Direction >= count || m_Target + m_Direction < 0) m_Direction = -m_Direction;
      m_Target += m_Direction;
    } else {
      m_Target = (m_Target + 1) % count;
    }
    // A pause drops whatever budget this step had left.
    if (m_WaitTime > 0) {
      m_Waiting = m_WaitTime;
      break;
    }
  }
  transform().SetPosition(pos);
  if (body) body->MovePosition(pos);
}

}  // namespace bw
