/*
 * Holds the small controllers around the fight: steering the ship, bringing the boss back, feeding
 * a health bar and handling the charge key. They do not call each other; what links them to the
 * rest is unit health, health messages and the shared DataCenter. Two static objects at the end
 * hook in a trace writer and a generated crosshair sprite.
 */
#include "prototypes/combat/combat_stage.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/diag/trace.h"
#include "platform/io/input.h"
#include "platform/physics/physics2d.h"
#include "platform/render/render_sprite.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/ui/ui.h"
#include "prototypes/combat/combo_hud.h"
#include "prototypes/combat/unit.h"

namespace bw {

void ShipControl::FixedUpdate() {
  auto* rb = gameObject().GetComponent<Rigidbody2D>();
  if (!rb) return;
  Input& in = Input::Of(scene());
  Vec2 v{in.GetAxisRaw("Horizontal"), in.GetAxisRaw("Vertical")};
  v = v * speed;
  // Stop at the edges of the arena instead of leaving it.
  const Vec2 p = rb->position();
  // Only the outward part of the velocity is dropped, so at the right edge a velocity of (5, 5)
  // becomes (0, 5): the ship slides along the edge and can still turn back. The test sees the
  // position before the move, so the ship may pass the edge by up to one step.
  if ((p.x <= boundsMin.x && v.x < 0) || (p.x >= boundsMax.x && v.x > 0)) v.x = 0;
  if ((p.y <= boundsMin.y && v.y < 0) || (p.y >= boundsMax.y && v.y > 0)) v.y = 0;
  rb->SetVelocity(v);
}

void BossSpawner::Start() { Spawn(); }

void BossSpawner::Spawn() {
  GameObject* boss = bossZendel.get();
  if (!boss) return;
  GameObject* copy = SpawnAt(scene(), *boss, boss->transform().position(), boss->transform().rotation());
  m_Boss.Reset(copy ? copy->GetComponent<Unit>() : nullptr);
  // Rearmed at each spawn; Update leaves it untouched while the boss lives, so the full delay runs
  // from its death.
  m_Wait = respawnDelay;
  ++m_Spawned;
}

void BossSpawner::Update() {
  // A boss that is gone counts as dead, just like one whose health has reached 0.
  if (m_Boss && m_Boss->Health > 0) return;
  m_Wait -= time().deltaTime;
  if (m_Wait <= 0) Spawn();
}

// Health messages report changes, so the bar needs its first value from here.
void HealthLink::Start() {
  if (UIItemBar* b = bar.get())
    if (Unit* u = gameObject().GetComponent<Unit>()) b->SetCurValue(static_cast<float>(u->Health));
}

// The argument is the new health. A blow that leaves -5 shows as 0.
void HealthLink::OnMessage(std::string_view message, int arg) {
  if (message == "OnHealthChanged")
    if (UIItemBar* b = bar.get()) b->SetCurValue(static_cast<float>(std::max(arg, 0)));
}

void CombatControls::Update() {
  DataCenter* data = DataCenter::instance;
  if (!data) return;
  if (Input::Of(scene()).GetKeyDown("C")) data->Charge();
  if (Text* t = bestText.get())
    t->text = "Best combo " + std::to_string(data->maxCombo) + "    difficulty " + std::to_string(data->difficultyLevel);
}

namespace {

// The trace's "combat" field: every unit's health, the data centre's counts and the
// notifications since the previous line.
void FillCombat(Scene& scene, trace::Line& line) {
  DataCenter* data = DataCenter::instance;
  // The data centre is a single global instance; one that belongs to another scene must not show
  // up in this scene's trace.
  if (data && &data->scene() != &scene) data = nullptr;
  // Fetched ahead of the early return because waiting events are reason enough to write the field,
  // even without a data centre.
  std::vector<std::string> events = combat_journal::Take(scene);
  // Scenes without the fight (the platformer) are not walked for units every step.
  if (!data && events.empty()) return;
  std::vector<Unit*> units = scene.FindObjectsOfType<Unit>();
  std::string json = "{\"units\":{";
  for (size_t i = 0; i < units.size(); ++i)
    json += (i ? "," : "") + trace::QuoteString(units[i]->name()) + ":" + std::to_string(units[i]->Health);
  json += "}";
  // Without a data centre these counts are left out, and the field holds just units and events.
  if (data)
    json += ",\"combo\":" + std::to_string(data->comboCount) + ",\"maxCombo\":" + std::to_string(data->maxCombo) +
            ",\"energy\":" + std::to_string(data->energy) + ",\"difficulty\":" + std::to_string(data->difficultyLevel) +
            ",\"comboEnergy\":" + trace::FormatNumber(data->comboEnergy);
  json += ",\"events\":[";
  for (size_t i = 0; i < events.size(); ++i) json += (i ? "," : "") + trace::QuoteString(events[i]);
  json += "]}";
  line.Raw("combat", std::move(json));
}
// Constructing this object at program start is what registers FillCombat; nothing here calls it
// directly.
const trace::Registration g_CombatTrace(61, &FillCombat);

// A crosshair ring with a notch on its up side, so that its turn shows.
const bool g_CrosshairArt = [] {
  // The generator is only registered during static initialization; the pixels are drawn when the
  // inner function runs. The bool exists to give this code an initializer to run in.
  SpriteLibrary::Get().RegisterGenerator("Crosshair", [] {
    const int n = 96;
    std::vector<uint32_t> px(static_cast<size_t>(n * n), 0);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        // Half a pixel is added to measure from pixel centres, relative to the image centre at 48.
        const float dx = x + 0.5f - n / 2.0f, dy = y + 0.5f - n / 2.0f;
        const float r = std::sqrt(dx * dx + dy * dy);
        // The ring is opaque at radius 34 and fades to nothing 3 pixels to either side, which
        // smooths its edges: radius 35.5 gives 0.5.
        float a = std::clamp(1.0f - std::fabs(r - 34) / 3.0f, 0.0f, 1.0f);
        // A notch above (image rows grow downwards) and a dot in the middle.
        if (std::fabs(dx) < 3 && dy < -26 && dy > -46) a = 1;
        if (r < 4) a = 1;
        const uint32_t alpha = static_cast<uint32_t>(a * 255);
        // The colour stays white throughout and only alpha varies; an alpha of 0.5 is stored as
        // 127.
        px[static_cast<size_t>(y * n + x)] = 0xFFFFFF00u | alpha;  // RGBA, alpha lowest
      }
    return Sprite::FromPixels(n, n, std::move(px), 96);
  });
  return true;
}();

}  // namespace

BW_COMPONENT(ShipControl, order::Character) {
  BW_FIELDS(t, speed, boundsMin, boundsMax);
}

BW_COMPONENT(BossSpawner, order::Default) {
  BW_FIELDS(t, bossZendel, respawnDelay);
}

BW_COMPONENT(HealthLink, order::Default) { t.Field("bar", &HealthLink::bar); }

BW_COMPONENT(CombatControls, order::Default) { t.Field("bestText", &CombatControls::bestText); }

}  // namespace bw
