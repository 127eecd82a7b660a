// 2D physics over Box2D: colliders as components, triggers, ray casts on a layer mask and
// the outlines that 2D lights use for shadows. The world is the X/Y plane: a collider
// takes its object's world X/Y, its rotation about Z and its scale.
// The game never includes Box2D headers; everything goes through this file.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/scene/core.h"
#include "platform/base/layer_mask.h"

namespace bw {

class Collider2D;
class Rigidbody2D;

// What a 2D ray cast reports, kept by value. Tests false when nothing was hit.
struct RaycastHit2D {
  Vec2 point;
  Vec2 normal;
  float distance = 0;
  float fraction = 0;  // of the cast distance
  Ref<Collider2D> collider;
  explicit operator bool() const { return collider.get() != nullptr; }
  Transform* transform() const;
  GameObject* gameObject() const;
};

// A closed outline in world space, for shadow casting.
using Outline2D = std::vector<Vec2>;

class Physics2D : public SceneService {
 public:
  // The scene's world, created on first use.
  static Physics2D& Of(Scene& scene);
  static Physics2D* Find(Scene& scene);  // null when no 2D collider was ever made
  ~Physics2D() override;

  // First hit along the ray (see queriesStartInColliders). `distance` < 0 means unlimited. Triggers are seen when the
  // scene's queriesHitTriggers setting says so; the second form decides explicitly.
  RaycastHit2D Raycast(Vec2 origin, Vec2 direction, float distance, LayerMask mask);
  RaycastHit2D Raycast(Vec2 origin, Vec2 direction, float distance, LayerMask mask, bool hitTriggers);
  // Every collider whose shape contains the point.
  std::vector<Collider2D*> OverlapPoint(Vec2 point, LayerMask mask, bool hitTriggers = true);
  std::vector<Collider2D*> OverlapCircle(Vec2 center, float radius, LayerMask mask, bool hitTriggers = true);

  // World outlines of the enabled, non-trigger colliders on `mask` that touch `area`.
  void CollectOutlines(LayerMask mask, Vec2 areaMin, Vec2 areaMax, std::vector<Outline2D>& out);

  // Pushes transforms changed by code into the world (queries do this themselves).
  void SyncTransforms();
  // Grows whenever what a query that ignores triggers can see may have changed (a solid
  // collider added, removed, rebuilt or moved, a body with one moving); triggers moving,
  // like a reach that follows the player, leave it. Synced first, like a query.
  uint64_t SolidVersion();

  Vec2 gravity{0, -9.81f};
  // A ray starting inside a collider reports it with distance 0.
  bool queriesStartInColliders = true;
  int velocityIterations = 8;
  int positionIterations = 3;

  void AfterFixedStep(Scene& scene) override;

  struct Impl;
  Impl* impl() const { return m_Impl; }

 private:
  explicit Physics2D(Scene& scene);
  Impl* m_Impl;
};

class Collider2D : public Component {
 public:
  Vec2 offset;  // local offset of the shape
  bool isTrigger = false;
  float density = 1;
  float friction = 0.4f;
  float bounciness = 0;

  Rigidbody2D* attachedRigidbody() const;
  bool OverlapPoint(Vec2 worldPoint) const;
  // World-space bounding box of the shape (min, max); zero when the shape has no fixtures.
  void GetBounds(Vec2& min, Vec2& max) const;
  // The shape's closed outlines in world space (circles as polygons).
  virtual void GetWorldOutlines(std::vector<Outline2D>& out) const = 0;
  // Rebuilds the shape after code changed its fields (size, radius, points, offset),
  // so queries and the shadows of 2D lights see the new shape.
  void RefreshShape();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  void* box2dBody() const;  // b2Body*, platform use only

 protected:
  friend struct Physics2D::Impl;
  friend class Rigidbody2D;
  // Local polygons (convex, <= 8 vertices) or a circle, in the object's unscaled frame.
  struct ShapePiece {
    bool circle = false;
    Vec2 center;
    float radius = 0;
    std::vector<Vec2> vertices;
  };
  virtual void BuildPieces(std::vector<ShapePiece>& out) const = 0;
  void* m_Handle = nullptr;  // Physics2D::Impl's record
};

class BoxCollider2D : public Collider2D {
 public:
  Vec2 size{1, 1};
  void GetWorldOutlines(std::vector<Outline2D>& out) const override;

 protected:
  void BuildPieces(std::vector<ShapePiece>& out) const override;
};

class CircleCollider2D : public Collider2D {
 public:
  float radius = 0.5f;
  void GetWorldOutlines(std::vector<Outline2D>& out) const override;

 protected:
  void BuildPieces(std::vector<ShapePiece>& out) const override;
};

// One or more closed paths (any simple polygon, convex or not) in local X/Y.
// `points` is path 0; `paths` holds further paths.
class PolygonCollider2D : public Collider2D {
 public:
  std::vector<Vec2> points;
  std::vector<std::vector<Vec2>> paths;

  int pathCount() const;
  std::vector<Vec2> GetPath(int index) const;
  void SetPath(int index, const std::vector<Vec2>& path);  // then RefreshShape()
  void GetWorldOutlines(std::vector<Outline2D>& out) const override;

 protected:
  void BuildPieces(std::vector<ShapePiece>& out) const override;
};

enum class RigidbodyType2D : int { Dynamic = 0, Kinematic = 1, Static = 2 };

// A body for the 2D colliders on its object and on children without a body of their own.
// Dynamic bodies drive their transform; kinematic and static ones follow it.
class Rigidbody2D : public Component {
 public:
  RigidbodyType2D bodyType = RigidbodyType2D::Dynamic;
  float mass = 1;  // 0 or less: from the colliders' density
  float gravityScale = 1;
  float linearDrag = 0;
  float angularDrag = 0.05f;
  bool freezeRotation = false;

  Vec2 velocity() const;
  void SetVelocity(Vec2 v);
  float angularVelocity() const;  // degrees per second
  void SetAngularVelocity(float degPerSec);
  Vec2 centerOfMass() const;       // local
  void SetCenterOfMass(Vec2 local);  // keeps the mass and rotational inertia about it
  Vec2 worldCenterOfMass() const;  // world
  Vec2 position() const;
  void MovePosition(Vec2 p);
  void AddForce(Vec2 f);
  void AddImpulse(Vec2 j);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  void* m_Handle = nullptr;  // platform use only
};

}  // namespace bw
