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
#include <bit>
#include <cmath>
#include <type_traits>

#include <BulletCollision/CollisionShapes/btCapsuleShape.h>

#include "platform/physics/physics3d.h"
#include "platform/physics/internal/physics3d_internal.h"

namespace bw {

namespace {
using QTI = QueryTriggerInteraction;
// Casts longer than this are clamped (an infinite distance is a valid request).
constexpr float kMaxCastDistance = 1e6f;

struct Found {
  Collider3D* collider;
  const btCollisionObject* object;
  float fraction;
  btVector3 point, normal;
};

// Keeps the nearest hit per collider, or only the nearest overall.
// Queries do not nest, so each kind keeps one list for its hits instead of allocating one
// per call.
std::vector<Found>& Scratch(int kind) {
  static thread_local std::vector<Found> lists[2];
  std::vector<Found>& v = lists[kind];
  v.clear();
  return v;
}

struct HitSet {
  explicit HitSet(std::vector<Found>& storage) : hits(storage) {}
  bool all = false;
  std::vector<Found>& hits;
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

bool ObjectMayPass(const Physics3D::Impl& w, const btCollisionObject* o, uint32_t mask, QTI q) {
  if (o->getUserIndex() == kObjCollider) return w.Accepts(static_cast<const Collider3D*>(o->getUserPointer()), mask, q);
  return o->getUserIndex() == kObjBody;  // children are filtered one by one
}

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
    if (!(cp.getDistance() < -Physics3D::kOverlapTolerance)) return 0;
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
  w.queryObject.setCollisionShape(nullptr);
  return std::find(oc.found.begin(), oc.found.end(), c) != oc.found.end();
}

// Signed distance from local point p to the box |x| <= core (negative inside).
btScalar BoxCoreDistance(const btVector3& core, const btVector3& p) {
  const btVector3 d(std::fabs(p.x()) - core.x(), std::fabs(p.y()) - core.y(), std::fabs(p.z()) - core.z());
  const btVector3 out(std::max(d.x(), btScalar(0)), std::max(d.y(), btScalar(0)), std::max(d.z(), btScalar(0)));
  return out.length() + std::min(std::max({d.x(), d.y(), d.z()}), btScalar(0));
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
    if (child < 0 || child >= compound->getNumChildShapes()) shape = nullptr;
    else {
      at = at * compound->getChildTransform(child);
      shape = compound->getChildShape(child);
    }
  }
  if (shape == own) {
    const btVector3 p = at.invXform(origin);
    switch (shape->getShapeType()) {
      case BOX_SHAPE_PROXYTYPE: {
        auto* box = static_cast<const btBoxShape*>(shape);
        return BoxCoreDistance(box->getHalfExtentsWithoutMargin(), p) < box->getMargin();
      }
      case SPHERE_SHAPE_PROXYTYPE:
        return p.length() < static_cast<const btSphereShape*>(shape)->getRadius();
      case CAPSULE_SHAPE_PROXYTYPE: {
        auto* capsule = static_cast<const btCapsuleShape*>(shape);
        const int axis = capsule->getUpAxis();
        btVector3 onAxis(0, 0, 0);
        onAxis[axis] = std::clamp(p[axis], -capsule->getHalfHeight(), capsule->getHalfHeight());
        return (p - onAxis).length() < capsule->getRadius();
      }
      default:
        break;
    }
  }
  btSphereShape point(Physics3D::kOverlapTolerance);
  btTransform t;
  t.setIdentity();
  t.setOrigin(origin);
  return PairOverlaps(w, &point, t, const_cast<btCollisionObject*>(o), c, mask, q);
}

struct RayCollect : btCollisionWorld::RayResultCallback {
  Physics3D::Impl& w;
  uint32_t mask;
  QTI q;
  HitSet set;
  btVector3 from, to;
  // Colliders already checked for containing the origin, and the answer (a ray meets few).
  std::pair<Collider3D*, bool> inside[8];
  int insideCount = 0;
  RayCollect(Physics3D::Impl& w_, uint32_t m, QTI q_, bool all) : w(w_), mask(m), q(q_), set(Scratch(0)) { set.all = all; }
  bool needsCollision(btBroadphaseProxy* p) const override {
    return ObjectMayPass(w, static_cast<const btCollisionObject*>(p->m_clientObject), mask, q);
  }
  bool StartsInside(const btCollisionObject* o, int child, Collider3D* c) {
    for (int i = 0; i < insideCount; ++i)
      if (inside[i].first == c) return inside[i].second;
    const bool v = RayStartsInside(w, o, child, c, from, mask, q);
    if (insideCount < 8) inside[insideCount++] = {c, v};
    return v;
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    Collider3D* c = w.Resolve(r.m_collisionObject, child);
    if (!w.Accepts(c, mask, q)) return m_closestHitFraction;
    if (StartsInside(r.m_collisionObject, child, c)) return m_closestHitFraction;
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    Take(c, r.m_collisionObject, r.m_hitFraction, n);
    return m_closestHitFraction;
  }
  void Take(Collider3D* c, const btCollisionObject* o, btScalar fraction, const btVector3& normal) {
    set.Offer(c, o, fraction, from.lerp(to, fraction), normal);
    m_collisionObject = o;
    if (!set.all) m_closestHitFraction = set.hits[0].fraction;
  }
};

struct SweepCollect : btCollisionWorld::ConvexResultCallback {
  const Physics3D::Impl& w;
  uint32_t mask;
  QTI q;
  HitSet set;
  const std::vector<Collider3D*>* skip = nullptr;
  SweepCollect(const Physics3D::Impl& w_, uint32_t m, QTI q_, bool all) : w(w_), mask(m), q(q_), set(Scratch(1)) {
    set.all = all;
  }
  bool needsCollision(btBroadphaseProxy* p) const override {
    return ObjectMayPass(w, static_cast<const btCollisionObject*>(p->m_clientObject), mask, q);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    Collider3D* c = w.Resolve(r.m_hitCollisionObject, child);
    if (!w.Accepts(c, mask, q)) return m_closestHitFraction;
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    Take(c, r.m_hitCollisionObject, r.m_hitFraction, r.m_hitPointLocal, n);  // the "local" point is in world space
    return m_closestHitFraction;
  }
  void Take(Collider3D* c, const btCollisionObject* o, btScalar fraction, const btVector3& point, const btVector3& normal) {
    if (skip && std::find(skip->begin(), skip->end(), c) != skip->end()) return;
    set.Offer(c, o, fraction, point, normal);
    if (!set.all) m_closestHitFraction = set.hits[0].fraction;
  }
};

bool NormalizeCast(Vec3& direction, float& maxDistance) {
  if (!IsFinite(direction) || std::isnan(maxDistance) || maxDistance < 0) return false;
  direction = direction.Normalized();
  if (direction == Vec3{}) return false;
  maxDistance = std::min(maxDistance, kMaxCastDistance);
  return true;
}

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

RaycastHit OverlapHit(Collider3D* c, Vec3 direction) {
  RaycastHit h;
  h.point = Vec3{};
  h.normal = -direction;
  h.distance = 0;
  h.collider = c;
  return h;
}

btTransform CapsulePose(Vec3 p1, Vec3 p2) {
  Vec3 axis = (p2 - p1).Normalized();
  btTransform t;
  t.setIdentity();
  t.setOrigin(ToBt((p1 + p2) * 0.5f));
  // Upright, the usual case, is the identity already.
  if (axis != Vec3{} && axis != Vec3::Up()) t.setRotation(shortestArcQuat(btVector3(0, 1, 0), ToBt(axis)));
  return t;
}

// ---------------------------------------------------------------- boxes in closed form
// Level geometry is nearly all boxes, and the character casts against them many times a
// step. Bullet answers each cast with repeated GJK distance queries; against a box the
// distances have a closed form, so the same conservative advancement runs on exact
// distances at a fraction of the cost. Anything else, and the rare start inside a box's
// core, goes to Bullet as before.

// Squared distance between the segment a + s e (s in [0, 1]) and the box |x| <= h; `sOut`
// is the nearest parameter. The distance is piecewise quadratic in s, its pieces bounded
// where a coordinate crosses a face plane, so each piece is minimised exactly.
btScalar SegmentBoxDist2(const btVector3& a, const btVector3& e, const btVector3& h, btScalar& sOut) {
  btScalar cuts[8];
  int n = 0;
  cuts[n++] = 0;
  for (int i = 0; i < 3; ++i) {
    if (e[i] == 0) continue;
    for (btScalar face : {-h[i], h[i]}) {
      const btScalar s = (face - a[i]) / e[i];
      if (!(s > 0 && s < 1)) continue;
      int k = n++;  // at most six cuts: insertion keeps them sorted
      while (k > 1 && cuts[k - 1] > s) {
        cuts[k] = cuts[k - 1];
        --k;
      }
      cuts[k] = s;
    }
  }
  cuts[n++] = 1;
  btScalar pieceS[8], pieceD2[8];
  bool pieceFlat[8];
  btScalar best = BT_LARGE_FLOAT;
  for (int k = 0; k + 1 < n; ++k) {
    const btScalar s0 = cuts[k], s1 = cuts[k + 1];
    const btScalar mid = (s0 + s1) * btScalar(0.5);
    // On this piece every axis is below, inside or above the box: a fixed quadratic.
    btScalar A = 0, B = 0;
    for (int i = 0; i < 3; ++i) {
      const btScalar x = a[i] + mid * e[i];
      btScalar face;
      if (x > h[i]) face = h[i];
      else if (x < -h[i]) face = -h[i];
      else continue;
      const btScalar c0 = a[i] - face;  // (c0 + s e)^2
      A += e[i] * e[i];
      B += 2 * c0 * e[i];
    }
    btScalar s = s0;
    if (A > 0) s = std::clamp(-B / (2 * A), s0, s1);
    else if (B < 0) s = s1;
    btScalar d2 = 0;
    for (int i = 0; i < 3; ++i) {
      const btScalar x = a[i] + s * e[i];
      const btScalar o = x > h[i] ? x - h[i] : (x < -h[i] ? x + h[i] : btScalar(0));
      d2 += o * o;
    }
    pieceS[k] = s;
    pieceD2[k] = d2;
    pieceFlat[k] = A == 0 && B == 0;
    best = std::min(best, d2);
  }
  // A segment lying along a face touches it over a stretch; its middle is the contact
  // point, so a capsule against a wall reports the height it meets it at, not an end.
  const btScalar tolerance = best * btScalar(1e-6) + btScalar(1e-12);
  btScalar lo = 1, hi = 0;
  for (int k = 0; k + 1 < n; ++k) {
    if (pieceD2[k] > best + tolerance) continue;
    lo = std::min(lo, pieceFlat[k] ? cuts[k] : pieceS[k]);
    hi = std::max(hi, pieceFlat[k] ? cuts[k + 1] : pieceS[k]);
  }
  sOut = lo <= hi ? (lo + hi) * btScalar(0.5) : pieceS[0];
  return best;
}

using BoxShapeAt = QueryBox;
using Candidate = QueryCandidate;

void Describe(const Physics3D::Impl& w, btCollisionObject* o, Candidate& c) {
  c.object = o;
  if (const btBroadphaseProxy* p = o->getBroadphaseHandle()) {
    c.aabbMin = p->m_aabbMin;
    c.aabbMax = p->m_aabbMax;
  }
  const btCollisionShape* shape = o->getCollisionShape();
  c.collider = !shape || shape->isCompound() ? nullptr : w.Resolve(o, -1);
  c.isBox = c.collider && shape->getShapeType() == BOX_SHAPE_PROXYTYPE;
  if (!c.isBox) return;
  auto* box = static_cast<const btBoxShape*>(shape);
  c.box.core = box->getHalfExtentsWithoutMargin();
  c.box.margin = box->getMargin();
  c.box.pose = o->getWorldTransform();
  c.box.toLocal = c.box.pose.getBasis().transpose();
}

enum class BoxCast { Miss, Hit, Bullet };

// Beyond the rounding of the exact tests: a bound this far past the reach settles them.
constexpr btScalar kBoundSlack = 1e-3f;

// Whether the points p[0..n) (in the box's frame), and so everything between them, stay
// farther than `reach` from the core |x| <= h: their bounds alone, apart from the box's by
// more than that, tell without the exact distance. Most boxes near a query, the floor
// under the character above all, are settled this way.
bool ApartFromCore(const btVector3* p, int n, const btVector3& h, btScalar reach) {
  btScalar gap2 = 0;
  for (int i = 0; i < 3; ++i) {
    btScalar lo = p[0][i], hi = p[0][i];
    for (int k = 1; k < n; ++k) {
      lo = std::min(lo, p[k][i]);
      hi = std::max(hi, p[k][i]);
    }
    const btScalar out = std::max({lo - h[i], -h[i] - hi, btScalar(0)});
    gap2 += out * out;
  }
  const btScalar limit = reach + kBoundSlack;
  return gap2 > limit * limit;
}

// Whether a capsule (segment a..b, radius r) moved by `d` stays farther than `stop` beyond
// its reach from the box all the way, so that it cannot meet it.
bool SweepApartFromBox(const BoxShapeAt& box, const btVector3& a, const btVector3& b, btScalar r, const btVector3& d,
                       btScalar stop) {
  const btVector3 la = box.toLocal * (a - box.pose.getOrigin());
  const btVector3 e = box.toLocal * (b - a);
  const btVector3 ld = box.toLocal * d;
  const btVector3 swept[4] = {la, la + e, la + ld, la + e + ld};
  return ApartFromCore(swept, 4, box.core, r + box.margin + stop);
}

// A capsule (segment a..b, radius r; a point when a == b) moved by `d` against a box,
// which a sweep sees rounded by its margin as Bullet's GJK does (a box the capsule stays
// apart from is ruled out before, see SweepApartFromBox). Steps like
// btContinuousConvexCollision: advance by gap / closing speed until the gap is within
// `stop`, give up when the motion does not close it.
BoxCast CastAgainstBox(const BoxShapeAt& box, const btVector3& a, const btVector3& b, btScalar r, const btVector3& d,
                       btScalar stop, btScalar& fraction, btVector3& point, btVector3& normal) {
  const btVector3 la = box.toLocal * (a - box.pose.getOrigin());
  const btVector3 e = box.toLocal * (b - a);
  const btVector3 ld = box.toLocal * d;
  const btScalar reach = r + box.margin;
  btScalar lambda = 0, last = 0;
  btVector3 n, onBox;
  btScalar gap = 0;
  auto measure = [&]() {
    const btVector3 start = la + ld * lambda;
    btScalar s;
    SegmentBoxDist2(start, e, box.core, s);
    const btVector3 onSeg = start + e * s;
    onBox = btVector3(std::clamp(onSeg.x(), -box.core.x(), box.core.x()), std::clamp(onSeg.y(), -box.core.y(), box.core.y()),
                      std::clamp(onSeg.z(), -box.core.z(), box.core.z()));
    const btVector3 diff = onSeg - onBox;
    const btScalar dist = diff.length();
    // The core shapes meet: only a penetration solver can tell the way out.
    if (!(dist > btScalar(1e-5))) return false;
    n = diff / dist;
    gap = dist - reach;
    return true;
  };
  // Cores that meet at the start are deep inside each other: the box is one the cast
  // starts inside, which every caller passes over (a start overlap, or a hit at distance
  // 0 that SkipOverlaps drops), so asking Bullet what it would report is wasted.
  if (!measure()) return BoxCast::Miss;
  if (-ld.dot(n) <= SIMD_EPSILON) return BoxCast::Miss;
  for (int iteration = 0; gap > stop; ++iteration) {
    const btScalar closing = -ld.dot(n);
    if (closing <= SIMD_EPSILON) return BoxCast::Miss;
    lambda += gap / closing;
    if (lambda > 1 || lambda < 0 || lambda <= last) return BoxCast::Miss;
    last = lambda;
    if (!measure()) return BoxCast::Bullet;
    if (iteration >= 64) return BoxCast::Miss;
  }
  fraction = lambda;
  normal = box.pose.getBasis() * n;
  point = box.pose(onBox + n * box.margin);
  return BoxCast::Hit;
}

// A ray against a box. Bullet's ray test sees a box as sharp, at its full half extents
// (its support point carries the margin out to the corner), so the slabs give its answer
// exactly. An origin inside the box goes to Bullet.
BoxCast RayAgainstBox(const BoxShapeAt& box, const btVector3& from, const btVector3& d, btScalar& fraction,
                      btVector3& normal) {
  const btVector3 o = box.toLocal * (from - box.pose.getOrigin());
  const btVector3 ld = box.toLocal * d;
  const btVector3 half = box.core + btVector3(box.margin, box.margin, box.margin);
  btScalar tNear = -BT_LARGE_FLOAT, tFar = BT_LARGE_FLOAT;
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(ld[i]) < btScalar(1e-12)) {
      if (std::fabs(o[i]) > half[i]) return BoxCast::Miss;
      continue;
    }
    btScalar t0 = (-half[i] - o[i]) / ld[i], t1 = (half[i] - o[i]) / ld[i];
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > tNear) {
      tNear = t0;
      axis = i;
    }
    tFar = std::min(tFar, t1);
  }
  if (axis < 0 || tNear <= 0) {
    // The origin is inside the sharp box. Inside its rounded core as well, the ray does
    // not see the box at all (see RayStartsInside); only the rounded-off corners are left
    // to Bullet.
    return BoxCoreDistance(box.core, o) < box.margin ? BoxCast::Miss : BoxCast::Bullet;
  }
  if (tNear > tFar || tNear > 1) return BoxCast::Miss;
  btVector3 n(0, 0, 0);
  n[axis] = ld[axis] > 0 ? btScalar(-1) : btScalar(1);
  fraction = tNear;
  normal = box.pose.getBasis() * n;
  return BoxCast::Hit;
}

