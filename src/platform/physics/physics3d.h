// 3D physics over Bullet: colliders as components, queries on layer masks, triggers,
// contacts for kinematic bodies, dynamic bodies, constraints and joints.
// The game never includes Bullet headers; everything goes through this file.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/scene/core.h"
#include "platform/base/layer_mask.h"

namespace bw {

class Collider3D;
class Rigidbody3D;

// What a ray, sphere or capsule cast reports. Kept by value; the collider reference
// tests empty once the collider is destroyed.
struct RaycastHit {
  Vec3 point;
  Vec3 normal;
  float distance = 0;
  Ref<Collider3D> collider;
  Transform* transform() const;    // null for a never-filled hit
  GameObject* gameObject() const;  // null for a never-filled hit
};

enum class QueryTriggerInteraction : int { UseGlobal = 0, Ignore = 1, Collide = 2 };

// What the *All sphere and capsule casts do with colliders they start inside.
enum class CastStart : int {
  ReportOverlaps = 0,  // reported at distance 0, as described at Physics3D
  // Every hit at distance 0 is left out: the colliders the cast starts inside and those
  // it starts touching. The rest is exactly what ReportOverlaps gives; cheaper, for
  // callers that pass over distance-0 hits anyway.
  SkipOverlaps = 1,
};

struct ContactPoint {
  Vec3 point;
  Vec3 normal;  // points from the other collider toward this one
  float separation = 0;  // negative when penetrating
  Collider3D* thisCollider = nullptr;
  Collider3D* otherCollider = nullptr;
};

struct Collision3D {
  Collider3D* collider = nullptr;  // the other collider
  GameObject* gameObject = nullptr;
  Rigidbody3D* rigidbody = nullptr;
  Vec3 relativeVelocity;
  std::vector<ContactPoint> contacts;
};

class Physics3D : public SceneService {
 public:
  // The scene's world, created on first use.
  static Physics3D& Of(Scene& scene);
  ~Physics3D() override;

  // Queries. Shapes moved by code since the last query are synced first.
  // A sphere or capsule cast that starts overlapping a collider (penetrating it by more
  // than kOverlapTolerance) reports that collider with distance 0, point (0,0,0) and
  // normal = -direction (the usual engine convention); a ray does not see a convex
  // collider that contains its origin. Every hit's normal points back toward the side the
  // cast came from, its distance is measured along the cast from its start, and the
  // *All variants report one hit (the nearest) per collider.
  // IgnoreCollision does not affect queries. A zero direction, a negative or NaN distance
  // give no hits.
  static constexpr float kOverlapTolerance = 1e-4f;
  // Contacts within this gap count as touching for collision calls (triggers need overlap).
  static constexpr float kContactOffset = 0.01f;

  bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, LayerMask mask,
               QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
  bool Raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
               QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
  // Every hit, one per collider.
  std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
                                     QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
  std::vector<RaycastHit> SphereCastAll(Vec3 origin, float radius, Vec3 direction, float maxDistance, LayerMask mask,
                                        QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal,
                                        CastStart start = CastStart::ReportOverlaps);
  bool SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit, float maxDistance, LayerMask mask,
                  QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
  // Capsule given by its two sphere centres and radius.
  bool CapsuleCast(Vec3 p1, Vec3 p2, float radius, Vec3 direction, RaycastHit& hit, float maxDistance, LayerMask mask,
                   QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
  bool CapsuleCast(Vec3 p1, Vec3 p2, float radius, Vec3 direction, float maxDistance, LayerMask mask,
                   QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
  std::vector<RaycastHit> CapsuleCastAll(Vec3 p1, Vec3 p2, float radius, Vec3 direction, float maxDistance,
                                         LayerMask mask,
                                         QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal,
                                         CastStart start = CastStart::ReportOverlaps);
  bool CheckCapsule(Vec3 p1, Vec3 p2, float radius, LayerMask mask,
                    QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
  std::vector<Collider3D*> OverlapSphere(Vec3 center, float radius, LayerMask mask,
                                         QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
  std::vector<Collider3D*> OverlapCapsule(Vec3 p1, Vec3 p2, float radius, LayerMask mask,
                                          QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);

  void IgnoreCollision(Collider3D* a, Collider3D* b, bool ignore = true);
  bool GetIgnoreCollision(Collider3D* a, Collider3D* b) const;

  // Pushes transforms changed by code into the world.
  void SyncTransforms();

  // Changes whenever what a query on `mask` sees may have changed: a collider on one of
  // those layers moved, was resized or changed layer, anything entered or left the world,
  // a dynamic body moved, or the scene's queriesHitTriggers flipped. While it holds, a
  // query repeated with the same arguments gives the same result, so probes may be kept.
  // A trigger flag changed by code counts once RefreshShape() is called.
  // A query that leaves triggers out (`q`, with the scene's queriesHitTriggers for
  // UseGlobal) passes its `q`, so triggers moving do not change its version.
  uint64_t QueryVersion(LayerMask mask, QueryTriggerInteraction q = QueryTriggerInteraction::Collide);
  // A finer version of the same: a mark of the world now, and whether a query on `mask`
  // (with `q`) whose shapes stay inside the box lo..hi answers as it did at the mark.
  // It does while whatever moved since was on other layers, was a trigger the query
  // leaves out, or lay clear of the box before and after its move, and nothing entered,
  // left or changed shape. False when that cannot be told (too much has moved since).
  uint64_t ChangeStamp();
  bool UnchangedAround(uint64_t stamp, Vec3 lo, Vec3 hi, LayerMask mask,
                       QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);

  // Number of colliders in the world (for tests and diagnostics).
  int colliderCount() const;

  Vec3 gravity{0, -9.81f, 0};

  // Frame hooks: steps the dynamics and dispatches trigger / collision calls.
  void AfterFixedStep(Scene& scene) override;

  struct Impl;
  Impl* impl() const { return m_Impl; }

 private:
  explicit Physics3D(Scene& scene);
  Impl* m_Impl;
};

class Collider3D : public Component {
 public:
  bool isTrigger = false;
  Vec3 center;  // local offset of the shape

  Bounds bounds() const;
  Vec3 ClosestPoint(Vec3 p) const;
  Rigidbody3D* attachedRigidbody() const;

  ~Collider3D() override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  // Re-reads the shape's size fields after code changed them.
  void RefreshShape();

  void* bulletObject() const { return m_Body; }  // btCollisionObject*, platform use only
  void* bulletShape() const { return m_Shape; }   // btCollisionShape*, platform use only
  bool inWorld() const { return m_Mode != 0; }

 protected:
  friend class Physics3D;
  friend struct Physics3D::Impl;
  // Returns a new btCollisionShape* with the object's world scale baked in, or null (and
  // logs why) when the shape's data is unusable. `dynamic` asks for a shape a moving body
  // can use (a mesh becomes its convex hull).
  virtual void* CreateShape(Vec3 scale, bool dynamic) const = 0;
  void* m_Body = nullptr;   // own object, or the shared body of a dynamic Rigidbody3D
  void* m_Shape = nullptr;  // owned
  int m_Mode = 0;           // 0 not in the world, 1 static, 2 kinematic, 3 part of a dynamic body
  int m_ChildIndex = -1;    // index in the dynamic body's compound
  Rigidbody3D* m_Attached = nullptr;
  Vec3 m_BakedScale{1, 1, 1};
  int m_SyncedLayer = -1;  // layer when last synced, so a layer change counts for both
};

class BoxCollider : public Collider3D {
 public:
  Vec3 size{1, 1, 1};

 protected:
  void* CreateShape(Vec3 scale, bool dynamic) const override;
};

class SphereCollider : public Collider3D {
 public:
  float radius = 0.5f;

 protected:
  void* CreateShape(Vec3 scale, bool dynamic) const override;
};

class CapsuleCollider : public Collider3D {
 public:
  float radius = 0.5f;
  float height = 2;  // total, caps included
  int direction = 1;  // 0 X, 1 Y, 2 Z

 protected:
  void* CreateShape(Vec3 scale, bool dynamic) const override;
};

// Static triangle mesh, or a 2D polygon extruded along Z by `depth`.
class MeshCollider : public Collider3D {
 public:
  std::vector<Vec3> vertices;
  std::vector<int> triangles;  // 3 indices per triangle
  std::vector<Vec2> polygon;   // alternative: outline in local X/Y, extruded
  float depth = 1;

 protected:
  void* CreateShape(Vec3 scale, bool dynamic) const override;
};

enum RigidbodyConstraints : int {
  FreezeNone = 0,
  FreezePositionX = 2,
  FreezePositionY = 4,
  FreezePositionZ = 8,
  FreezeRotationX = 16,
  FreezeRotationY = 32,
  FreezeRotationZ = 64,
  FreezePosition = 14,
  FreezeRotation = 112,
  FreezeAll = 126
};

// A body for the colliders on its object (and children without a body of their own).
// Kinematic bodies follow their transform; dynamic bodies drive it.
class Rigidbody3D : public Component {
 public:
  float mass = 1;
  float drag = 0;
  float angularDrag = 0.05f;
  bool isKinematic = false;
  bool useGravity = true;
  int constraints = FreezeNone;  // RigidbodyConstraints bits

  Vec3 velocity() const;
  void SetVelocity(Vec3 v);
  Vec3 angularVelocity() const;
  void SetAngularVelocity(Vec3 v);
  Vec3 position() const;
  void MovePosition(Vec3 p);  // kinematic: moves at the next step, with contacts
  void MoveRotation(Quat q);
  void AddForce(Vec3 f);
  void AddImpulse(Vec3 j);
  void AddForceAtPosition(Vec3 f, Vec3 worldPoint);
  void WakeUp();
  Vec3 GetPointVelocity(Vec3 worldPoint) const;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  struct State;
  State* state() const { return m_State; }
  ~Rigidbody3D() override;

 private:
  friend struct Physics3D::Impl;
  State* m_State = nullptr;
};

// Pulls its body's anchor toward the connected body's anchor (or a world point).
class SpringJoint3D : public Component {
 public:
  Ref<Rigidbody3D> connectedBody;
  Vec3 anchor;            // local to this body
  Vec3 connectedAnchor;   // local to the connected body, or world when none
  float spring = 10;
  float damper = 0.2f;
  float minDistance = 0;
  float maxDistance = 0;

  void FixedUpdate() override;
};

}  // namespace bw
