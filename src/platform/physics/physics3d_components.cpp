// Collider shapes, the collider / body / joint components and their scene fields.
#include <algorithm>
#include <cmath>
#include <string>

#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include "platform/base/log.h"
#include "platform/physics/physics3d.h"
#include "platform/physics/internal/physics3d_internal.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

namespace {
// Bullet rounds convex shapes by their margin; box margins stay tiny so small boxes keep
// their corners, and their extents are kept whole (btBoxShape subtracts the margin).
constexpr float kBoxMargin = 0.002f;
// Stands in for Bullet's default convex margin of 0.04, which would visibly inflate a small hull,
// since the margin is added outside the points.
constexpr float kHullMargin = 0.001f;
// Triangle margins thicken the surface; the casting shapes bring their own rounding.
constexpr float kTriangleMargin = 0.0f;
// Floor for half extents, radii and extrusion depth, so a zero size or scale still yields a shape
// with some volume.
constexpr float kMinExtent = 1e-4f;

float MaxAbs(float a, float b) { return std::max(std::fabs(a), std::fabs(b)); }

// Null when the scene has no physics service, so teardown and read-only callers must test the
// result.
Physics3D::Impl* ImplOf(const Component& c) {
  auto* s = static_cast<Physics3D*>(c.scene().service(ServiceSlot::Physics3D));
  return s ? s->impl() : nullptr;
}

std::string Where(const Component& c, const char* type) {
  return std::string(type) + " on '" + c.gameObject().name() + "'";
}

// Twice the signed area of triangle o, a, b: positive when it turns counter-clockwise. (0,0),
// (1,0), (0,1) gives 1. Widening to double before subtracting keeps nearly flat corners from being
// lost to float rounding.
double Cross2(Vec2 o, Vec2 a, Vec2 b) {
  return (static_cast<double>(a.x) - o.x) * (static_cast<double>(b.y) - o.y) -
         (static_cast<double>(a.y) - o.y) * (static_cast<double>(b.x) - o.x);
}

// Needs a, b, c counter-clockwise. Points on an edge count as inside, so they block an ear as
// well.
bool InTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  return Cross2(a, b, p) >= 0 && Cross2(b, c, p) >= 0 && Cross2(c, a, p) >= 0;
}