// ---------------------------------------------------------------- finding candidates

struct LeafToProxy : btDbvt::ICollide {
  btBroadphaseAabbCallback& cb;
  explicit LeafToProxy(btBroadphaseAabbCallback& c) : cb(c) {}
  void Process(const btDbvtNode* leaf) override { cb.process(static_cast<btDbvtProxy*>(leaf->data)); }
};

void WalkAabb(Physics3D::Impl& w, const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& cb) {
  LeafToProxy leaf(cb);
  const ATTRIBUTE_ALIGNED16(btDbvtVolume) bounds = btDbvtVolume::FromMM(aabbMin, aabbMax);
  for (const btDbvt& set : w.broadphase.m_sets)
    if (set.m_root) set.collideTVNoStackAlloc(set.m_root, bounds, w.aabbStack, leaf);
}

// Hands every object to `visit(const Candidate&)` until it returns false.
template <class Visit>
struct VisitProxies : btBroadphaseRayCallback {
  const Physics3D::Impl& w;
  Visit& visit;
  VisitProxies(const Physics3D::Impl& w_, Visit& v) : w(w_), visit(v) {}
  bool process(const btBroadphaseProxy* proxy) override {
    Candidate c;
    Describe(w, static_cast<btCollisionObject*>(proxy->m_clientObject), c);
    return visit(c);
  }
};

