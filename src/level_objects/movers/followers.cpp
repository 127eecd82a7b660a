/*
 * Adjusts transforms, a body's centre of mass and a polygon outline, some once or on demand and
 * the rest per frame. The follower looks for its target by tag in Awake and goes on looking in
 * LateUpdate until it has one. The wobbler fetches its collider in Start and then takes its own
 * last result as the next frame's outline.
 */
#include "level_objects/movers/followers.h"

#include <cmath>

#include "platform/base/random.h"
#include "platform/physics/physics2d.h"
#include "platform/render/render_components.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

BW_COMPONENT(SimpleFollower, order::Visuals) {
  BW_FIELDS(t, targetTag, InitOffsetOnAwake, offset, maxSpeed, m_target);
}
BW_COMPONENT(SimpleTransformKeeper, order::Visuals) {
  BW_FIELDS(t, initRotationAtAwake, targetRotation);
}
BW_COMPONENT(Speen, order::Visuals) { t.Field("speed", &Speen::speed); }
BW_COMPONENT(MassCenterChanger, order::Default) { t.Field("massCenterPoint", &MassCenterChanger::massCenterPoint); }
BW_COMPONENT(PolyWobbler, order::Visuals) { t.Field("Wobbles", &PolyWobbler::Wobbles); }
BW_COMPONENT(SnapToScale, order::Default) { t.Operation("Snap", &SnapToScale::Snap); }

bool SimpleFollower::TryGetTarget() {
  if (targetTag.empty()) return false;
  GameObject* o = scene().FindWithTag(targetTag);
  if (!o) return false;
  m_target.Reset(&o->transform());
  return true;
}

void SimpleFollower::Awake() {
  if (!m_target) TryGetTarget();
  // Keeps the distance the scene was built with. A target that turns up later uses the offset
  // field as it stands.
  if (m_target && InitOffsetOnAwake) offset = transform().position() - m_target->position();
  m_sqrMaxSpeed = maxSpeed * maxSpeed;
}

void SimpleFollower::LateUpdate() {
  if (!m_target) {
    TryGetTarget();
    return;
  }
  Vec3 step = m_target->position() + offset - transform().position();
  // With maxSpeed 10 and 25 units to go, three frames move 10, 10 and 5: the last step is taken
  // whole, so it does not overshoot.
  if (step.SqrMagnitude() > m_sqrMaxSpeed) step = step.Normalized() * maxSpeed;
  transform().SetPosition(transform().position() + step);
}

void SimpleTransformKeeper::Start() {
  if (initRotationAtAwake) targetRotation = transform().rotation();
}
void SimpleTransformKeeper::LateUpdate() { transform().SetRotation(targetRotation); }

void Speen::Update() {
  // Multiplying on the right turns about the object's own Z axis; speed 1 over 0.02 s gives 2
  // degrees.
  transform().SetRotation(transform().rotation() * Quat::AngleAxis(speed * time().deltaTime * 100, Vec3::Forward()));
}

void MassCenterChanger::Start() {
  if (!massCenterPoint) return;
  Rigidbody2D* body = gameObject().GetComponentInParent<Rigidbody2D>();
  if (!body) return;
  // The position is relative to the point's own parent and is passed on unconverted, without Z.
  const Vec3 local = massCenterPoint->localPosition();
  body->SetCenterOfMass({local.x, local.y});
}

void PolyWobbler::Start() {
  Poly = gameObject().GetComponent<PolygonCollider2D>();
  LineRend = gameObject().GetComponent<LineRenderer>();
}

void PolyWobbler::Update() {
  if (!Poly || !Poly->IsAlive()) return;
  points = Poly->GetPath(0);
  if (LineRend) LineRend->positions.resize(points.size());
  Random& rng = Random::Global();
  for (size_t i = 0; i < points.size(); ++i) {
    // A point inside the unit circle: the square's samples that fall in it.
    Vec2 r;
    do {
      r = {rng.Range(-1.0f, 1.0f), rng.Range(-1.0f, 1.0f)};
    } while (r.SqrMagnitude() > 1);
    points[i] = points[i] + r * (time().deltaTime * Wobbles);
    if (LineRend) LineRend->positions[i] = {points[i].x, points[i].y, 0};
  }
  Poly->SetPath(0, points);
  Poly->RefreshShape();  // the lights re-read the outline with the shape
}

void SnapToScale::Snap() {
  Vec3 s = transform().localScale();
  // 3 / 2.5 = 1.2 rounds to 1 and gives 2.5; 6.25 / 2.5 = 2.5 rounds to 2 and gives 5.
  s.x = std::nearbyint(s.x / 2.5f) * 2.5f;
  s.y = std::nearbyint(s.y / 2.5f) * 2.5f;
  transform().SetLocalScale(s);
}

}  // namespace bw