// Ear clipping of a simple polygon; false when it is degenerate or self-intersecting.
// Not geom2d::Triangulate: the mesh needs indices into the outline as given (no point
// dropped), collinear runs are fine, and a crossing outline is an error, not a fan.
bool Triangulate(std::vector<Vec2> pts, std::vector<int>& out) {
  size_t n = pts.size();
  if (n < 3) return false;
  double area = 0;
  // Shoelace sum: twice the signed area, 2 for a counter-clockwise unit square. Its sign gives the
  // winding and a value near zero means the outline has no area.
  for (size_t i = 0; i < n; ++i) area += Cross2({0, 0}, pts[i], pts[(i + 1) % n]);
  std::vector<int> idx(n);
  for (size_t i = 0; i < n; ++i) idx[i] = static_cast<int>(i);
  if (std::fabs(area) < 1e-12) return false;
  // Only the index order is turned round. The ear tests can then assume counter-clockwise corners,
  // while the emitted indices still refer to the outline as given.
  if (area < 0) std::reverse(idx.begin(), idx.end());
  size_t guard = 0;
  // Each pass removes an index or returns false, so the loop ends after at most n - 3 passes.
  while (idx.size() > 3) {
    bool clipped = false;
    size_t m = idx.size();
    for (size_t i = 0; i < m; ++i) {
      int ia = idx[(i + m - 1) % m], ib = idx[i], ic = idx[(i + 1) % m];
      Vec2 a = pts[static_cast<size_t>(ia)], b = pts[static_cast<size_t>(ib)], c = pts[static_cast<size_t>(ic)];
      double cr = Cross2(a, b, c);
      if (cr <= 1e-12) continue;  // reflex or flat
      bool empty = true;
      for (int j : idx) {
        if (j == ia || j == ib || j == ic) continue;
        Vec2 p = pts[static_cast<size_t>(j)];
        // Compared by coordinates, not index: a later vertex lying exactly on a corner must not
        // block the ear.
        if (InTriangle(p, a, b, c) && !(p == a || p == b || p == c)) {
          empty = false;
          break;
        }
      }
      if (!empty) continue;
      out.insert(out.end(), {ia, ib, ic});
      // Erasing shifts the indices and makes m stale, hence the break and a fresh scan from the
      // start.
      idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(i));
      clipped = true;
      break;
    }
    if (!clipped || ++guard > n * n) {
      // Flat runs (collinear points) leave no ear; drop such a point and go on.
      bool dropped = false;
      for (size_t i = 0; i < idx.size() && idx.size() > 3; ++i) {
        size_t k = idx.size();
        Vec2 a = pts[static_cast<size_t>(idx[(i + k - 1) % k])], b = pts[static_cast<size_t>(idx[i])],
             c = pts[static_cast<size_t>(idx[(i + 1) % k])];
        if (std::fabs(Cross2(a, b, c)) <= 1e-12) {
          // Only the index leaves the clipping list. The point stays in the caller's outline, so
          // MeshCollider still gives it a vertex and side walls.
          idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(i));
          dropped = true;
          break;
        }
      }
      // Neither an ear nor a flat corner is left, which is how a crossing outline shows up. `out`
      // may already hold some triangles, so the caller must discard it on false.
      if (!dropped) return false;
    }
  }
  if (Cross2(pts[static_cast<size_t>(idx[0])], pts[static_cast<size_t>(idx[1])], pts[static_cast<size_t>(idx[2])]) > 1e-12)
    out.insert(out.end(), {idx[0], idx[1], idx[2]});
  return !out.empty();
}
}  // namespace

// Accepts null. A btBvhTriangleMeshShape does not own its triangle data, so the pointer is fetched
// before the shape is deleted and the data is freed after it. This relies on CreateShape
// allocating separate data for each mesh shape.
void DeleteShape(void* shape) {
  auto* s = static_cast<btCollisionShape*>(shape);
  if (!s) return;
  if (s->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE) {
    auto* mesh = static_cast<btBvhTriangleMeshShape*>(s);
    btStridingMeshInterface* data = mesh->getMeshInterface();
    delete mesh;
    delete data;
    return;
  }
  delete s;
}

// ---------------------------------------------------------------- shapes

void* BoxCollider::CreateShape(Vec3 scale, bool) const {
  // Absolute values let mirrored scales work: size 2 with scale -1.5 gives a half extent of 1.5.
  btVector3 half(std::max(std::fabs(size.x * scale.x) * 0.5f, kMinExtent), std::max(std::fabs(size.y * scale.y) * 0.5f, kMinExtent),
                 std::max(std::fabs(size.z * scale.z) * 0.5f, kMinExtent));
  auto* s = new btBoxShape(half);
  // Thin boxes get a smaller margin, so it cannot use up the core: a smallest half extent of 0.004
  // gives 0.001 instead of 0.002.
  float m = std::min(kBoxMargin, 0.25f * std::min({half.x(), half.y(), half.z()}));
  s->setMargin(m);
  return s;
}

void* SphereCollider::CreateShape(Vec3 scale, bool) const {
  // A sphere cannot be stretched, so the largest axis scale wins: radius 0.5 under scale (1, 3, 2)
  // becomes 1.5.
  float s = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
  return new btSphereShape(std::max(std::fabs(radius) * s, kMinExtent));
}

