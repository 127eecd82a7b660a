// Ray, sphere and capsule casts and overlap tests on a layer mask.
//
// Casts that start overlapping a collider: Bullet's sweep cannot report a shape it starts
// inside, so each sphere / capsule cast first runs a contact test of the shape at its
// start pose. Every collider penetrated by more than kOverlapTolerance there is reported
// with distance 0, point (0, 0, 0) and normal = -direction, and is not reported again by
// the sweep. Callers that pass over distance-0 hits ask for CastStart::SkipOverlaps and
// save that test, by far the dearest part of a short cast near contact.
// Rays, as in most engines, do not see a convex collider that contains their origin (a
// mesh is a surface: its far faces are hit as usual). Only colliders the ray actually
// hits are checked for that, most of them by plain geometry.
#include <algorithm>
#include <cmath>

#include <BulletCollision/CollisionShapes/btCapsuleShape.h>

#include "platform/physics3d.h"
#include "platform/physics3d_internal.h"

namespace bw {

namespace {
using QTI = QueryTriggerInteraction;
// Casts longer than this are clamped (an infinite distance is a valid request).
constexpr float kMaxCastDistance = 1e6f;

// One hit in Bullet's terms. `fraction` is the share of the cast's length, 0 to 1, that MakeHit
// scales into a distance, and `normal` may still have any length. `object` is kept beside the
// collider because Sweep may have to run a pair test against it afterwards.
struct Found {
  Collider3D* collider;
  const btCollisionObject* object;
  float fraction;
  btVector3 point, normal;
};

// Keeps the nearest hit per collider, or only the nearest overall.
struct HitSet {
  // While this is false, `hits` never holds more than one entry, and the collectors read hits[0]
  // right after an Offer.
  bool all = false;
  std::vector<Found> hits;
  // Bullet may report one collider several times, for instance once per mesh triangle. With `all`
  // set, fractions 0.5 and then 0.3 for the same collider leave one entry at 0.3. The comparisons
  // are strict, so on a tie the hit offered first stays.
  void Offer(Collider3D* c, const btCollisionObject* o, float fraction, const btVector3& point, const btVector3& normal) {
    if (!all) {
      if (hits.empty())
        hits.push_back({c, o, fraction, point, normal});
      else if (fraction < hits[0].fraction)
        hits[0] = {c, o, fraction, point, normal};
      return;
    }
    for (Found& f : hits)
      if (f.collider == c) {
        if (fraction < f.fraction) f = {c, o, fraction, point, normal};
        return;
      }
    hits.push_back({c, o, fraction, point, normal});
  }
};

// Early filter, run on a broadphase proxy before any exact test. A body passes whatever its layers
// are, because its child shapes may belong to different colliders; each addSingleResult below
// therefore asks Accepts again once the collider is known. Objects with any other user index are
// left out.
bool ObjectMayPass(const Physics3D::Impl& w, const btCollisionObject* o, uint32_t mask, QTI q) {
  if (o->getUserIndex() == kObjCollider) return w.Accepts(static_cast<const Collider3D*>(o->getUserPointer()), mask, q);
  return o->getUserIndex() == kObjBody;  // children are filtered one by one
}

// Gathers the colliders that the query object `self` penetrates, each once, in the order Bullet
// reports the contacts. One pair can yield several contact points, hence the search before each
// push.
struct OverlapCollect : btCollisionWorld::ContactResultCallback {
  const Physics3D::Impl& w;
  uint32_t mask;
  QTI q;
  const btCollisionObject* self;
  std::vector<Collider3D*> found;
  OverlapCollect(const Physics3D::Impl& w_, uint32_t m, QTI q_, const btCollisionObject* s)
      : w(w_), mask(m), q(q_), self(s) {}
  bool needsCollision(btBroadphaseProxy* p) const override {
    return ObjectMayPass(w, static_cast<const btCollisionObject*>(p->m_clientObject), mask, q);
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                           const btCollisionObjectWrapper* w1, int, int i1) override {
    // Contact distance is negative when shapes penetrate, so touching or slightly sunk shapes do
    // not count. Written as a negation, the test also drops a NaN distance.
    if (!(cp.getDistance() < -Physics3D::kOverlapTolerance)) return 0;
    // Bullet may pass the pair in either order. The object and the child index must both come from
    // the side that is not the query object, or Resolve would look up the wrong collider.
    bool firstIsSelf = w0->getCollisionObject() == self;
    const btCollisionObject* o = firstIsSelf ? w1->getCollisionObject() : w0->getCollisionObject();
    Collider3D* c = w.Resolve(o, firstIsSelf ? i1 : i0);
    if (!w.Accepts(c, mask, q)) return 0;
    if (std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
    return 0;
  }
};

// Whether `shape` at `at`, tested as the world's contact test would, penetrates collider
// `c` (on object `o`) by more than kOverlapTolerance.
bool PairOverlaps(Physics3D::Impl& w, btCollisionShape* shape, const btTransform& at, btCollisionObject* o, Collider3D* c,
                  uint32_t mask, QTI q) {
  w.queryObject.setCollisionShape(shape);
  w.queryObject.setWorldTransform(at);
  OverlapCollect oc(w, mask, q, &w.queryObject);
  w.world.contactPairTest(&w.queryObject, o, oc);
  // The query object is shared by every query and only borrows the shape, which the callers here
  // keep on the stack. Clearing it stops a dangling pointer from outliving the call.
  w.queryObject.setCollisionShape(nullptr);
  // `o` may be a compound with several colliders, so finding some overlap is not enough: `c`
  // itself has to be among them.
  return std::find(oc.found.begin(), oc.found.end(), c) != oc.found.end();
}

// Whether a ray origin lies inside convex collider `c`, hit on object `o` (child `child`
// of a compound). The same answer as a contact test of a point-sized sphere, which is
// kept for the shapes without a closed form.
bool RayStartsInside(Physics3D::Impl& w, const btCollisionObject* o, int child, Collider3D* c, const btVector3& origin,
                     uint32_t mask, QTI q) {
  auto* own = static_cast<const btCollisionShape*>(c->bulletShape());
  if (!own || !own->isConvex()) return false;  // meshes are surfaces
  const btCollisionShape* shape = o->getCollisionShape();
  btTransform at = o->getWorldTransform();
  if (shape->isCompound()) {
    auto* compound = static_cast<const btCompoundShape*>(shape);
    // An index that names no child clears `shape`, so the comparison with `own` fails and the
    // contact test at the end decides.
    if (child < 0 || child >= compound->getNumChildShapes()) shape = nullptr;
    else {
      at = at * compound->getChildTransform(child);
      shape = compound->getChildShape(child);
    }
  }
  // The closed forms hold only if the shape found on the object is the collider's own. The origin
  // is taken into that shape's local space first, so position and rotation drop out of the
  // formulas.
  if (shape == own) {
    const btVector3 p = at.invXform(origin);
    switch (shape->getShapeType()) {
      case BOX_SHAPE_PROXYTYPE: {
        // Signed distance to the box without its margin, compared with the margin, which gives a
        // box with rounded edges. With a core half extent of 0.46 and a margin of 0.04, the point
        // (0.48, 0, 0) is 0.02 from the core and counts as inside. The point (0.49, 0.49, 0.49) is
        // about 0.052 away and counts as outside, although a sharp-cornered box of half extent 0.5
        // would hold it.
        auto* box = static_cast<const btBoxShape*>(shape);
        const btVector3 core = box->getHalfExtentsWithoutMargin();
        const btVector3 d(std::fabs(p.x()) - core.x(), std::fabs(p.y()) - core.y(), std::fabs(p.z()) - core.z());
        const btVector3 out(std::max(d.x(), btScalar(0)), std::max(d.y(), btScalar(0)), std::max(d.z(), btScalar(0)));
        const btScalar signedDistance = out.length() + std::min(std::max({d.x(), d.y(), d.z()}), btScalar(0));
        return signedDistance < box->getMargin();
      }
      case SPHERE_SHAPE_PROXYTYPE:
        return p.length() < static_cast<const btSphereShape*>(shape)->getRadius();
      case CAPSULE_SHAPE_PROXYTYPE: {
        auto* capsule = static_cast<const btCapsuleShape*>(shape);
        const int axis = capsule->getUpAxis();
        btVector3 onAxis(0, 0, 0);
        // Nearest point on the capsule's core segment. With half height 0.5 and radius 0.4, a
        // point 0.8 up the axis clamps to 0.5, lies 0.3 away and is inside.
        onAxis[axis] = std::clamp(p[axis], -capsule->getHalfHeight(), capsule->getHalfHeight());
        return (p - onAxis).length() < capsule->getRadius();
      }
      default:
        break;
    }
  }
  // The radius equals the tolerance on purpose. The contact distance is the origin's distance to
  // the surface minus this radius, so "deeper than the tolerance" comes down to the origin itself
  // being below the surface.
  btSphereShape point(Physics3D::kOverlapTolerance);
  btTransform t;
  t.setIdentity();
  t.setOrigin(origin);
  return PairOverlaps(w, &point, t, const_cast<btCollisionObject*>(o), c, mask, q);
}

// Turns Bullet's ray reports into a HitSet. Returning m_closestHitFraction unchanged ignores a hit
// without shortening the ray, so colliders behind a rejected one are still found.
struct RayCollect : btCollisionWorld::RayResultCallback {
  Physics3D::Impl& w;
  uint32_t mask;
  QTI q;
  HitSet set;
  // Both must be set before rayTest runs: StartsInside tests `from`, and the hit point is
  // interpolated between the two.
  btVector3 from, to;
  // Colliders already checked for containing the origin, and the answer.
  std::vector<std::pair<Collider3D*, bool>> inside;
  RayCollect(Physics3D::Impl& w_, uint32_t m, QTI q_, bool all) : w(w_), mask(m), q(q_) { set.all = all; }
  bool needsCollision(btBroadphaseProxy* p) const override {
    return ObjectMayPass(w, static_cast<const btCollisionObject*>(p->m_clientObject), mask, q);
  }
  // The answer depends only on the collider and the fixed origin, so it is worked out at the first
  // hit and reused for later hits on the same collider.
  bool StartsInside(const btCollisionObject* o, int child, Collider3D* c) {
    for (const auto& [k, v] : inside)
      if (k == c) return v;
    const bool v = RayStartsInside(w, o, child, c, from, mask, q);
    inside.emplace_back(c, v);
    return v;
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    // For a compound, Bullet puts the child index in m_triangleIndex. Without shape info, -1
    // stands for no child.
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    Collider3D* c = w.Resolve(r.m_collisionObject, child);
    if (!w.Accepts(c, mask, q)) return m_closestHitFraction;
    if (StartsInside(r.m_collisionObject, child, c)) return m_closestHitFraction;
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    set.Offer(c, r.m_collisionObject, r.m_hitFraction, from.lerp(to, r.m_hitFraction), n);
    m_collisionObject = r.m_collisionObject;
    // Stored in the field as well as returned, because Bullet reads the field to cut off farther
    // candidates. With `all` set it stays as it was, so farther colliders keep being reported.
    if (!set.all) m_closestHitFraction = set.hits[0].fraction;
    return m_closestHitFraction;
  }
};

// The sweep's counterpart of RayCollect. It makes no containment check of its own and relies on
// the `skip` list made before the sweep.
struct SweepCollect : btCollisionWorld::ConvexResultCallback {
  const Physics3D::Impl& w;
  uint32_t mask;
  QTI q;
  HitSet set;
  // Borrowed from the overlap memo, so the memo must not be refilled while the sweep runs. Null
  // means that no collider is left out.
  const std::vector<Collider3D*>* skip = nullptr;
  SweepCollect(const Physics3D::Impl& w_, uint32_t m, QTI q_, bool all) : w(w_), mask(m), q(q_) { set.all = all; }
  bool needsCollision(btBroadphaseProxy* p) const override {
    return ObjectMayPass(w, static_cast<const btCollisionObject*>(p->m_clientObject), mask, q);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    Collider3D* c = w.Resolve(r.m_hitCollisionObject, child);
    if (!w.Accepts(c, mask, q)) return m_closestHitFraction;
    if (skip && std::find(skip->begin(), skip->end(), c) != skip->end()) return m_closestHitFraction;
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    set.Offer(c, r.m_hitCollisionObject, r.m_hitFraction, r.m_hitPointLocal, n);  // the "local" point is in world space
    if (!set.all) m_closestHitFraction = set.hits[0].fraction;
    return m_closestHitFraction;
  }
};

// Checks and rewrites both arguments in place, so the length of `direction` never scales the
// distance: (0, 0, 5) with 10 casts 10 units. NaN needs its own check because `NaN < 0` is false.
// A distance of zero is accepted, and the callers decide what it means.
bool NormalizeCast(Vec3& direction, float& maxDistance) {
  if (!IsFinite(direction) || std::isnan(maxDistance) || maxDistance < 0) return false;
  direction = direction.Normalized();
  if (direction == Vec3{}) return false;
  maxDistance = std::min(maxDistance, kMaxCastDistance);
  return true;
}

// `maxDistance` must be the clamped value the cast was run with, since the fraction refers to it:
// 0.25 of a 40 unit cast is 10. A zero normal stays zero, which avoids a division by zero.
RaycastHit MakeHit(const Found& f, float maxDistance) {
  RaycastHit h;
  h.point = FromBt(f.point);
  btVector3 n = f.normal;
  if (n.length2() > 0) n.normalize();
  h.normal = FromBt(n);
  h.distance = f.fraction * maxDistance;
  h.collider = f.collider;
  return h;
}

// `direction` has to be normalized already, as it becomes the hit normal without further work.
RaycastHit OverlapHit(Collider3D* c, Vec3 direction) {
  RaycastHit h;
  h.point = Vec3{};
  h.normal = -direction;
  h.distance = 0;
  h.collider = c;
  return h;
}

// Bullet's capsule stands along Y around its centre, so the pose is the midpoint plus the turn
// from Y to the segment. For (0, 0, 0) and (2, 0, 0) that is origin (1, 0, 0) with Y turned onto
// X. Equal end points give no axis, and the rotation stays identity.
btTransform CapsulePose(Vec3 p1, Vec3 p2) {
  Vec3 axis = (p2 - p1).Normalized();
  btTransform t;
  t.setIdentity();
  t.setOrigin(ToBt((p1 + p2) * 0.5f));
  if (axis != Vec3{}) t.setRotation(shortestArcQuat(btVector3(0, 1, 0), ToBt(axis)));
  return t;
}

void Ray(Physics3D& p, Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask, QTI q, bool all,
         std::vector<RaycastHit>& out) {
  p.SyncTransforms();
  if (!IsFinite(origin) || !NormalizeCast(direction, maxDistance)) return;
  Physics3D::Impl& w = *p.impl();
  // A ray of no length hits nothing, whereas a sweep of no length still reports what it overlaps
  // at its start.
  if (maxDistance <= 0) return;
  RayCollect rc(w, mask.value, q, all);
  rc.from = ToBt(origin);
  rc.to = ToBt(origin + direction * maxDistance);
  w.world.rayTest(rc.from, rc.to, rc);
  for (const Found& f : rc.set.hits) out.push_back(MakeHit(f, maxDistance));
}

// The colliders `shape` penetrates at `from`, shared with the previous cast when that one
// started from the same pose in an unchanged world.
const std::vector<Collider3D*>& StartOverlaps(Physics3D& p, const btConvexShape& shape, int kind, float height,
                                              const btTransform& from, uint32_t mask, QTI q) {
  Physics3D::Impl& w = *p.impl();
  const uint64_t version = p.QueryVersion(LayerMask{mask});
  Physics3D::Impl::OverlapMemo& m = w.overlapMemo;
  // The margin stands for the radius in the memo key. Together with kind and height it has to
  // describe the shape fully, so a new kind of shape with other dimensions would need more fields
  // here.
  const float radius = shape.getMargin();
  // Floats are compared exactly: the slightest change of pose or size is a miss and runs the test
  // again. There is one entry, so the returned reference holds its contents only until the next
  // miss.
  if (m.valid && m.kind == kind && m.radius == radius && m.height == height && m.pose == from && m.mask == mask &&
      m.q == q && m.version == version)
    return m.found;
  w.queryObject.setCollisionShape(const_cast<btConvexShape*>(&shape));
  w.queryObject.setWorldTransform(from);
  OverlapCollect oc(w, mask, q, &w.queryObject);
  w.world.contactTest(&w.queryObject, oc);
  w.queryObject.setCollisionShape(nullptr);
  m.valid = true;
  m.kind = kind;
  m.radius = radius;
  m.height = height;
  m.pose = from;
  m.mask = mask;
  m.q = q;
  m.version = version;
  m.found = std::move(oc.found);
  return m.found;
}

// `kind` and `height` describe the shape for the overlap memo (1 sphere, 2 capsule).
void Sweep(Physics3D& p, const btConvexShape& shape, int kind, float height, btTransform from, Vec3 direction,
           float maxDistance, LayerMask mask, QTI q, bool all, CastStart start, std::vector<RaycastHit>& out) {
  Physics3D::Impl& w = *p.impl();
  // The request to skip is honoured only when all hits are wanted. A nearest-hit cast looks for
  // start overlaps regardless.
  const bool skipStart = start == CastStart::SkipOverlaps && all;
  const std::vector<Collider3D*>* overlapped = nullptr;
  if (!skipStart) {
    overlapped = &StartOverlaps(p, shape, kind, height, from, mask.value, q);
    for (Collider3D* c : *overlapped) {
      out.push_back(OverlapHit(c, direction));
      // Nothing can be nearer than distance 0, so a nearest-hit cast ends at the first overlap and
      // saves the sweep.
      if (!all) return;
    }
  }
  // Comes after the overlaps, so a cast of zero length still reports them.
  if (maxDistance <= 0) return;
  SweepCollect sc(w, mask.value, q, all);
  sc.skip = overlapped;
  btTransform to = from;
  to.setOrigin(from.getOrigin() + ToBt(direction * maxDistance));
  w.world.convexSweepTest(&shape, from, to, sc, 0);
  for (const Found& f : sc.set.hits) {
    // Needed only here: when the start was tested, SweepCollect has already dropped the overlapped
    // colliders through `skip`.
    if (skipStart) {
      // A convex collider the cast starts inside is met at once or not at all; only a
      // mesh can be overlapped and still be met further on, and then it is left out.
      if (!(f.fraction > 0)) continue;
      auto* own = static_cast<btCollisionShape*>(f.collider->bulletShape());
      if (own && !own->isConvex() &&
          PairOverlaps(w, const_cast<btConvexShape*>(&shape), from, const_cast<btCollisionObject*>(f.object), f.collider,
                       mask.value, q))
        continue;
    }
    out.push_back(MakeHit(f, maxDistance));
  }
}

// The result is read from `out`, so callers must pass it empty. A radius of zero or below is
// raised to 1e-4, while an invalid origin, direction or distance gives false.
bool SphereSweep(Physics3D& p, Vec3 origin, float radius, Vec3 direction, float maxDistance, LayerMask mask, QTI q,
                 bool all, CastStart start, std::vector<RaycastHit>& out) {
  p.SyncTransforms();
  if (!IsFinite(origin) || !std::isfinite(radius) || !NormalizeCast(direction, maxDistance)) return false;
  btSphereShape s(std::max(radius, 1e-4f));
  btTransform from;
  from.setIdentity();
  from.setOrigin(ToBt(origin));
  Sweep(p, s, 1, 0, from, direction, maxDistance, mask, q, all, start, out);
  return !out.empty();
}

bool CapsuleSweep(Physics3D& p, Vec3 p1, Vec3 p2, float radius, Vec3 direction, float maxDistance, LayerMask mask,
                  QTI q, bool all, CastStart start, std::vector<RaycastHit>& out) {
  p.SyncTransforms();
  if (!IsFinite(p1) || !IsFinite(p2) || !std::isfinite(radius) || !NormalizeCast(direction, maxDistance)) return false;
  float r = std::max(radius, 1e-4f);
  // Bullet's capsule height is the distance between the centres of the two end spheres, without
  // the caps, which is just the distance from p1 to p2.
  const float height = Vec3::Distance(p1, p2);
  btCapsuleShape s(r, height);
  Sweep(p, s, 2, height, CapsulePose(p1, p2), direction, maxDistance, mask, q, all, start, out);
  return !out.empty();
}

// Runs the contact test afresh and leaves the memo alone. The callers must have synced transforms
// and checked their numbers first.
std::vector<Collider3D*> Overlap(Physics3D& p, btConvexShape& shape, const btTransform& pose, LayerMask mask, QTI q) {
  Physics3D::Impl& w = *p.impl();
  w.queryObject.setCollisionShape(&shape);
  w.queryObject.setWorldTransform(pose);
  OverlapCollect oc(w, mask.value, q, &w.queryObject);
  w.world.contactTest(&w.queryObject, oc);
  w.queryObject.setCollisionShape(nullptr);
  return std::move(oc.found);
}
}  // namespace

// On a miss `hit` keeps whatever it held before.
bool Physics3D::Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, LayerMask mask, QTI q) {
  std::vector<RaycastHit> out;
  Ray(*this, origin, direction, maxDistance, mask, q, false, out);
  if (out.empty()) return false;
  hit = out[0];
  return true;
}

bool Physics3D::Raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask, QTI q) {
  RaycastHit h;
  return Raycast(origin, direction, h, maxDistance, mask, q);
}