// The broadphase walk of btDbvtBroadphase::rayTest along from..to, for a shape with
// bounds aabbMin..aabbMax about its origin (zero for a ray), on a kept stack.
template <class Visit>
void WalkRay(Physics3D::Impl& w, const btVector3& from, const btVector3& to, const btVector3& aabbMin,
             const btVector3& aabbMax, Visit& visit) {
  VisitProxies<Visit> cb(w, visit);
  const btVector3 dir = (to - from).normalized();
  for (int i = 0; i < 3; ++i) {
    cb.m_rayDirectionInverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
    cb.m_signs[i] = cb.m_rayDirectionInverse[i] < 0;
  }
  cb.m_lambda_max = dir.dot(to - from);
  LeafToProxy leaf(cb);
  for (const btDbvt& set : w.broadphase.m_sets)
    if (set.m_root)
      set.rayTestInternal(set.m_root, from, to, cb.m_rayDirectionInverse, cb.m_signs, cb.m_lambda_max, aabbMin, aabbMax,
                          w.rayStack, leaf);
}

btVector3 Lower(btVector3 a, const btVector3& b) {
  a.setMin(b);
  return a;
}
btVector3 Upper(btVector3 a, const btVector3& b) {
  a.setMax(b);
  return a;
}

// Regions of kept objects reach this far beyond the query that gathered them.
constexpr btScalar kNearbyPad = 1.5f;
// Larger queries walk the broadphase themselves: a region around them would hold most of
// the level.
constexpr btScalar kNearbyMaxQuery = 6.0f;