void* CapsuleCollider::CreateShape(Vec3 scale, bool) const {
  int axis = std::clamp(direction, 0, 2);
  float axial = axis == 0 ? scale.x : (axis == 1 ? scale.y : scale.z);
  float radial = axis == 0 ? MaxAbs(scale.y, scale.z) : (axis == 1 ? MaxAbs(scale.x, scale.z) : MaxAbs(scale.x, scale.y));
  float r = std::max(std::fabs(radius) * radial, kMinExtent);
  // `height` is the full length including both caps, whereas Bullet wants only the straight part.
  // Height 2 with radius 0.5 leaves 1; height 0.6 with radius 0.5 is raised to 1 and leaves 0, a
  // plain sphere.
  float h = std::max(std::fabs(height * axial), 2 * r);
  float cyl = h - 2 * r;
  // The capsule's margin is its radius, so it is exact.
  if (axis == 0) return new btCapsuleShapeX(r, cyl);
  if (axis == 2) return new btCapsuleShapeZ(r, cyl);
  return new btCapsuleShape(r, cyl);
}

// A non-empty polygon takes precedence over vertices and triangles. Bad input is logged and
// returns null, so callers must cope with having no shape. The polygon and index checks apply even
// when `dynamic` later reduces the mesh to a hull of its points.
void* MeshCollider::CreateShape(Vec3 scale, bool dynamic) const {
  std::vector<Vec3> verts;
  std::vector<int> tris;
  if (!polygon.empty()) {
    if (polygon.size() < 3) {
      log::Error(Where(*this, "MeshCollider") + ": field 'polygon': needs at least 3 points");
      return nullptr;
    }
    std::vector<int> cap;
    if (!Triangulate(polygon, cap)) {
      log::Error(Where(*this, "MeshCollider") + ": field 'polygon': outline is degenerate or crosses itself");
      return nullptr;
    }
    float hz = std::max(std::fabs(depth), kMinExtent) * 0.5f;
    int n = static_cast<int>(polygon.size());
    // Back ring first, then front ring, so vertex k + n always lies opposite vertex k. The caps
    // and walls below depend on this layout.
    for (const Vec2& p : polygon) verts.push_back({p.x, p.y, -hz});
    for (const Vec2& p : polygon) verts.push_back({p.x, p.y, hz});
    for (size_t i = 0; i < cap.size(); i += 3) {
      // Triangulate returns counter-clockwise triangles, so the back cap swaps two indices to face
      // -Z while the front cap faces +Z.
      tris.insert(tris.end(), {cap[i], cap[i + 2], cap[i + 1]});
      tris.insert(tris.end(), {cap[i] + n, cap[i + 1] + n, cap[i + 2] + n});
    }
    for (int i = 0; i < n; ++i) {
      int j = (i + 1) % n;
      // Two triangles per outline edge. With n = 4, the closing edge i = 3, j = 0 gives (3, 0, 4)
      // and (3, 4, 7).
      tris.insert(tris.end(), {i, j, j + n, i, j + n, i + n});
    }
  } else {
    verts = vertices;
    tris = triangles;
    if (tris.empty() || tris.size() % 3 != 0) {
      log::Error(Where(*this, "MeshCollider") + ": field 'triangles': expected a non-empty list of index triples");
      return nullptr;
    }
    for (size_t i = 0; i < tris.size(); ++i)
      if (tris[i] < 0 || tris[i] >= static_cast<int>(verts.size())) {
        log::Error(Where(*this, "MeshCollider") + ": field 'triangles': index " + std::to_string(tris[i]) +
                   " at position " + std::to_string(i) + " is out of range (" + std::to_string(verts.size()) +
                   " vertices)");
        return nullptr;
      }
  }
  for (Vec3& v : verts) {
    // Scale is baked into the vertices. Testing afterwards also catches finite input that
    // overflows when scaled.
    v = Vec3::Scale(v, scale);
    if (!IsFinite(v)) {
      log::Error(Where(*this, "MeshCollider") + ": a vertex is not a finite number");
      return nullptr;
    }
  }
  if (dynamic) {
    // Moving bodies cannot use concave meshes; they get the hull of the points.
    auto* hull = new btConvexHullShape();
    // `false` puts off the bounds update for each point; recalcLocalAabb then does it once and
    // must follow the last point.
    for (const Vec3& v : verts) hull->addPoint(ToBt(v), false);
    hull->recalcLocalAabb();
    hull->setMargin(kHullMargin);
    return hull;
  }
  // 32-bit indices, because every triangle adds its own three vertices without merging duplicates,
  // and large meshes would overrun 16 bits.
  auto* mesh = new btTriangleMesh(true, false);
  for (size_t i = 0; i < tris.size(); i += 3)
    mesh->addTriangle(ToBt(verts[static_cast<size_t>(tris[i])]), ToBt(verts[static_cast<size_t>(tris[i + 1])]),
                      ToBt(verts[static_cast<size_t>(tris[i + 2])]), false);
  // The shape only points at `mesh`, which must outlive it; DeleteShape frees both.
  auto* shape = new btBvhTriangleMeshShape(mesh, true, true);
  shape->setMargin(kTriangleMargin);
  return shape;
}

