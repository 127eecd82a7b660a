/*
 * Turns sweep hits and short rays into three readings about the capsule: ground under it, a
 * surface beside it and a ledge near its head. Each update clears its flag first and raises it
 * again only when a hit qualifies. The ledge probe takes the side reading through the owner's
 * state, so the side must be refreshed before it. Ground detection can also fall back on the
 * contacts stored in the owner's collision list.
 */
#include "character/cc_state.h"

#include "character/controlled_capsule_collider.h"

namespace bw {
namespace {

Physics3D& PhysicsOf(const ControlledCapsuleCollider* c) { return Physics3D::Of(c->scene()); }

float AngleFromUp(Vec3 n) { return Vec3::Angle(Vec3::Up(), n); }

}  // namespace

Vec2 CState::GetDirectionAlongNormal(Vec2 a_InitialDirection, Vec2 a_Normal) {
  // Turns the normal a quarter turn clockwise and flips it if it opposes the requested direction:
  // normal (0, 1) with direction (-1, 0) gives (1, 0), then (-1, 0). If the direction runs
  // parallel to the normal, the dot product is 0 and the clockwise tangent stays.
  Vec2 t(a_Normal.y, -a_Normal.x);
  if (Vec2::Dot(t, a_InitialDirection) < 0) t = -t;
  return t.Normalized();
}

Vec3 CState::GetDirectionAlongNormal(Vec3 a_InitialDirection, Vec3 a_Normal) {
  Vec3 t(a_Normal.y, -a_Normal.x, 0);
  if (Vec3::Dot(t, a_InitialDirection) < 0) t = -t;
  return t.Normalized();
}

void CCState::Init(ControlledCapsuleCollider* a_CapsuleCollider) {
  m_GroundedInfo.Init(a_CapsuleCollider);
  m_SideCastInfo.Init(a_CapsuleCollider);
  m_EdgeCastInfo.Init(a_CapsuleCollider);
}

std::vector<RaycastHit> CCState::CorrectCapsuleCastAll(Scene& a_Scene, Vec3 a_Bot, Vec3 a_Top, float a_Rad, Vec3 a_Direction,
                                                       float a_Distance, LayerMask a_LayerMask, CastStart a_Start) {
  return Physics3D::Of(a_Scene).CapsuleCastAll(a_Bot, a_Top, a_Rad, a_Direction, a_Distance, a_LayerMask,
                                               QueryTriggerInteraction::UseGlobal, a_Start);
}

bool CCState::CorrectCapsuleCast(Scene& a_Scene, Vec3 a_Bot, Vec3 a_Top, float a_Rad, Vec3 a_Direction, float a_Distance,
                                 LayerMask a_LayerMask) {
  // A shape the capsule already overlaps at the start does not block the sweep: movement
  // tests start behind the capsule and would otherwise be stopped by the floor it stands on.
  for (const RaycastHit& hit : Physics3D::Of(a_Scene).CapsuleCastAll(a_Bot, a_Top, a_Rad, a_Direction, a_Distance, a_LayerMask,
                                                                    QueryTriggerInteraction::UseGlobal, CastStart::SkipOverlaps))
    if (hit.distance > 0) return true;
  return false;
}

// --- ground ---

void CCGroundedInfo::UpdateWithCollisions(const std::vector<RaycastHit>& a_Collisions) {
  m_ValidHits.clear();
  m_IsGrounded = false;
  const ControlledCapsuleCollider* owner = m_CapsuleCollider;
  const Vec3 down = owner->m_CapsuleTransform->GetDownCenter(false);
  const float maxAngle = owner->GetMaxGroundedAngle();
  for (const RaycastHit& hit : a_Collisions) {
    // A sweep that starts inside a shape reports no real contact point (the origin),
    // which would otherwise read as ground far below the character.
    if (hit.distance <= 0) continue;
    // The contact must lie below the lower sphere centre as well as face upwards enough, which
    // keeps contacts on the capsule's flank from reading as ground.
    if (hit.point.y < down.y && AngleFromUp(hit.normal) < maxAngle) m_ValidHits.push_back(hit);
  }
  // The notch test runs only when no single hit qualifies, and on success it appends its own hit,
  // so index 0 exists below.
  if (m_ValidHits.empty() && !RestsInANotch(down, maxAngle)) return;
  size_t best = 0;
  for (size_t i = 1; i < m_ValidHits.size(); ++i)
    if (m_ValidHits[i].distance < m_ValidHits[best].distance) best = i;
  m_MostValidHit = m_ValidHits[best];
  // The sphere sweep's normal carries a little noise, and a blend where two floor boxes
  // meet; the face under the contact gives the walk direction the character expects, so
  // flat ground reads exactly flat and a seam reads like the floor around it.
  RaycastHit face;
  // The ray starts 0.02 outside the contact and ends 0.02 behind it, and the 0.9 limit accepts a
  // face tilted by up to about 25 degrees from the sweep's normal. Only the normal is replaced, so
  // point and distance remain those of the chosen hit.
  const Vec3 n = m_MostValidHit.normal;
  if (PhysicsOf(owner).Raycast(m_MostValidHit.point + n * 0.02f, -n, face, 0.04f, owner->GetLayerMask()) &&
      Vec3::Dot(face.normal, n) > 0.9f && AngleFromUp(face.normal) < maxAngle)
    m_MostValidHit.normal = face.normal;
  m_IsGrounded = true;
}

// Two corners too steep to stand on alone, one on each side of the capsule's foot (a gap
// a little narrower than the capsule, such as a crate shoved near a step), hold it up
// together, though the narrower ground probe slips between them: the capsule stands
// there, on the flat their normals make together, so it can jump and walk out rather
// than being held without ground. The corners are the contacts of its latest move.
bool CCGroundedInfo::RestsInANotch(Vec3 a_Down, float a_MaxAngle) {
  const ControlledCapsuleCollider* owner = m_CapsuleCollider;
  const CapsuleCollisionOccurrance* left = nullptr;
  const CapsuleCollisionOccurrance* right = nullptr;
  for (const CapsuleCollisionOccurrance& c : owner->m_Collisions) {
    // Skips contacts without a transform, those more than 0.02 above the lower sphere centre, and
    // overhanging faces; the small tolerance keeps vertical walls in.
    if (!c.m_Transform || c.m_Point.y > a_Down.y + 0.02f || c.m_Normal.y < -0.01f) continue;
    const CapsuleCollisionOccurrance*& side = c.m_Normal.x > 0 ? left : right;  // pointing right: on the left
    if (!side || c.m_Normal.y > side->m_Normal.y) side = &c;
  }
  if (!left || !right) return false;
  // Normals (0.8, 0.6) and (-0.8, 0.6) add up to (0, 1.2), which normalises to straight up. Two
  // facing vertical walls cancel to zero and give no support.
  const Vec3 n = (left->m_Normal + right->m_Normal).Normalized();
  if (n.SqrMagnitude() == 0 || AngleFromUp(n) >= a_MaxAngle) return false;
  const CapsuleCollisionOccurrance& lower = left->m_Point.y <= right->m_Point.y ? *left : *right;
  RaycastHit support;
  support.point = lower.m_Point;
  support.normal = n;
  // No sweep measured this support, so the grounded margin serves as its distance.
  support.distance = owner->GetGroundedMargin();
  support.collider.Reset(lower.m_Transform->gameObject().GetComponent<Collider3D>());
  m_ValidHits.push_back(support);
  return true;
}

Vec3 CCGroundedInfo::GetPoint() const { return m_IsGrounded ? m_MostValidHit.point : Vec3(); }

Vec2 CCGroundedInfo::GetNormal() const { return m_IsGrounded ? m_MostValidHit.normal.xy() : Vec2(0, 1); }

Vec2 CCGroundedInfo::GetWalkDirection(Vec2 a_Speed) const {
  if (a_Speed.x == 0 || !m_IsGrounded) return Vec2();
  // The result is a unit vector along the slope, not scaled by speed: moving right on normal
  // (-0.6, 0.8) gives (0.8, 0.6), which climbs.
  return CState::GetDirectionAlongNormal(a_Speed, GetNormal());
}

bool CCGroundedInfo::IsDangling() const {
  ControlledCapsuleCollider* owner = m_CapsuleCollider;
  owner->CheckForUpdatedPosition();
  const Vec3 down = owner->m_CapsuleTransform->GetDownCenter(false);
  // A single thin ray tells standing over ground from resting on the rounded side of the foot:
  // true means nothing lies straight below the lower centre within radius plus margin.
  return !PhysicsOf(owner).Raycast(down, Vec3::Down(), owner->GetRadius() + owner->GetGroundedMargin(), owner->GetLayerMask());
}

// --- side ---

void CCSideCastInfo::UpdateWithCollisions(const std::vector<RaycastHit>& a_LeftHitResults,
                                          const std::vector<RaycastHit>& a_RightHitResults) {
  m_HasHitSide = false;
  m_WallCastCount = 0;
  if (a_LeftHitResults.empty() && a_RightHitResults.empty()) return;
  auto nearest = [](const std::vector<RaycastHit>& hits) {
    size_t best = 0;
    for (size_t i = 1; i < hits.size(); ++i)
      if (hits[i].distance < hits[best].distance) best = i;
    return best;
  };
  const std::vector<RaycastHit>* picked = &a_LeftHitResults;
  if (a_LeftHitResults.empty()) {
    picked = &a_RightHitResults;
  } else if (!a_RightHitResults.empty()) {
    const float left = a_LeftHitResults[nearest(a_LeftHitResults)].distance;
    const float right = a_RightHitResults[nearest(a_RightHitResults)].distance;
    if (right < left) picked = &a_RightHitResults;
  }
  m_HasHitSide = true;
  m_MostValidHit = (*picked)[nearest(*picked)];
  // Saved before the hit may be replaced, because a hit from the short rays carries a distance
  // measured from the ray's own start.
  const float best = m_MostValidHit.distance;

  // The cast reports an averaged normal on edges and corners; two short rays read the
  // face itself just above and below the contact.
  ControlledCapsuleCollider* owner = m_CapsuleCollider;
  Physics3D& physics = PhysicsOf(owner);
  const LayerMask mask = owner->GetLayerMask();
  const Vec3 n = m_MostValidHit.normal;
  const Vec3 p = m_MostValidHit.point;
  const Vec3 a = CState::GetDirectionAlongNormal(Vec3::Up(), n);
  RaycastHit hitA, hitB;
  const bool hasA = physics.Raycast(p + n * 0.02f + a * 0.01f, -n, hitA, 0.03f, mask);
  const bool hasB = physics.Raycast(p + n * 0.02f - a * 0.01f, -n, hitB, 0.03f, mask);
  const float dA = hasA ? Vec3::Dot(n, hitA.normal) : 0.0f;
  const float dB = hasB ? Vec3::Dot(n, hitB.normal) : 0.0f;
  // A face normal agrees from a dot product of 0.95, about 18 degrees. If either ray's face
  // agrees, the sweep's hit stays; otherwise the better-matching ray hit replaces it.
  if (hasA && hasB) {
    if (dA < 0.95f && dB < 0.95f) m_MostValidHit = dA > dB ? hitA : hitB;
  } else if (hasA) {
    if (dA < 0.95f) m_MostValidHit = hitA;
  } else if (hasB) {
    if (dB < 0.95f) m_MostValidHit = hitB;
  }
  m_Distance = best - owner->GetSideCastMargin();
  WallCast(m_MostValidHit);
}

void CCSideCastInfo::WallCast(const RaycastHit& a_SidecastHit) {
  ControlledCapsuleCollider* owner = m_CapsuleCollider;
  const Vec3 n = a_SidecastHit.normal;
  const Vec3 p = a_SidecastHit.point;
  const float angle = AngleFromUp(n);
  if (angle > owner->GetMaxWallAngle() || angle < owner->GetMaxGroundedAngle()) {
    m_WallCastCount = 0;
    return;
  }
  const CapsuleTransform& capsule = *owner->m_CapsuleTransform;
  const Vec3 up = capsule.GetUpDirection();
  const Vec3 a = CState::GetDirectionAlongNormal(Vec3::Up(), n);
  // Ray origins sit just inside the capsule's side: with radius 0.5, cast margin 0.1 and cast
  // distance 0.2 they lie 0.4 from the axis, and rays of length 0.3 reach 0.2 past the surface.
  const Vec3 inset = n * (owner->GetRadius() - owner->GetWallCastMargin());
  const float L = owner->GetDefaultLength();
  const float h = Vec3::Dot(up, p);
  const Vec3 down = capsule.GetDownCenter(false);
  const Vec3 top = capsule.GetUpCenter(false);
  Vec3 origins[3];
  // The three origins span one default length along the wall, starting from the end nearest the
  // contact. When the contact lies between the ends, they start from the bottom the capsule would
  // have at full length, so a shortened capsule is still measured over its default length.
  if (h <= Vec3::Dot(up, down)) {
    origins[0] = down + a * L - inset;
    origins[1] = down - inset;
    origins[2] = down + a * (L * 0.5f) - inset;
  } else if (h >= Vec3::Dot(up, top)) {
    origins[0] = top - a * L - inset;
    origins[1] = top - inset;
    origins[2] = top - a * (L * 0.5f) - inset;
  } else {
    const Vec3 base = capsule.GetDownCenter(true);
    origins[0] = base + a * L - inset;
    origins[1] = base - inset;
    origins[2] = base + a * (L * 0.5f) - inset;
  }
  Physics3D& physics = PhysicsOf(owner);
  const float length = owner->GetWallCastDistance() + owner->GetWallCastMargin();
  int count = 0;
  for (const Vec3& o : origins)
    if (physics.Raycast(o, -n, length, owner->GetLayerMask())) ++count;
  m_WallCastCount = count;
}

// --- ledge ---

void CCEdgeCastInfo::UpdateWithCollisions() {
  m_HasHitEdge = false;
  ControlledCapsuleCollider* owner = m_CapsuleCollider;
  Physics3D& physics = PhysicsOf(owner);
  const LayerMask mask = owner->GetLayerMask();
  const float r = owner->GetRadius();
  const CapsuleTransform& capsule = *owner->m_CapsuleTransform;
  Vec3 head = capsule.GetUpCenter(false);
  Vec3 up = capsule.GetUpDirection();
  Vec3 right = owner->transform().right();

  const CCSideCastInfo& side = owner->m_State->m_SideCastInfo;
  // With a wall beside the capsule, the probe works as if the capsule were already aligned with
  // it, by turning the head centre about the wall point. Only local values change, not the pose.
  if (side.m_HasHitSide) {
    Vec3 n = side.m_MostValidHit.normal;
    n.z = 0;
    const Vec3 p = side.GetSidePoint();
    const Vec3 a = CState::GetDirectionAlongNormal(Vec3::Up(), n);
    RaycastHit wall;
    if (physics.Raycast(p + n * 0.2f + a * 0.05f, -n, wall, 0.3f, mask)) {
      const Vec3 newUp = CState::GetDirectionAlongNormal(Vec3::Up(), wall.normal);
      head = wall.point + Quat::FromToRotation(up, newUp) * (head - wall.point);
      up = newUp;
      right = Vec3::Cross(newUp, Vec3::Forward());
    }
  }

  const float vMargin = owner->GetEdgeCastVerticalMargin();
  const float hDistance = owner->GetEdgeCastHorizontalDistance();
  // The downward rays start vMargin above the head sphere and are lengthened by the same amount,
  // so they end GetEdgeCastVerticalDistance below the sphere's top.
  const Vec3 top = head + up * (r + vMargin);
  const Vec3 s = right * (r + hDistance);
  const float length = owner->GetEdgeCastVerticalDistance() + vMargin;
  RaycastHit hitA, hitB;
  const bool validA = physics.Raycast(top + s, -up, hitA, length, mask) && Vec3::Angle(hitA.normal, up) < owner->GetMaxGrabAngle();
  const bool validB = physics.Raycast(top - s, -up, hitB, length, mask) && Vec3::Angle(hitB.normal, up) < owner->GetMaxGrabAngle();
  if (!validA && !validB) return;
  // The shorter ray met the higher surface; a tie goes to the right side.
  bool takeB = validB && (!validA || hitB.distance < hitA.distance);
  RaycastHit edge = takeB ? hitB : hitA;
  const Vec3 h = takeB ? -right : right;

  // An obstacle between the point above the head and the column over the ledge rules the candidate
  // out.
  if (physics.Raycast(top, h, r + hDistance, mask)) return;

  const Vec3 t = CState::GetDirectionAlongNormal(h, edge.normal);
  Vec3 w = CState::GetDirectionAlongNormal(-t, Vec3::Up());
  RaycastHit wallHit;
  if (physics.Raycast(head, t, wallHit, r + owner->GetEdgeAlignProbeDistance(), mask) &&
      AngleFromUp(wallHit.normal) < owner->GetMaxEdgeAlignAngle())
    w = wallHit.normal;

  const Vec3 newUp = CState::GetDirectionAlongNormal(Vec3::Up(), w);
  Vec3 e = edge.point;
  // Puts the head sphere's top level with the edge: edge (5, 2), w (-1, 0), radius 0.5 and
  // horizontal distance 0.1 give (4.4, 1.5).
  Vec3 hp = e + w * (r + hDistance) - newUp * r;
  RaycastHit close;
  if (physics.Raycast(hp, -w, close, r, mask) && close.distance < r) {
    const Vec3 u = -CState::GetDirectionAlongNormal(t, edge.normal);
    const float k = Vec3::Dot(u, close.normal);
    // A wall parallel to the push direction cannot be backed away from.
    if (std::fabs(k) > 1e-4f) {
      // Moving this far along u gains the missing clearance along the wall normal: radius 0.5,
      // distance 0.3 and k 0.8 give a shift of 0.25, and 0.25 * 0.8 is the missing 0.2.
      e = e + u * ((r - close.distance) / k);
      edge.point = e;
      hp = e + w * (r + hDistance) - newUp * r;
    }
  }

  // The pose is tried on a copy so the scene object does not move; the head is placed first
  // because the rotation test pivots about it.
  auto copy = capsule.CreateCopy();
  copy->SetUpCenter(hp);
  const float wallAngle = AngleFromUp(w);
  if (wallAngle > owner->GetMaxWallAngle() || wallAngle < owner->GetMaxGroundedAngle()) return;
  if (!copy->CanRotate(newUp, RotateMethod::FromTop)) return;

  // Results are stored only after the last check, so a failed probe leaves the previous ledge's
  // values in place under a lowered flag.
  m_EdgePoint = e;
  m_EdgeNormal = edge.normal;
  m_EdgeTransform.Reset(edge.transform());
  m_WallNormal = w;
  m_UpDirection = newUp;
  m_ProposedHeadPosition = hp;
  m_HasHitEdge = true;
}

}  // namespace bw