// Whether anything on the layers of `mask` changed since `set` was gathered (leaving
// out triggers for a query that cannot see them: a trigger kept at its old place is
// skipped by such a query all the same). Counters only grow, so equal sums mean equal
// counters.
bool NearbyCurrent(const Physics3D::Impl& w, const Physics3D::Impl::NearbySet& set, uint32_t mask, bool solidOnly) {
  using Impl = Physics3D::Impl;
  if (set.worldVersion != w.worldVersion) return false;
  if (solidOnly)
    return Impl::LayerSum(w.solidLayerVersion, w.solidLayerVersionSum, mask) ==
           Impl::LayerSum(set.solidLayerVersion, set.solidLayerVersionSum, mask);
  return Impl::LayerSum(w.layerVersion, w.layerVersionSum, mask) ==
         Impl::LayerSum(set.layerVersion, set.layerVersionSum, mask);
}

// Every object whose bounds may meet the box mn..mx as seen by a query on `mask`, or
// null when the query is too large to keep a region for.
const std::vector<Candidate>* Nearby(Physics3D::Impl& w, const btVector3& mn, const btVector3& mx, uint32_t mask,
                                     bool solidOnly) {
  const btVector3 size = mx - mn;
  if (!(size.x() <= kNearbyMaxQuery && size.y() <= kNearbyMaxQuery && size.z() <= kNearbyMaxQuery)) return nullptr;
  const uint64_t clock = ++w.nearbyClock;
  Physics3D::Impl::NearbySet* reuse = nullptr;
  for (Physics3D::Impl::NearbySet& set : w.nearby) {
    const bool inside = set.valid && set.min.x() <= mn.x() && set.min.y() <= mn.y() && set.min.z() <= mn.z() &&
                        set.max.x() >= mx.x() && set.max.y() >= mx.y() && set.max.z() >= mx.z();
    if (!inside) continue;
    if (NearbyCurrent(w, set, mask, solidOnly)) {
      set.lastUse = clock;
      return &set.objects;
    }
    reuse = &set;  // the region fits but is out of date
  }
  if (!reuse) {
    reuse = &w.nearby[0];
    for (Physics3D::Impl::NearbySet& set : w.nearby)
      if (!set.valid || set.lastUse < reuse->lastUse) reuse = &set;
  }
  Physics3D::Impl::NearbySet& set = *reuse;
  const btVector3 pad(kNearbyPad, kNearbyPad, kNearbyPad);
  set.min = mn - pad;
  set.max = mx + pad;
  set.worldVersion = w.worldVersion;
  std::copy(std::begin(w.layerVersion), std::end(w.layerVersion), std::begin(set.layerVersion));
  set.layerVersionSum = w.layerVersionSum;
  std::copy(std::begin(w.solidLayerVersion), std::end(w.solidLayerVersion), std::begin(set.solidLayerVersion));
  set.solidLayerVersionSum = w.solidLayerVersionSum;
  set.lastUse = clock;
  set.objects.clear();
  auto keep = [&set](const Candidate& c) {
    set.objects.push_back(c);
    return true;
  };
  VisitProxies<decltype(keep)> collect(w, keep);
  WalkAabb(w, set.min, set.max, collect);
  set.valid = true;
  return &set.objects;
}