// ---------------------------------------------------------------- Collider3D

Collider3D::~Collider3D() {
  // Normally released in OnDisable; a collider never enabled has nothing to free.
  if (m_Mode == 0 && m_Shape) DeleteShape(m_Shape);
}

void Collider3D::Awake() {}

void Collider3D::OnEnable() { Physics3D::Of(scene()).impl()->AddCollider(this); }

void Collider3D::OnDisable() {
  if (auto* w = ImplOf(*this)) w->RemoveCollider(this, true);
}

void Collider3D::OnDestroy() {
  auto* w = ImplOf(*this);
  if (!w) return;
  w->RemoveCollider(this, true);
  // Drops every ignored pair naming this collider on either side, so no dangling pointer stays in
  // the list.
  for (auto it = w->ignored.begin(); it != w->ignored.end();)
    it = (it->first == this || it->second == this) ? w->ignored.erase(it) : std::next(it);
}

// Has the world attach the collider again; does nothing in mode 0 or without a physics service.
void Collider3D::RefreshShape() {
  if (auto* w = ImplOf(*this); w && m_Mode != 0) w->Reattach(this);
}

Rigidbody3D* Collider3D::attachedRigidbody() const { return m_Attached; }

// Modes 1 and 2 measure the collision object in m_Body, and mode 3 measures m_Shape at its own
// world pose. Otherwise the result is a zero-size box at the transformed centre.
Bounds Collider3D::bounds() const {
  btVector3 mn, mx;
  if (m_Mode == 1 || m_Mode == 2) {
    auto* o = static_cast<btCollisionObject*>(m_Body);
    o->getCollisionShape()->getAabb(o->getWorldTransform(), mn, mx);
  } else if (m_Mode == 3 && m_Shape) {
    auto* w = ImplOf(*this);
    static_cast<btCollisionShape*>(m_Shape)->getAabb(w->ColliderWorld(this), mn, mx);
  } else {
    Vec3 p = transform().TransformPoint(center);
    return Bounds{p, {}};
  }
  Vec3 a = FromBt(mn), b = FromBt(mx);
  // Bounds takes a centre and half extents: 1 to 5 on an axis becomes 3 and 2.
  return Bounds{(a + b) * 0.5f, (b - a) * 0.5f};
}

Vec3 Collider3D::ClosestPoint(Vec3 p) const {
  auto* w = ImplOf(*this);
  auto* shape = static_cast<btCollisionShape*>(m_Shape);
  if (!w || m_Mode == 0 || !shape) return p;
  // GJK needs a convex shape, so for a mesh the answer is only the closest point of its bounding
  // box.
  if (!shape->isConvex()) return bounds().ClosestPoint(p);
  btSphereShape point(0);
  btVoronoiSimplexSolver simplex;
  // The collider must be the second shape, as the collector reports the point on that one. With no
  // penetration solver, an overlap yields no usable distance, which the test below treats as
  // inside.
  btGjkPairDetector gjk(&point, static_cast<btConvexShape*>(shape), &simplex, nullptr);
  btGjkPairDetector::ClosestPointInput in;
  in.m_transformA.setIdentity();
  in.m_transformA.setOrigin(ToBt(p));
  in.m_transformB = w->ColliderWorld(this);
  btPointCollector out;
  gjk.getClosestPoints(in, out, nullptr);
  // Inside (or touching) the shape the point is its own closest point.
  if (!out.m_hasResult || out.m_distance <= 0) return p;
  return FromBt(out.m_pointInWorld);
}