// One hit per collider, in the order they were first met and not sorted by distance.
std::vector<RaycastHit> Physics3D::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask, QTI q) {
  std::vector<RaycastHit> out;
  Ray(*this, origin, direction, maxDistance, mask, q, true, out);
  return out;
}

std::vector<RaycastHit> Physics3D::SphereCastAll(Vec3 origin, float radius, Vec3 direction, float maxDistance,
                                                 LayerMask mask, QTI q, CastStart start) {
  std::vector<RaycastHit> out;
  SphereSweep(*this, origin, radius, direction, maxDistance, mask, q, true, start, out);
  return out;
}

bool Physics3D::SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit, float maxDistance, LayerMask mask,
                           QTI q) {
  std::vector<RaycastHit> out;
  if (!SphereSweep(*this, origin, radius, direction, maxDistance, mask, q, false, CastStart::ReportOverlaps, out))
    return false;
  // Either the first overlap found at the start, with distance 0, or the nearest hit of the sweep.
  hit = out[0];
  return true;
}

bool Physics3D::CapsuleCast(Vec3 p1, Vec3 p2, float radius, Vec3 direction, RaycastHit& hit, float maxDistance,
                            LayerMask mask, QTI q) {
  std::vector<RaycastHit> out;
  if (!CapsuleSweep(*this, p1, p2, radius, direction, maxDistance, mask, q, false, CastStart::ReportOverlaps, out))
    return false;
  hit = out[0];
  return true;
}