// Hands `visit` every object whose bounds meet lo..hi: from a kept region when the query
// is small, otherwise from the broadphase along `from`..`to` (a ray when aabbMin..aabbMax
// is empty, a sweep of that shape otherwise) or, for an overlap, about lo..hi.
enum class Walk { Ray, Overlap };
template <class Visit>
void ForCandidates(Physics3D::Impl& w, uint32_t mask, QTI q, const btVector3& lo, const btVector3& hi, Walk kind,
                   const btVector3& from, const btVector3& to, const btVector3& aabbMin, const btVector3& aabbMax,
                   Visit&& visit) {
  if (const std::vector<Candidate>* objects = Nearby(w, lo, hi, mask, w.IgnoresTriggers(q))) {
    // Kept with the region: while it is current for this mask, whatever the mask lets
    // through has not moved.
    for (const Candidate& c : *objects) {
      if (!TestAabbAgainstAabb2(c.aabbMin, c.aabbMax, lo, hi)) continue;
      if (!visit(c)) return;
    }
    return;
  }
  if (kind == Walk::Ray) {
    WalkRay(w, from, to, aabbMin, aabbMax, visit);
  } else {
    VisitProxies<std::remove_reference_t<Visit>> cb(w, visit);
    WalkAabb(w, lo, hi, cb);
  }
}

