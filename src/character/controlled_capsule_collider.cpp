/*
 * Sweeps the character's capsule through the physics scene, slides it along what it meets and
 * works out which ground, walls and edges it touches. UpdateWithVelocity takes up any outside
 * change of position, lets TryMove spend the step's displacement, stores the velocity that is left
 * and then refreshes the contacts in m_State. The contacts are probed again only when something in
 * the ProbeKey has changed. SnapToGround, ApplyCapsuleTransform and RotateToAlignWithNormal change
 * the same shared pose and end in the same refresh. Until Awake has run, that refresh does
 * nothing.
 */
#include "character/controlled_capsule_collider.h"

#include <algorithm>
#include <cmath>

#include "character/capsule_moving_collider_solver.h"
#include "platform/base/log.h"
#include "platform/physics/physics3d.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

BW_COMPONENT(ControlledCapsuleCollider, order::Default) {
  BW_FIELDS(t, m_LayerMask, m_Velocity, m_CollisionsActive, m_MinimumViableVelocity,
               m_CapsuleMovingColliderSolver);
  t.Field("m_Length", &ControlledCapsuleCollider::m_Length).Range(0, 1e6);
  t.Field("m_Radius", &ControlledCapsuleCollider::m_Radius).Positive();
  BW_FIELDS(t, m_MaximumGroundedAngle, m_MaximumWallAngle, m_MaxGrabAngle, m_MaxEdgeAlignAngle,
               m_GroundedCheckDistance, m_SideCastDistance, m_WallCastDistance, m_EdgeCastHorizontalDistance,
               m_EdgeCastVerticalDistance, m_EdgeAlignProbeDistance, m_MovementCapsuleCastMargin,
               m_GroundedMargin, m_SideCastMargin, m_WallCastMargin, m_EdgeCastVerticalMargin,
               m_RotateCastMargin, m_ResizeCastMargin, m_OptionalMoveCastMargin);
}

// Pose and state exist from construction on, so the accessors have something to return before
// Awake; the state is tied to this collider only in Awake.
ControlledCapsuleCollider::ControlledCapsuleCollider()
    : m_State(std::make_unique<CCState>()), m_CapsuleTransform(std::make_shared<CapsuleTransform>()) {}

ControlledCapsuleCollider::~ControlledCapsuleCollider() = default;

void ControlledCapsuleCollider::Reset() {
  GameObject& go = gameObject();
  int defaultLayer = scene().LayerFromName("Default");
  // A negative index means no layer has that name; layer 0 then counts as the default.
  if (defaultLayer < 0) defaultLayer = 0;
  // The character must not sweep against itself, so it gets a layer of its own.
  if (go.layer() == defaultLayer) go.SetLayer(31);
  // Computed after the layer change, so it leaves out the layer the object ends up on: on layer
  // 31, every bit but bit 31 is set.
  m_LayerMask = ~LayerMask::Of(go.layer());
}

void ControlledCapsuleCollider::Awake() {
  m_State->Init(this);
  m_PrevLength = m_Length;
  CapsuleTransform& capsule = *m_CapsuleTransform;
  // The link back to this component is cleared while the length is set and restored before the
  // pose is, so the initial sizing works on the bare capsule.
  capsule.m_CapsuleCollider.Reset();
  capsule.SetLength(m_Length, CapsuleResizeMethod::FromCenter, CapsuleResizeMethod::None);
  capsule.m_CapsuleCollider.Reset(this);
  capsule.SetPosition(transform().position());
  capsule.SetUpDirection(transform().up());
  // Must be set before the call below, which otherwise returns without probing.
  m_Initialised = true;
  UpdateContextInfo();
  const int layer = gameObject().layer();
  // Only reports the problem; the mask is left as configured.
  if (m_LayerMask.Contains(layer)) {
    log::Error("ControlledCapsuleCollider Layermask will hit the player itself! Please uncheck the \"" +
               scene().LayerName(layer) +
               "\" layer in the ControlledCapsuleCollider collision LayerMask, or switch the player Brevik layer to one not "
               "covered by that LayerMask");
  }
}

void ControlledCapsuleCollider::Update() { CheckForUpdatedPosition(); }

void ControlledCapsuleCollider::CheckForUpdatedPosition() {
  const Vec3 p = transform().position();
  // Compares the position only, so a rotation given to the object from outside is not taken up
  // here.
  if (p != m_CapsuleTransform->m_Position) m_CapsuleTransform->SetPosition(p);
}

