/*
 * Applies damage and healing to units and carries out what follows. TakeDamage and TakeHeal refuse
 * dead units, then pass through ModifyHp, which caps the health, announces it and handles death.
 * Along the way, messages go to the unit's own object and lines to a journal that all units of a
 * scene share, until Take or Forget empties it. SpawnAt makes both the death effects and the
 * boss's bullets. Start has to run before a damage flash can show, as it collects the renderers
 * and their colours.
 */
#include "prototypes/combat/unit.h"

#include <algorithm>
#include <climits>
#include <map>

#include "platform/base/log.h"
#include "platform/io/input.h"
#include "platform/render/render_components.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "prototypes/combat/bullet.h"

namespace bw {

namespace combat_journal {
namespace {
// Built on first use. The scene pointers serve only as keys and are never followed, so an entry
// can outlast its scene until it is erased.
std::map<const Scene*, std::vector<std::string>>& Lines() {
  static std::map<const Scene*, std::vector<std::string>> lines;
  return lines;
}
}  // namespace
void Note(Scene& scene, std::string line) {
  auto& lines = Lines()[&scene];
  // Without a trace nobody takes them; the oldest go.
  if (lines.size() >= 256) lines.erase(lines.begin());
  lines.push_back(std::move(line));
}
void Forget(const Scene& scene) { Lines().erase(&scene); }
size_t Pending(std::uintptr_t sceneAddress) {
  // Compares addresses as numbers, so the caller needs no live Scene and asking adds no entry.
  for (auto& [scene, lines] : Lines())
    if (reinterpret_cast<std::uintptr_t>(scene) == sceneAddress) return lines.size();
  return 0;
}
std::vector<std::string> Take(Scene& scene) {
  // find instead of [] keeps a poll with nothing to take from creating an entry. The lines are
  // moved out and the entry erased, so each line is handed over once.
  auto it = Lines().find(&scene);
  if (it == Lines().end()) return {};
  std::vector<std::string> out = std::move(it->second);
  Lines().erase(it);
  return out;
}
}  // namespace combat_journal

GameObject* SpawnAt(Scene& scene, const GameObject& original, Vec3 position, Quat rotation) {
  GameObject* copy = scene.Instantiate(original, nullptr);
  if (!copy) return nullptr;
  // The pose comes before activation, so a copy of an inactive template is already in place when
  // it becomes active.
  copy->transform().SetPositionAndRotation(position, rotation);
  copy->SetActive(true);
  return copy;
}

// ------------------------------------------------------------------ Unit

void Unit::Start() {
  // The two lists run in parallel: m_spriteColors[i] is what renderer i returns to after a flash.
  m_spriteRenderers.clear();
  m_spriteColors.clear();
  for (SpriteRenderer* r : gameObject().GetComponentsInChildren<SpriteRenderer>()) {
    m_spriteRenderers.emplace_back(r);
    m_spriteColors.push_back(r->color);
  }
}

// A unit removed during play leaves the journal alone, so the lines about its death can still be
// taken.
void Unit::OnDestroy() {
  // The scene is going away: a later scene at the same address must not inherit its lines.
  if (!scene().isPlaying()) combat_journal::Forget(scene());
}

void Unit::ModifyHp(int delta) {
  // Scene data and callers may pass anything; the sum must not overflow.
  const long long sum = static_cast<long long>(Health) + delta;
  // Capped at MaxHealth but not at 0: 95 plus 10 gives 100 of 100, while 10 minus 25 stays at -15,
  // and "OnHealthChanged" carries that value. There is no check for an already dead unit here;
  // callers must make it, or death runs again.
  Health = static_cast<int>(std::clamp<long long>(std::min<long long>(sum, MaxHealth), INT_MIN, INT_MAX));
  gameObject().SendMessage("OnHealthChanged", Health);
  if (Health <= 0) {
    combat_journal::Note(scene(), name() + " OnDead");
    OnDead();
    gameObject().SendMessage("OnDead");
  }
}

void Unit::TakeDamage(int damage) {
  if (Health <= 0) return;
  if (IsImmunity()) {
    log::Error("immunity unit on " + name() + " shouldn't take damage!");
    return;
  }
  // Noted before the health changes, so the journal shows the damage ahead of the "OnDead" it may
  // cause.
  combat_journal::Note(scene(), name() + " OnDamaged " + std::to_string(damage));
  ModifyHp(-damage);
  // After a killing hit "OnDead" has already gone out, so receivers of "OnDamaged" can find the
  // health at or below 0.
  gameObject().SendMessage("OnDamaged", damage);
  OnDamaged();
}

void Unit::TakeHeal(int heal) {
  // Healing the dead would run its death a second time (another effect, another removal).
  if (Health <= 0) return;
  combat_journal::Note(scene(), name() + " OnHealed " + std::to_string(heal));
  ModifyHp(heal);
  gameObject().SendMessage("OnHealed", heal);
}

// Only announces the hit on the dealer's side; the target is ignored and no health changes here.
void Unit::DealDamage(Unit*, int damage) {
  combat_journal::Note(scene(), name() + " OnDealDamage " + std::to_string(damage));
  gameObject().SendMessage("OnDealDamage", damage);
}

void Unit::OnDamaged() { ChangeRendererColor(onDamagedColor, 0.5f); }

void Unit::ChangeRendererColor(Color targetColor, float changeLastTime) {
  // A hit during a flash just moves its end. The colours to restore were saved in Start, so
  // overlapping flashes can't make the damage colour permanent.
  m_changeEndTime = time().time + changeLastTime;
  for (auto& r : m_spriteRenderers) {
    if (r)
      r->color = targetColor;
    else
      log::Error("a sprite renderer of " + name() + " is gone");
  }
  m_isChangingColor = true;
}

void Unit::Update() {
  if (m_isChangingColor && time().time > m_changeEndTime) {
    for (size_t i = 0; i < m_spriteRenderers.size() && i < m_spriteColors.size(); ++i)
      if (SpriteRenderer* r = m_spriteRenderers[i].get()) r->color = m_spriteColors[i];
    m_isChangingColor = false;
  }
  if (ImmunityCounter > 0) ImmunityCounter -= time().deltaTime;
}

void Unit::OnDead() {
  // The effect is a root object of its own, so it remains when the unit is destroyed on the next
  // line.
  if (GameObject* effect = DeadEffect.get()) SpawnAt(scene(), *effect, transform().position(), transform().rotation());
  if (DestroyWhenDead) scene().Destroy(&gameObject());
}

// ------------------------------------------------------------------ shooters

void BossShooter::Shoot() {
  GameObject* bullet = bulletZendel.get();
  if (!bullet) return;
  // Null when the boss's object has no Unit; the bullets are still fired, without an owner.
  Unit* owner = gameObject().GetComponent<Unit>();
  for (auto& p : emitPoints) {
    if (!p) continue;
    GameObject* b = SpawnAt(scene(), *bullet, p->position(), p->rotation());
    // The bullet credits its hits to the unit that fired it.
    if (Bullet* shot = b ? b->GetComponent<Bullet>() : nullptr) shot->owner.Reset(owner);
  }
}

void BossShooter::Update() {
  if (Input::Of(scene()).GetKeyDown("Z")) Shoot();
}

void ShootingUnit::OnUnitDestroy() { scene().Destroy(&gameObject()); }

BW_COMPONENT(Unit, order::Default) {
  BW_FIELDS(t, Health, MaxHealth, ImmunityCounter, DestroyWhenDead, DeadEffect, onDamagedColor);
}

BW_COMPONENT(BossShooter, order::Default) {
  BW_FIELDS(t, bulletZendel, emitPoints);
  t.Operation("Shoot", &BossShooter::Shoot);
}

BW_COMPONENT(ShootingUnit, order::Default) {
  // Start overwrites m_Health with m_MaxHealth, so a starting value has to be set through the
  // maximum.
  BW_FIELDS(t, m_MaxHealth, m_Health);
}

}  // namespace bw
