// What the combat scene adds around the prototype: the player's ship steered with the
// move axes, bars that follow a unit's health, the charge key, and the trace's view of
// the fight.
#pragma once

#include "platform/scene/core.h"

namespace bw {

class Rigidbody2D;
class UIItemBar;

// Steers the ship's 2D body with "Horizontal" / "Vertical" inside a box of the world.
class ShipControl : public Component {
 public:
  float speed = 6;
  Vec2 boundsMin{-8, -4.2f};
  Vec2 boundsMax{1, 4.2f};
  void FixedUpdate() override;
};

// Shows its unit's health on a bar ("OnHealthChanged").
class HealthLink : public Component {
 public:
  Ref<UIItemBar> bar;
  void Start() override;
  void OnMessage(std::string_view message, int arg) override;
};

class Text;
class Unit;

// Brings the boss in: a copy of `bossZendel` (kept inactive in the scene) at its own pose
// at the start, and a new one `respawnDelay` seconds after the last one fell.
class BossSpawner : public Component {
 public:
  Ref<GameObject> bossZendel;
  float respawnDelay = 4;
  int spawned() const { return m_Spawned; }

  void Start() override;
  void Update() override;

 private:
  void Spawn();
  Ref<Unit> m_Boss;
  float m_Wait = 0;
  int m_Spawned = 0;
};

// The keys of the combat scene besides Z (the shooter's own): C charges the energy. Shows
// the best combo and the difficulty level.
class CombatControls : public Component {
 public:
  Ref<Text> bestText;
  void Update() override;
};

}  // namespace bw