// ---------------------------------------------------------------- Rigidbody3D

Rigidbody3D::~Rigidbody3D() {
  // The world releases the state in OnDisable / OnDestroy; nothing may be left here.
}

void Rigidbody3D::Awake() {}
void Rigidbody3D::OnEnable() { Physics3D::Of(scene()).impl()->EnableBody(this); }
void Rigidbody3D::OnDisable() {
  if (auto* w = ImplOf(*this)) w->DisableBody(this);
}
void Rigidbody3D::OnDestroy() {
  if (auto* w = ImplOf(*this)) w->DisableBody(this);
}

Vec3 Rigidbody3D::velocity() const {
  if (!m_State) return {};
  if (m_State->body) return FromBt(m_State->body->getLinearVelocity());
  return m_State->kinVelocity;
}
void Rigidbody3D::SetVelocity(Vec3 v) {
  if (m_State && m_State->body) {
    // The factor cancels locked axes: (3, 4, 0) with factor (1, 0, 1) sets (3, 0, 0).
    m_State->body->setLinearVelocity(ToBt(v) * m_State->body->getLinearFactor());
    // Bullet does not wake a sleeping body when its velocity is set.
    m_State->body->activate(true);
  }
}
Vec3 Rigidbody3D::angularVelocity() const {
  if (!m_State) return {};
  if (m_State->body) return FromBt(m_State->body->getAngularVelocity());
  return m_State->kinAngular;
}
void Rigidbody3D::SetAngularVelocity(Vec3 v) {
  if (m_State && m_State->body) {
    m_State->body->setAngularVelocity(ToBt(v) * m_State->body->getAngularFactor());
    m_State->body->activate(true);
  }
}
Vec3 Rigidbody3D::position() const {
  if (m_State && m_State->body) return FromBt(m_State->body->getWorldTransform().getOrigin());
  return transform().position();
}
// With a state this only records a target, and a later call overwrites one still pending. Without
// a state the transform moves at once.
void Rigidbody3D::MovePosition(Vec3 p) {
  if (!m_State) {
    transform().SetPosition(p);
    return;
  }
  m_State->hasMove = true;
  m_State->movePos = p;
}
void Rigidbody3D::MoveRotation(Quat q) {
  if (!m_State) {
    transform().SetRotation(q);
    return;
  }
  m_State->hasRotate = true;
  m_State->moveRot = q;
}
void Rigidbody3D::AddForce(Vec3 f) {
  if (m_State && m_State->body && !isKinematic) {
    m_State->body->applyCentralForce(ToBt(f));
    m_State->body->activate(true);
  }
}
void Rigidbody3D::AddImpulse(Vec3 j) {
  if (m_State && m_State->body && !isKinematic) {
    // Changes velocity immediately, by impulse over mass: 10 on a mass of 2 adds 5. AddForce
    // instead accumulates until the step.
    m_State->body->applyCentralImpulse(ToBt(j));
    m_State->body->activate(true);
  }
}
void Rigidbody3D::AddForceAtPosition(Vec3 f, Vec3 worldPoint) {
  if (m_State && m_State->body && !isKinematic) {
    btRigidBody* b = m_State->body;
    // Bullet expects the offset from the centre of mass, not a world point; that offset produces
    // the torque.
    b->applyForce(ToBt(f), ToBt(worldPoint) - b->getCenterOfMassPosition());
    b->activate(true);
  }
}
void Rigidbody3D::WakeUp() {
  if (m_State && m_State->body) m_State->body->activate(true);
}
Vec3 Rigidbody3D::GetPointVelocity(Vec3 worldPoint) const {
  if (!m_State) return {};
  if (m_State->body) {
    btRigidBody* b = m_State->body;
    return FromBt(b->getVelocityInLocalPoint(ToBt(worldPoint) - b->getCenterOfMassPosition()));
  }
  // Linear velocity plus spin cross offset: spin (0, 0, 2) at offset (1, 0, 0) adds (0, 2, 0).
  return m_State->kinVelocity + Vec3::Cross(m_State->kinAngular, worldPoint - transform().position());
}

