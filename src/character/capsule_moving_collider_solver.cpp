#include "character/capsule_moving_collider_solver.h"

#include "character/controlled_capsule_collider.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

// Runs after the controller (which registers points) and after moving level objects.
BW_COMPONENT(CapsuleMovingColliderSolver, order::MovingPointSolver) {
  BW_FIELDS(t, m_ControlledCollider, m_ApplyRotationCorrection, m_ApplyLastMovementAsVelocity,
               m_DisableDownwardsLastMovement, m_UseEscapeAcceleration, m_EscapeAcceleration);
}

void CapsuleMovingColliderSolver::Reset() {
  m_ControlledCollider.Reset(gameObject().GetComponent<ControlledCapsuleCollider>());
}

// An assigned collider is kept; the lookup fills an empty reference. If it finds nothing,
// AddColPoint and FixedUpdate check for that themselves.
void CapsuleMovingColliderSolver::Awake() {
  if (!m_ControlledCollider) m_ControlledCollider.Reset(gameObject().GetComponent<ControlledCapsuleCollider>());
}

// Retiring first moves the markers still in use to the spare list, so emptying that list covers
// them too.
void CapsuleMovingColliderSolver::OnDestroy() {
  RetireMarkers();
  DestroySpareMarkers();  // nothing will place them again
}

namespace {
// Gives the tilt of the marker's up axis since registration. A spin about that axis leaves both up
// vectors equal, so a turntable does not turn the character.
Quat UpTurn(const MovingColPoint& p, const Transform& marker) {
  const Quat now = marker.rotation();
  if (now == p.m_PrevRot) return Quat::Identity();  // the usual case: nothing turned
  return Quat::FromToRotation(p.m_PrevRot * Vec3::Up(), now * Vec3::Up());
}
// The carried motion is swept like any other move: a platform sliding under a low
// ceiling or past a wall must not push the character into it. The carrier itself never
// blocks, because its surface faces along the motion it imposes.
void CarryBy(ControlledCapsuleCollider& a_Collider, Vec3 a_Movement) {
  if (a_Movement.SqrMagnitude() == 0) return;
  if (!a_Collider.AreCollisionsActive()) {
    a_Collider.m_CapsuleTransform->Move(a_Movement);
    return;
  }
  // The collision list is set aside and put back, so the carry leaves the results of the
  // character's own move as they were.
  auto kept = std::move(a_Collider.m_Collisions);
  Vec2 unused;
  a_Collider.TryMove(a_Movement, unused);
  a_Collider.m_Collisions = std::move(kept);
}
}  // namespace

void CapsuleMovingColliderSolver::AddColPoint(Transform* a_Parent, Vec3 a_Point, Vec3 a_Normal) {
  ControlledCapsuleCollider* collider = m_ControlledCollider.get();
  if (!collider) return;
  // A dead parent is treated as none, which leaves the marker free in the world.
  if (a_Parent && !a_Parent->IsAlive()) a_Parent = nullptr;
  Transform* marker = TakeSpareMarker(a_Parent);
  if (marker) {
    // As a new marker would be: at the point, unturned in the world.
    marker->SetPositionAndRotation(a_Point, Quat::Identity());
  } else {
    GameObject* object = scene().CreateObject("MovingColPoint");
    object->hideFlags = HideAndDontSave;
    marker = &object->transform();
    marker->SetPosition(a_Point);
    if (a_Parent) marker->SetParent(a_Parent, true);
  }
  collider->CheckForUpdatedPosition();
  MovingColPoint point;
  point.m_Transform.Reset(marker);
  // The baseline is read back from the marker, not taken from a_Point. Rounding in the parent's
  // space is then in both readings, and an object at rest gives the exact zero that FixedUpdate
  // tests for.
  point.m_PrevPoint = marker->position();
  point.m_PrevRot = marker->rotation();
  point.m_Normal = a_Normal;
  point.m_PointRelativeToThis = a_Point - collider->m_CapsuleTransform->GetPosition();
  m_ColPoints.push_back(point);
}

Transform* CapsuleMovingColliderSolver::TakeSpareMarker(Transform* a_Parent) {
  for (size_t i = 0; i < m_SpareMarkers.size(); ++i) {
    Transform* t = m_SpareMarkers[i].get();
    if (!t || t->parent() != a_Parent) continue;
    // The last spare fills the gap, so order is not kept. Taking the marker off the list stops two
    // points from sharing it.
    m_SpareMarkers[i] = m_SpareMarkers.back();
    m_SpareMarkers.pop_back();
    return t;
  }
  return nullptr;
}