// ---------------------------------------------------------------- rays and sweeps

// A ray meets one candidate, as btCollisionWorld::rayTest would.
bool RayVisit(RayCollect& rc, const Candidate& c) {
  if (rc.m_closestHitFraction == btScalar(0)) return false;
  if (c.isBox) {
    if (!rc.w.Accepts(c.collider, rc.mask, rc.q)) return true;
    btScalar fraction;
    btVector3 normal;
    const BoxCast r = RayAgainstBox(c.box, rc.from, rc.to - rc.from, fraction, normal);
    if (r == BoxCast::Miss) return true;
    if (r == BoxCast::Hit) {
      // Met from outside, so the ray does not start inside it.
      if (fraction < rc.m_closestHitFraction) rc.Take(c.collider, c.object, fraction, normal);
      return true;
    }
  } else if (!ObjectMayPass(rc.w, c.object, rc.mask, rc.q)) {
    return true;
  }
  btTransform fromT, toT;
  fromT.setIdentity();
  fromT.setOrigin(rc.from);
  toT.setIdentity();
  toT.setOrigin(rc.to);
  btCollisionWorld::rayTestSingle(fromT, toT, c.object, c.object->getCollisionShape(), c.object->getWorldTransform(), rc);
  return true;
}

void Ray(Physics3D& p, Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask, QTI q, bool all,
         std::vector<RaycastHit>& out) {
  p.SyncTransforms();
  if (!IsFinite(origin) || !NormalizeCast(direction, maxDistance)) return;
  Physics3D::Impl& w = *p.impl();
  if (maxDistance <= 0) return;
  RayCollect rc(w, mask.value, q, all);
  rc.from = ToBt(origin);
  rc.to = ToBt(origin + direction * maxDistance);
  const btVector3 none(0, 0, 0);
  ForCandidates(w, mask.value, q, Lower(rc.from, rc.to), Upper(rc.from, rc.to), Walk::Ray, rc.from, rc.to, none, none,
                [&rc](const Candidate& c) { return RayVisit(rc, c); });
  for (const Found& f : rc.set.hits) out.push_back(MakeHit(f, maxDistance));
}