// ---------------------------------------------------------------- SpringJoint3D

void SpringJoint3D::FixedUpdate() {
  Rigidbody3D* own = gameObject().GetComponent<Rigidbody3D>();
  Rigidbody3D* other = connectedBody.get();
  Vec3 pa = transform().TransformPoint(anchor);
  // Without a connected body, connectedAnchor is a fixed world position.
  Vec3 pb = other ? other->transform().TransformPoint(connectedAnchor) : connectedAnchor;
  Vec3 d = pb - pa;
  float dist = d.Magnitude();
  // Avoids dividing by a zero length; the negated form also rejects NaN.
  if (!(dist > 1e-6f)) return;
  float lo = std::max(0.0f, minDistance), hi = std::max(lo, maxDistance);
  // Signed error outside lo..hi. For 1..3, distance 5 gives 2 (pull together), 0.5 gives -0.5
  // (push apart) and 2 gives 0.
  float stretch = dist > hi ? dist - hi : (dist < lo ? dist - lo : 0.0f);
  if (stretch == 0) return;  // slack inside the allowed range
  Vec3 dir = d / dist;
  Vec3 va = own ? own->GetPointVelocity(pa) : Vec3{};
  Vec3 vb = other ? other->GetPointVelocity(pb) : Vec3{};
  float separating = Vec3::Dot(vb - va, dir);
  // `separating` is positive while the anchors move apart, so damping opposes the motion. Spring
  // 10, stretch 2, damper 1 and separating 3 give 23 along `dir`.
  Vec3 f = dir * (spring * stretch + damper * separating);
  // Equal and opposite forces at the two anchors; AddForceAtPosition ignores kinematic bodies, so
  // those act as fixed ends.
  if (own) own->AddForceAtPosition(f, pa);
  if (other) other->AddForceAtPosition(-f, pb);
}

// ---------------------------------------------------------------- scene fields

BW_COMPONENT(BoxCollider, order::Default) {
  BW_FIELDS(t, isTrigger, center);
  t.Field("size", &BoxCollider::size).Positive();
}
BW_COMPONENT(SphereCollider, order::Default) {
  BW_FIELDS(t, isTrigger, center);
  t.Field("radius", &SphereCollider::radius).Positive();
}
BW_COMPONENT(CapsuleCollider, order::Default) {
  BW_FIELDS(t, isTrigger, center);
  t.Field("radius", &CapsuleCollider::radius).Positive();
  // May be less than the diameter, since CreateShape raises it to at least two radii.
  t.Field("height", &CapsuleCollider::height).Range(0, 1e6);
  t.Field("direction", &CapsuleCollider::direction);
}
BW_COMPONENT(MeshCollider, order::Default) {
  // No limits are declared on these fields; CreateShape checks the outline, the index ranges and
  // that vertices are finite.
  BW_FIELDS(t, isTrigger, center, vertices, triangles, polygon, depth);
}
BW_COMPONENT(Rigidbody3D, order::Default) {
  BW_FIELDS(t, mass, drag, angularDrag, isKinematic, useGravity, constraints);
}
BW_COMPONENT(SpringJoint3D, order::Default) {
  BW_FIELDS(t, connectedBody, anchor, connectedAnchor, spring, damper, minDistance, maxDistance);
}

}  // namespace bw