void CapsuleMovingColliderSolver::DestroySpareMarkers() {
  for (Ref<Transform>& spare : m_SpareMarkers)
    if (Transform* t = spare.get()) scene().DestroyImmediate(&t->gameObject());
  m_SpareMarkers.clear();
}

void CapsuleMovingColliderSolver::RetireMarkers() {
  // Spares left from the previous round go first, so the list never holds more than one round of
  // markers.
  DestroySpareMarkers();
  for (MovingColPoint& p : m_ColPoints)
    if (p.m_Transform) m_SpareMarkers.push_back(p.m_Transform);
  m_ColPoints.clear();
}

void CapsuleMovingColliderSolver::ClearColPoints() { RetireMarkers(); }

void CapsuleMovingColliderSolver::ExitColpoints() {
  if (m_ApplyLastMovementAsVelocity) {
    // With a step of 0.02, a last movement of (0.06, -0.1) adds (3, -5) to the velocity, or (3, 0)
    // when the downward part is dropped.
    if (m_DisableDownwardsLastMovement) m_LastMovement.y = std::fmax(0.0f, m_LastMovement.y);
    if (ControlledCapsuleCollider* collider = m_ControlledCollider.get())
      collider->m_Velocity += Vec2(m_LastMovement.x, m_LastMovement.y) / time().fixedDeltaTime;
  }
  m_LastMovement = Vec3();
}

void CapsuleMovingColliderSolver::FixedUpdate() {
  ControlledCapsuleCollider* collider = m_ControlledCollider.get();
  // A carrier destroyed since registration took its marker with it; that point is dropped.
  std::erase_if(m_ColPoints, [](const MovingColPoint& p) { return p.m_Transform.get() == nullptr; });
  if (m_ColPoints.empty() || !collider) {
    // The count is zeroed right after, so the release velocity is given once per lost contact.
    if (m_PreviousAmountOfColPoints > 0) ExitColpoints();
    m_PreviousAmountOfColPoints = 0;
    m_LastMovement = Vec3();
    RetireMarkers();
    return;
  }
  const float dt = time().fixedDeltaTime;
  Vec3 total;
  for (const MovingColPoint& p : m_ColPoints) {
    const Transform& marker = *p.m_Transform;
    total += marker.position() - p.m_PrevPoint;
    if (m_ApplyRotationCorrection) total += p.m_PointRelativeToThis - UpTurn(p, marker) * p.m_PointRelativeToThis;
  }
  if (m_UseEscapeAcceleration && m_PreviousAmountOfColPoints > 0) {
    // This is the change in carried velocity since the last step. The loop removes the parts that
    // push from a surface toward the character, so a floor speeding upward cannot shake it off,
    // but one dropping away or jerking sideways can.
    Vec3 a = total / dt - m_LastMovement / dt;
    for (const MovingColPoint& p : m_ColPoints) {
      const float k = Vec3::Dot(p.m_Normal, a);
      if (k > 0) a = a - p.m_Normal * k;
    }
    if (a.Magnitude() >= m_EscapeAcceleration) {
      // The points are cleared but m_LastMovement still holds the previous step's motion, so the
      // character leaves with the speed it had before the jerk. The carrying loop below then finds
      // nothing to do and the count becomes 0.
      RetireMarkers();
      ExitColpoints();
    }
  }
  m_LastMovement = total;
  int handled = 0;
  for (const MovingColPoint& p : m_ColPoints) {
    const Transform& marker = *p.m_Transform;
    ++handled;
    const Vec3 delta = marker.position() - p.m_PrevPoint;
    const Quat q = UpTurn(p, marker);
    // Standing on something that did not move is the common case; the pose and so the
    // contacts are unchanged, and re-probing would only cost time.
    if (delta.SqrMagnitude() == 0 && q == Quat::Identity()) continue;
    collider->CheckForUpdatedPosition();
    CapsuleTransform& capsule = *collider->m_CapsuleTransform;
    CarryBy(*collider, delta);
    if (q != Quat::Identity()) capsule.SetUpDirection((q * capsule.GetUpDirection()).Normalized());
    // This makes the centre pivot about the contact. With the contact at (0, -1, 0) from the
    // centre and a quarter turn taking up to (-1, 0, 0), the offset becomes (1, 0, 0) and the
    // centre moves by (-1, -1, 0), ending beside the contact.
    if (m_ApplyRotationCorrection) CarryBy(*collider, p.m_PointRelativeToThis - q * p.m_PointRelativeToThis);
    collider->UpdateContextInfo();
  }
  m_PreviousAmountOfColPoints = handled;
  RetireMarkers();
}

}  // namespace bw