bool Physics3D::CapsuleCast(Vec3 p1, Vec3 p2, float radius, Vec3 direction, float maxDistance, LayerMask mask, QTI q) {
  RaycastHit h;
  return CapsuleCast(p1, p2, radius, direction, h, maxDistance, mask, q);
}

std::vector<RaycastHit> Physics3D::CapsuleCastAll(Vec3 p1, Vec3 p2, float radius, Vec3 direction, float maxDistance,
                                                  LayerMask mask, QTI q, CastStart start) {
  std::vector<RaycastHit> out;
  CapsuleSweep(*this, p1, p2, radius, direction, maxDistance, mask, q, true, start, out);
  return out;
}

// Collects the whole overlap list just to see whether it is empty. Arguments that OverlapCapsule
// refuses therefore give false.
bool Physics3D::CheckCapsule(Vec3 p1, Vec3 p2, float radius, LayerMask mask, QTI q) {
  return !OverlapCapsule(p1, p2, radius, mask, q).empty();
}

std::vector<Collider3D*> Physics3D::OverlapSphere(Vec3 center, float radius, LayerMask mask, QTI q) {
  SyncTransforms();
  // `!(radius >= 0)` refuses NaN as well as negative values, and isfinite then catches infinity.
  // Unlike in SphereSweep, a negative radius gives an empty result; only values from 0 up to 1e-4
  // are raised.
  if (!IsFinite(center) || !(radius >= 0) || !std::isfinite(radius)) return {};
  btSphereShape s(std::max(radius, 1e-4f));
  btTransform t;
  t.setIdentity();
  t.setOrigin(ToBt(center));
  return Overlap(*this, s, t, mask, q);
}

std::vector<Collider3D*> Physics3D::OverlapCapsule(Vec3 p1, Vec3 p2, float radius, LayerMask mask, QTI q) {
  SyncTransforms();
  if (!IsFinite(p1) || !IsFinite(p2) || !(radius >= 0) || !std::isfinite(radius)) return {};
  btCapsuleShape s(std::max(radius, 1e-4f), Vec3::Distance(p1, p2));
  return Overlap(*this, s, CapsulePose(p1, p2), mask, q);
}

}  // namespace bw
