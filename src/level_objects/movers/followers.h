// Per-frame helpers for level objects: following a tagged object, holding a rotation,
// spinning, jittering a 2D outline, placing a 2D body's centre of mass, rounding a scale.
#pragma once

#include <string>
#include <vector>

#include "platform/base/ref.h"
#include "platform/scene/core.h"

namespace bw {

class PolygonCollider2D;
class LineRenderer;

// Closes in on its target by at most maxSpeed per rendered frame (a distance, not a rate).
class SimpleFollower : public Component {
 public:
  std::string targetTag;
  bool InitOffsetOnAwake = true;
  Vec3 offset{0, 0, -1};
  float maxSpeed = 10;
  Ref<Transform> m_target;
  float m_sqrMaxSpeed = 100;

  void Awake() override;
  void LateUpdate() override;
  bool TryGetTarget();
  void SetTarget(Transform* a_Target) { m_target.Reset(a_Target); }
  void SetOffset(Vec3 a_Offset) { offset = a_Offset; }
};

class SimpleTransformKeeper : public Component {
 public:
  bool initRotationAtAwake = true;
  Quat targetRotation;

  void Start() override;
  void LateUpdate() override;
};

class Speen : public Component {
 public:
  float speed = 1;  // hundreds of degrees per second
  void Update() override;
};

class MassCenterChanger : public Component {
 public:
  Ref<Transform> massCenterPoint;
  void Start() override;
};

// Every frame adds a small random displacement to each point of the outline, so the
// shape (and the shadow it casts) drifts further the longer it runs.
class PolyWobbler : public Component {
 public:
  PolygonCollider2D* Poly = nullptr;
  LineRenderer* LineRend = nullptr;
  float Wobbles = 1;
  std::vector<Vec2> points;

  void Start() override;
  void Update() override;
};

class SnapToScale : public Component {
 public:
  // X and Y local scales to the nearest multiple of 2.5 (halves to even); Z stays.
  void Snap();
};

}  // namespace bw