// A sweep of `shape` from `from` to `to` meets one candidate, as
// btCollisionWorld::convexSweepTest would. `a`, `b` and `radius` give the shape's core
// segment at the start and its rounding, for the closed form against boxes.
struct SweepVisit {
  SweepCollect& sc;
  const btConvexShape& shape;
  const btTransform& from;
  const btTransform& to;
  btVector3 a, b;
  btScalar radius;
  bool operator()(const Candidate& c) const {
    if (sc.m_closestHitFraction == btScalar(0)) return false;
    if (c.isBox) {
      // The bounds first: they need only the kept record, not the collider.
      const btVector3 d = to.getOrigin() - from.getOrigin();
      if (SweepApartFromBox(c.box, a, b, radius, d, btScalar(0.001))) return true;
      if (!sc.w.Accepts(c.collider, sc.mask, sc.q)) return true;
      btScalar fraction;
      btVector3 point, normal;
      const BoxCast r = CastAgainstBox(c.box, a, b, radius, d, btScalar(0.001), fraction, point, normal);
      if (r == BoxCast::Miss) return true;
      if (r == BoxCast::Hit) {
        if (fraction < sc.m_closestHitFraction) sc.Take(c.collider, c.object, fraction, point, normal);
        return true;
      }
    } else if (!ObjectMayPass(sc.w, c.object, sc.mask, sc.q)) {
      return true;
    }
    btCollisionWorld::objectQuerySingle(&shape, from, to, c.object, c.object->getCollisionShape(),
                                        c.object->getWorldTransform(), sc, 0);
    return true;
  }
};

// Whether a sphere or capsule (core segment a..b, a point for a sphere) penetrates one
// candidate, as btCollisionWorld::contactTest would; what it penetrates is added to
// oc.found. Against a box the exact distance of their cores settles it, as GJK would.
struct OverlapVisit {
  Physics3D::Impl& w;
  OverlapCollect& oc;
  btVector3 a, b;
  btScalar radius;
  bool operator()(const Candidate& c) const {
    if (c.object == &w.queryObject) return true;
    if (c.isBox) {
      // The bounds first: they need only the kept record, not the collider.
      const btVector3 la = c.box.toLocal * (a - c.box.pose.getOrigin()), e = c.box.toLocal * (b - a);
      const btVector3 ends[2] = {la, la + e};
      if (ApartFromCore(ends, 2, c.box.core, radius + c.box.margin)) return true;
      if (!w.Accepts(c.collider, oc.mask, oc.q)) return true;
      btScalar s;
      const btScalar d2 = SegmentBoxDist2(la, e, c.box.core, s);
      if (std::sqrt(d2) - (radius + c.box.margin) < -Physics3D::kOverlapTolerance &&
          std::find(oc.found.begin(), oc.found.end(), c.collider) == oc.found.end())
        oc.found.push_back(c.collider);
      return true;
    }
    if (!ObjectMayPass(w, c.object, oc.mask, oc.q)) return true;
    w.world.contactPairTest(&w.queryObject, c.object, oc);
    return true;
  }
};

// The bounds of a query's sphere or capsule at `pose`: a capsule's own bounds without the
// call through Bullet's table (the character's every probe asks).
void ShapeBounds(const btConvexShape& shape, const btTransform& pose, btVector3& aabbMin, btVector3& aabbMax) {
  if (shape.getShapeType() == CAPSULE_SHAPE_PROXYTYPE)
    static_cast<const btCapsuleShape&>(shape).btCapsuleShape::getAabb(pose, aabbMin, aabbMax);
  else
    shape.getAabb(pose, aabbMin, aabbMax);
}

// The colliders a sphere or capsule `shape` (core a..b) penetrates at `pose`.
void Overlaps(Physics3D::Impl& w, const btConvexShape& shape, const btVector3& a, const btVector3& b,
              const btTransform& pose, OverlapCollect& oc) {
  w.queryObject.setCollisionShape(const_cast<btConvexShape*>(&shape));
  w.queryObject.setWorldTransform(pose);
  btVector3 aabbMin, aabbMax;
  ShapeBounds(shape, pose, aabbMin, aabbMax);
  ForCandidates(w, oc.mask, oc.q, aabbMin, aabbMax, Walk::Overlap, aabbMin, aabbMax, aabbMin, aabbMax,
                OverlapVisit{w, oc, a, b, shape.getMargin()});
  w.queryObject.setCollisionShape(nullptr);
}

