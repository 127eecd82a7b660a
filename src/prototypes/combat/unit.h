// The shooting prototype's health model: a unit with hit points, a short protection
// against damage, a damage flash, death effects and named notifications to the other
// components of its object; the boss shooter firing from its points on the Z key; and a
// bare shooting unit that removes itself once its health runs out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/scene/core.h"

namespace bw {

class SpriteRenderer;

class Unit : public Component {
 public:
  int Health = 100;
  int MaxHealth = 100;
  float ImmunityCounter = 0;  // seconds; damage is refused while above 0
  bool DestroyWhenDead = true;
  Ref<GameObject> DeadEffect;  // template object, made at the unit's pose on death
  Color onDamagedColor{1, 0, 0, 1};
  std::vector<Ref<SpriteRenderer>> m_spriteRenderers;
  std::vector<Color> m_spriteColors;
  bool m_isChangingColor = false;
  float m_changeEndTime = 0;

  bool IsImmunity() const { return ImmunityCounter > 0; }
  bool IsAlive() const { return Health > 0; }
  void ModifyHp(int delta);
  void TakeDamage(int damage);
  void TakeHeal(int heal);
  void DealDamage(Unit* enemy, int damage);
  virtual void OnDamaged();
  virtual void OnDead();
  void ChangeRendererColor(Color targetColor, float changeLastTime);

  void Start() override;
  void Update() override;
  void OnDestroy() override;
};

class BossShooter : public Component {
 public:
  Ref<GameObject> bulletZendel;  // template object
  std::vector<Ref<Transform>> emitPoints;

  // One bullet at each emit point's pose, in order.
  void Shoot();
  void Update() override;
};

class ShootingUnit : public Component {
 public:
  float m_MaxHealth = 100;
  float m_Health = 0;

  void OnUnitDestroy();
  void Start() override { m_Health = m_MaxHealth; }
  void Update() override {
    if (m_Health < 0) OnUnitDestroy();
  }
};

// The prototype's journal of unit notifications, read by the trace: "Boss OnDamaged 10".
// It keeps the latest 256 lines of a scene until they are taken.
namespace combat_journal {
void Note(Scene& scene, std::string line);
std::vector<std::string> Take(Scene& scene);
void Forget(const Scene& scene);
// Lines waiting for the scene at `sceneAddress` (it may be gone).
size_t Pending(std::uintptr_t sceneAddress);
}  // namespace combat_journal

// Instantiates `original` (a template object kept in the scene, usually inactive) as an
// active root object at a pose.
GameObject* SpawnAt(Scene& scene, const GameObject& original, Vec3 position, Quat rotation);

}  // namespace bw