void ControlledCapsuleCollider::SetPosition(Vec3 a_Position) { m_CapsuleTransform->SetPosition(a_Position); }

// Only the up direction is kept; a turn about that axis is lost.
void ControlledCapsuleCollider::SetRotation(Quat a_Rotation) { m_CapsuleTransform->SetUpDirection(a_Rotation * Vec3::Up()); }

CapsuleTransform& ControlledCapsuleCollider::GetCapsuleTransform() {
  CheckForUpdatedPosition();
  return *m_CapsuleTransform;
}

// A separate pose to try things on; ApplyCapsuleTransform takes the result over.
std::shared_ptr<CapsuleTransform> ControlledCapsuleCollider::GetCapsuleTransformCopy() {
  CheckForUpdatedPosition();
  return m_CapsuleTransform->CreateCopy();
}

// Takes the pose as given, with no sweep and no test for room, so the caller must know that it
// fits.
void ControlledCapsuleCollider::ApplyCapsuleTransform(const CapsuleTransform& a_CapsuleTransform) {
  m_CapsuleTransform->OverrideValues(a_CapsuleTransform);
  UpdateContextInfo();
}

void ControlledCapsuleCollider::UpdateWithVelocity(Vec2 a_Velocity) {
  CheckForUpdatedPosition();
  // A non-finite velocity would poison the pose for good; treat it as standing still.
  if (!IsFinite(a_Velocity)) a_Velocity = Vec2();
  const float dt = time().fixedDeltaTime;
  const Vec3 displacement = Vec3(a_Velocity.x, a_Velocity.y, 0) * dt;
  // The list covers the latest move only.
  m_Collisions.clear();
  // Still in units per second, while displacement is already scaled by the time step. TryMove
  // bends both in the same way, so the remaining speed needs no division by dt.
  Vec2 pure = a_Velocity;
  if (m_CollisionsActive)
    TryMove(displacement, pure);
  else
    m_CapsuleTransform->Move(displacement);
  // The velocity stored by the previous move, not the one passed in now.
  m_PrevVelocity = m_Velocity;
  m_Velocity = pure;
  UpdateContextInfo();
  // Asked after the refresh, so it speaks of the new position. It gives the solver the floor the
  // character stands on even when the sweep did not hit it.
  if (IsGrounded()) {
    const CCGroundedInfo& ground = m_State->m_GroundedInfo;
    const Vec2 n = ground.GetNormal();
    AddColPoint(ground.GetGroundTransform(), ground.GetPoint(), Vec3(n.x, n.y, 0));
  }
}