// The colliders `shape` penetrates at `from`, shared with the previous cast when that one
// started from the same pose in an unchanged world.
const std::vector<Collider3D*>& StartOverlaps(Physics3D& p, const btConvexShape& shape, int kind, float height,
                                              const btTransform& from, uint32_t mask, QTI q) {
  Physics3D::Impl& w = *p.impl();
  const uint64_t version = p.QueryVersion(LayerMask{mask}, q);
  Physics3D::Impl::OverlapMemo& m = w.overlapMemo;
  const float radius = shape.getMargin();
  if (m.valid && m.kind == kind && m.radius == radius && m.height == height && m.pose == from && m.mask == mask &&
      m.q == q && m.version == version)
    return m.found;
  OverlapCollect oc(w, mask, q, &w.queryObject);
  const btScalar half = kind == 2 ? height * btScalar(0.5) : btScalar(0);
  Overlaps(w, shape, from(btVector3(0, -half, 0)), from(btVector3(0, half, 0)), from, oc);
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
  const bool skipStart = start == CastStart::SkipOverlaps && all;
  const std::vector<Collider3D*>* overlapped = nullptr;
  if (!skipStart) {
    overlapped = &StartOverlaps(p, shape, kind, height, from, mask.value, q);
    for (Collider3D* c : *overlapped) {
      out.push_back(OverlapHit(c, direction));
      if (!all) return;
    }
  }
  if (maxDistance <= 0) return;
  SweepCollect sc(w, mask.value, q, all);
  sc.skip = overlapped;
  btTransform to = from;
  to.setOrigin(from.getOrigin() + ToBt(direction * maxDistance));
  // The cast shape's core: a point for a sphere, the axis segment for a capsule; its
  // margin is its radius.
  const btScalar half = kind == 2 ? height * btScalar(0.5) : btScalar(0);
  const btTransform turn(from.getBasis(), btVector3(0, 0, 0));
  btVector3 aabbMin, aabbMax;
  ShapeBounds(shape, turn, aabbMin, aabbMax);
  const btVector3 lo = Lower(from.getOrigin(), to.getOrigin()) + aabbMin;
  const btVector3 hi = Upper(from.getOrigin(), to.getOrigin()) + aabbMax;
  ForCandidates(w, mask.value, q, lo, hi, Walk::Ray, from.getOrigin(), to.getOrigin(), aabbMin, aabbMax,
                SweepVisit{sc, shape, from, to, from(btVector3(0, -half, 0)), from(btVector3(0, half, 0)), shape.getMargin()});
  for (const Found& f : sc.set.hits) {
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
  const float height = Vec3::Distance(p1, p2);
  btCapsuleShape s(r, height);
  Sweep(p, s, 2, height, CapsulePose(p1, p2), direction, maxDistance, mask, q, all, start, out);
  return !out.empty();
}

// `height`: the capsule's straight part, 0 for a sphere.
std::vector<Collider3D*> Overlap(Physics3D& p, btConvexShape& shape, float height, const btTransform& pose, LayerMask mask,
                                 QTI q) {
  Physics3D::Impl& w = *p.impl();
  OverlapCollect oc(w, mask.value, q, &w.queryObject);
  const btScalar half = height * btScalar(0.5);
  Overlaps(w, shape, pose(btVector3(0, -half, 0)), pose(btVector3(0, half, 0)), pose, oc);
  return std::move(oc.found);
}
}  // namespace

bool Physics3D::Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, LayerMask mask, QTI q) {
  static thread_local std::vector<RaycastHit> out;  // the dearest query to allocate for
  out.clear();
  Ray(*this, origin, direction, maxDistance, mask, q, false, out);
  if (out.empty()) return false;
  hit = std::move(out[0]);
  out.clear();
  return true;
}

bool Physics3D::Raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask, QTI q) {
  RaycastHit h;
  return Raycast(origin, direction, h, maxDistance, mask, q);
}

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

bool Physics3D::CheckCapsule(Vec3 p1, Vec3 p2, float radius, LayerMask mask, QTI q) {
  return !OverlapCapsule(p1, p2, radius, mask, q).empty();
}

std::vector<Collider3D*> Physics3D::OverlapSphere(Vec3 center, float radius, LayerMask mask, QTI q) {
  SyncTransforms();
  if (!IsFinite(center) || !(radius >= 0) || !std::isfinite(radius)) return {};
  btSphereShape s(std::max(radius, 1e-4f));
  btTransform t;
  t.setIdentity();
  t.setOrigin(ToBt(center));
  return Overlap(*this, s, 0, t, mask, q);
}

std::vector<Collider3D*> Physics3D::OverlapCapsule(Vec3 p1, Vec3 p2, float radius, LayerMask mask, QTI q) {
  SyncTransforms();
  if (!IsFinite(p1) || !IsFinite(p2) || !(radius >= 0) || !std::isfinite(radius)) return {};
  const float height = Vec3::Distance(p1, p2);
  btCapsuleShape s(std::max(radius, 1e-4f), height);
  return Overlap(*this, s, height, CapsulePose(p1, p2), mask, q);
}

}  // namespace bw
