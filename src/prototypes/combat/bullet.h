// A shot of the combat scene: flies straight along its own X axis, and on entering a 2D
// trigger or collider of another unit it damages that unit, credits the hit to the unit
// that fired it (which counts the combo) and is gone. Hits on an immune unit are spent
// without damage; `immunityOnHit` gives the unit hit a short protection.
#pragma once

#include "platform/scene/core.h"

namespace bw {

class Unit;

class Bullet : public Component {
 public:
  float speed = 12;
  int damage = 10;
  float lifeTime = 3;
  float immunityOnHit = 0;
  Ref<Unit> owner;

  void FixedUpdate() override;
  void OnTriggerEnter2D(Collider2D* other) override;

 private:
  float m_Age = 0;
  bool m_Spent = false;
};

// Fires `bulletZendel` from its object towards `target` every `interval` seconds.
class AutoShooter : public Component {
 public:
  Ref<GameObject> bulletZendel;
  Ref<Transform> target;
  float interval = 1.5f;
  float firstDelay = 1;

  void Update() override;

 private:
  float m_Clock = 0;
  bool m_First = true;
};

}  // namespace bw