// Despite its name, a_Velocity is the displacement for this step. Each pass moves up to the
// nearest obstacle, then turns what is left along its surface; o_PureVel loses the same
// directions. Whatever remains after 15 passes is dropped, so a tight corner cannot hold up the
// step.
void ControlledCapsuleCollider::TryMove(Vec3 a_Velocity, Vec2& o_PureVel) {
  Physics3D& physics = Physics3D::Of(scene());
  CapsuleTransform& capsule = *m_CapsuleTransform;
  const float m = m_MovementCapsuleCastMargin;
  Vec3 D = a_Velocity;
  for (int iteration = 0; iteration < 15; ++iteration) {
    const Vec3 dir = D.Normalized();
    const float len = D.Magnitude();
    if (len <= 0) return;
    // The sweep starts m behind the capsule and runs m further, so a surface it already touches is
    // met at a positive distance. With m = 0.01, a wall 0.2 ahead is hit at 0.21 and the step
    // below comes out as 0.2.
    const std::vector<RaycastHit> hits =
        CCState::CorrectCapsuleCastAll(scene(), capsule.GetDownCenter(false) - dir * m, capsule.GetUpCenter(false) - dir * m,
                                       m_Radius, dir, len + m, m_LayerMask, CastStart::SkipOverlaps);
    float best = len + m;
    const RaycastHit* found = nullptr;
    Vec3 n;
    // Hits that only graze a face the capsule glides along are passed over; at most a
    // few, so a pathological list cannot stall the move.
    std::vector<const RaycastHit*> grazing;
    for (int pick = 0; pick < 4; ++pick) {
      best = len + m;
      found = nullptr;
      for (size_t i = hits.size(); i-- > 0;) {
        const RaycastHit& hit = hits[i];
        if (std::find(grazing.begin(), grazing.end(), &hit) != grazing.end()) continue;
        // Only surfaces facing against the motion can block. One nearer than 0.9 m lies behind the
        // real starting place and is ignored; between 0.9 m and m the step is slightly negative
        // and backs the capsule off to the margin.
        if (Vec3::Dot(D, hit.normal) < 0 && hit.distance < best && hit.distance > 0 && hit.distance >= 0.9f * m) {
          found = &hit;
          best = hit.distance;
        }
      }
      if (!found) break;
      n = found->normal;
      const FaceCheck face = CheckFace(physics, *found, D);
      if (face == FaceCheck::Grazing) {
        grazing.push_back(found);
        continue;
      }
      // Read straight after CheckFace, since the next call may overwrite it.
      if (face == FaceCheck::UseFace) n = m_LastFaceNormal;
      break;
    }
    if (!found) best = len + m;
    // With nothing in the way best is len + m, so this is the full length.
    const float step = best - m;
    capsule.Move(dir * step);
    if (!found) return;

    CapsuleCollisionOccurrance occurrence;
    occurrence.m_Transform.Reset(found->transform());
    occurrence.m_Point = found->point;
    occurrence.m_Normal = n;
    // The plain fields hold displacements for the step, the Pure ones velocities in units per
    // second.
    occurrence.m_IncomingVelocity = D;
    occurrence.m_IncomingVelocityPure = o_PureVel;

    // Takes off the part already travelled, then keeps the share along the surface. For D = (0.3,
    // -0.4) and a floor met after 0.25, (0.15, -0.2) is left and becomes (0.15, 0); a velocity of
    // (3, -4) becomes (3, 0).
    D = D - dir * step;
    const Vec3 t = Vec3(n.y, -n.x, 0).Normalized();
    D = t * Vec3::Dot(D, t);
    const Vec2 t2(t.x, t.y);
    o_PureVel = t2 * Vec2::Dot(o_PureVel, t2);

    occurrence.m_OutgoingVelocity = D;
    occurrence.m_OutgoingVelocityPure = o_PureVel;
    occurrence.m_VelocityLoss = occurrence.m_IncomingVelocity - occurrence.m_OutgoingVelocity;
    occurrence.m_VelocityLossPure = occurrence.m_IncomingVelocityPure - occurrence.m_OutgoingVelocityPure;
    m_Collisions.push_back(occurrence);
    // Tested after the contact is recorded, so the one that ends the move is in the list too.
    if (D.Magnitude() <= m_MinimumViableVelocity) return;
  }
}

// The sweep reports a blended normal where the capsule meets an edge, for instance the
// seam between two floor boxes; sliding along it would cost speed and bounce the
// character. The face under the contact tells what was really met: a face the motion
// runs along, which the capsule does not reach into, is only grazed; otherwise the
// face's own normal is the one to slide on, as long as it faces against the motion.
ControlledCapsuleCollider::FaceCheck ControlledCapsuleCollider::CheckFace(Physics3D& a_Physics, const RaycastHit& a_Hit,
                                                                        Vec3 a_Displacement) {
  const Vec3 n = a_Hit.normal;
  RaycastHit face;
  // The ray runs from 0.02 in front of the contact to 0.02 behind it. A face more than about 45
  // degrees off the sweep's normal counts as a different surface, and the sweep's normal is kept.
  if (!a_Physics.Raycast(a_Hit.point + n * 0.02f, -n, face, 0.04f, m_LayerMask) || Vec3::Dot(face.normal, n) <= 0.7f)
    return FaceCheck::UseSweep;
  m_LastFaceNormal = face.normal;
  // The small tolerance lets a motion parallel to the face, give or take rounding, count as
  // running along it.
  if (Vec3::Dot(a_Displacement, face.normal) < -1e-6f) return FaceCheck::UseFace;
  // The motion runs along or away from the face, so the capsule is nearest to the face's
  // plane where it stands now.
  const CapsuleTransform& capsule = *m_CapsuleTransform;
  const Vec3 down = capsule.GetDownCenter(false);
  const Vec3 up = capsule.GetUpCenter(false);
  const Vec3 lowest = Vec3::Dot(down, face.normal) < Vec3::Dot(up, face.normal) ? down : up;
  // How far the nearer end sphere stays off the face's plane. With a radius of 0.5, a centre 0.498
  // above it gives -0.002, still a graze; 0.49 gives -0.01, which is too deep.
  const float clearance = Vec3::Dot(lowest - face.point, face.normal) - m_Radius;
  return clearance >= -0.005f ? FaceCheck::Grazing : FaceCheck::UseSweep;
}

