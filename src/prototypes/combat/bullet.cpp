/*
 * Moves shots, resolves what they hit, and fires new ones at a target. AutoShooter spawns a copy
 * of its bullet, turned towards the target, and sets the owner that the hit code later uses to
 * spare and credit the shooter. A bullet ends by age or by a hit, and m_Spent makes sure only the
 * first of these counts.
 */
#include "prototypes/combat/bullet.h"

#include <cmath>

#include "platform/physics/physics2d.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "prototypes/combat/unit.h"

namespace bw {

void Bullet::FixedUpdate() {
  if (m_Spent) return;
  const float dt = time().fixedDeltaTime;
  transform().Translate(transform().right() * (speed * dt));
  m_Age += dt;
  if (m_Age >= lifeTime) {
    m_Spent = true;
    scene().Destroy(&gameObject());
  }
}

void Bullet::OnTriggerEnter2D(Collider2D* other) {
  if (m_Spent || !other) return;
  Unit* target = other->gameObject().GetComponentInParent<Unit>();
  // The shot flies on through its owner, dead units and colliders that belong to no unit.
  if (!target || target == owner.get() || target->Health <= 0) return;
  m_Spent = true;
  scene().Destroy(&gameObject());
  if (target->IsImmunity()) return;
  target->TakeDamage(damage);
  // Set after the damage, since protection given earlier could affect this very hit.
  if (immunityOnHit > 0 && target->Health > 0) target->ImmunityCounter = immunityOnHit;
  if (Unit* shooter = owner.get()) shooter->DealDamage(target, damage);
}

void AutoShooter::Update() {
  GameObject* bullet = bulletZendel.get();
  if (!bullet || !target) return;
  m_Clock += time().deltaTime;
  const float wait = m_First ? firstDelay : interval;
  if (m_Clock < wait) return;
  // The remainder is kept so the rate holds: with a wait of 1.5, a clock of 1.52 carries 0.02
  // over.
  m_Clock -= wait;
  m_First = false;
  const Vec3 from = transform().position();
  const Vec3 d = target->position() - from;
  // Radians to degrees; a target straight above gives 90, which points the bullet's X axis up.
  const float angle = std::atan2(d.y, d.x) * 57.2957795f;
  GameObject* b = SpawnAt(scene(), *bullet, from, Quat::Euler({0, 0, angle}));
  if (Bullet* shot = b ? b->GetComponent<Bullet>() : nullptr) shot->owner.Reset(gameObject().GetComponent<Unit>());
}

BW_COMPONENT(Bullet, order::Movers) {
  BW_FIELDS(t, speed, damage, lifeTime, immunityOnHit, owner);
}

BW_COMPONENT(AutoShooter, order::Default) {
  BW_FIELDS(t, bulletZendel, target, interval, firstDelay);
}

}  // namespace bw