bool ControlledCapsuleCollider::SnapToGround(float a_MaxDistance) {
  if (!m_CollisionsActive || a_MaxDistance <= 0) return false;
  CapsuleTransform& capsule = *m_CapsuleTransform;
  const float m = m_MovementCapsuleCastMargin;
  const Vec3 dir = -capsule.GetUpDirection();
  const auto hits = CCState::CorrectCapsuleCastAll(scene(), capsule.GetDownCenter(false) - dir * m,
                                                   capsule.GetUpCenter(false) - dir * m, m_Radius, dir, a_MaxDistance + m,
                                                   m_LayerMask, CastStart::SkipOverlaps);
  float best = a_MaxDistance + m;
  const RaycastHit* found = nullptr;
  for (const RaycastHit& hit : hits) {
    // The same distance rule as in TryMove: a surface behind the starting place is no ground to
    // land on.
    if (hit.distance <= 0 || hit.distance < 0.9f * m || hit.distance >= best) continue;
    // Measured from the world's up, even when the capsule itself is tilted.
    if (Vec3::Angle(Vec3::Up(), hit.normal) >= m_MaximumGroundedAngle) continue;
    found = &hit;
    best = hit.distance;
  }
  if (!found) return false;
  const Vec3 start = capsule.GetPosition();
  capsule.Move(dir * (best - m));
  // The downward sweep passes over boxes the capsule already grazes, so walking off a crate
  // into the notch between it and a slightly higher wall would put the capsule down a few
  // hundredths inside the wall's corner (and later sweeps, skipping that box, through
  // it). Such a put-down is refused.
  if (!capsule.CanExistHere()) {
    capsule.SetPosition(start);
    // If the capsule did not fit at the start either, refusing gains nothing, so the move down is
    // made after all.
    if (!capsule.CanExistHere()) capsule.Move(dir * (best - m));
    else return false;
  }
  UpdateContextInfo();
  // False here does not mean that nothing moved: the capsule has already been put down.
  if (!IsGrounded()) return false;
  const CCGroundedInfo& ground = m_State->m_GroundedInfo;
  const Vec2 gn = ground.GetNormal();
  AddColPoint(ground.GetGroundTransform(), ground.GetPoint(), Vec3(gn.x, gn.y, 0));
  return true;
}

// Exact comparison without tolerance: the smallest change leads to a new probe. A NaN never equals
// itself, so it also forces one.
bool ControlledCapsuleCollider::ProbeKey::operator==(const ProbeKey& o) const {
  if (!(m_Position == o.m_Position && m_Up == o.m_Up && m_Rotation == o.m_Rotation && m_CapsuleLength == o.m_CapsuleLength &&
        m_ResizeMethod == o.m_ResizeMethod && m_Mask == o.m_Mask && m_WorldVersion == o.m_WorldVersion))
    return false;
  for (size_t i = 0; i < std::size(m_Tunables); ++i)
    if (!(m_Tunables[i] == o.m_Tunables[i])) return false;
  return true;
}

// Gathers what the contacts depend on. A new setting read by the probes has to be added here, or
// changing it while the character stands still would leave old contacts in place.
ControlledCapsuleCollider::ProbeKey ControlledCapsuleCollider::MakeProbeKey(Physics3D& a_Physics) const {
  const CapsuleTransform& capsule = *m_CapsuleTransform;
  ProbeKey k;
  k.m_Position = capsule.m_Position;
  k.m_Up = capsule.m_UpDirection;
  k.m_Rotation = transform().rotation();  // the ledge probe reads the object's right
  k.m_CapsuleLength = capsule.m_Length;
  k.m_ResizeMethod = static_cast<int>(capsule.m_LastResizeMethod);
  k.m_Mask = m_LayerMask.value;
  // Its probes go with the scene's setting for triggers (UseGlobal).
  k.m_WorldVersion = a_Physics.QueryVersion(m_LayerMask, QueryTriggerInteraction::UseGlobal);
  const float tunables[] = {m_Length,
                            m_Radius,
                            m_MaximumGroundedAngle,
                            m_MaximumWallAngle,
                            m_MaxGrabAngle,
                            m_MaxEdgeAlignAngle,
                            m_GroundedCheckDistance,
                            m_SideCastDistance,
                            m_WallCastDistance,
                            m_EdgeCastHorizontalDistance,
                            m_EdgeCastVerticalDistance,
                            m_EdgeAlignProbeDistance,
                            m_GroundedMargin,
                            m_SideCastMargin,
                            m_WallCastMargin,
                            m_EdgeCastVerticalMargin,
                            m_RotateCastMargin,
                            m_ResizeCastMargin};
  // Stops the build when the list and the array in ProbeKey differ in length.
  static_assert(std::size(tunables) == std::size(k.m_Tunables));
  std::copy(std::begin(tunables), std::end(tunables), k.m_Tunables);
  return k;
}

void ControlledCapsuleCollider::UpdateContextInfo() {
  if (!m_Initialised) return;
  Physics3D& physics = Physics3D::Of(scene());
  const ProbeKey key = MakeProbeKey(physics);
  // Same pose, settings and world as last time, so the contacts in m_State still hold.
  if (m_HasProbe && key == m_Probe) return;
  ProbeContacts(physics);
  m_Probe = key;
  m_HasProbe = true;
}

void ControlledCapsuleCollider::ProbeContacts(Physics3D& physics) {
  CapsuleTransform& capsule = *m_CapsuleTransform;
  const Vec3 up = capsule.GetUpDirection();
  // The ground margin comes off the sphere's radius and is added to its path, so the sphere
  // reaches equally far down whatever the margin is.
  const float length = capsule.GetLength();
  // Ground below the capsule's start is passed over anyway (see CCGroundedInfo).
  m_State->UpdateGroundedInfo(physics.SphereCastAll(capsule.GetPosition(), m_Radius - m_GroundedMargin, -up,
                                                    length * 0.5f + m_GroundedCheckDistance + m_GroundedMargin, m_LayerMask,
                                                    QueryTriggerInteraction::UseGlobal, CastStart::SkipOverlaps));
  const Vec3 bottom = capsule.GetDownCenter(true);
  const Vec3 top = capsule.GetUpCenter(true);
  const Vec3 right = capsule.GetRightDirection();
  // The same trade for the sides: with radius 0.5, distance 0.2 and margin 0.1 the sweep is 0.4
  // wide and 0.3 long, still reaching 0.7. The slimmer capsule starts clear of a wall the
  // character is touching.
  const float radius = m_Radius - m_SideCastMargin;
  const float distance = m_SideCastDistance + m_SideCastMargin;
  auto rightHits = CCState::CorrectCapsuleCastAll(scene(), bottom, top, radius, right, distance, m_LayerMask);
  auto leftHits = CCState::CorrectCapsuleCastAll(scene(), bottom, top, radius, -right, distance, m_LayerMask);
  // Left comes first. Both lists have the same type, so swapping them would compile and mirror the
  // walls.
  m_State->UpdateSideCastInfo(leftHits, rightHits);
  m_State->UpdateEdgeCastInfo();
}

void ControlledCapsuleCollider::AddColPoint(Transform* a_Parent, Vec3 a_Point, Vec3 a_Normal) {
  // The solver is optional; without one the contact is simply not passed on.
  if (auto* solver = m_CapsuleMovingColliderSolver.get()) solver->AddColPoint(a_Parent, a_Point, a_Normal);
}

void ControlledCapsuleCollider::ClearColPoints() {
  if (auto* solver = m_CapsuleMovingColliderSolver.get()) solver->ClearColPoints();
}

bool ControlledCapsuleCollider::CanAlignWithNormal(Vec3 a_Normal, RotateMethod a_Method) {
  return m_CapsuleTransform->CanRotate(a_Normal, a_Method);
}

void ControlledCapsuleCollider::RotateToAlignWithNormal(Vec3 a_Normal, RotateMethod a_Method) {
  // Already upright along it: the pose would stay as it is, and so would the contacts
  // unless the world changed since they were found.
  if (a_Normal == m_CapsuleTransform->GetUpDirection() && ProbeIsCurrent(Physics3D::Of(scene()))) return;
  // Without room to turn, the pose stays as it is and the caller is not told; CanAlignWithNormal
  // gives the answer beforehand.
  if (m_CapsuleTransform->CanRotate(a_Normal, a_Method)) {
    m_CapsuleTransform->Rotate(a_Normal, a_Method);
    UpdateContextInfo();
  }
}

}  // namespace bw
