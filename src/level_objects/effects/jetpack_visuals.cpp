#include "level_objects/effects/jetpack_visuals.h"

#include "abilities/ability_module_manager.h"
#include "abilities/zipline/jetpack_module.h"
#include "character/character_controller_base.h"
#include <algorithm>
#include <cmath>

#include "platform/render/particles.h"
#include "platform/render/pixel_canvas.h"
#include "platform/render/render_components.h"
#include "platform/render/render_sprite.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

// With the visuals, after the step that burnt or refilled fuel.
BW_COMPONENT(JetpackVisuals, order::Visuals) {
  BW_FIELDS(t, m_Character, m_JetpackModel, m_JetpackParticles, m_UIBarFill, m_UIBarOutline, m_UIGradient,
            m_UIBarScaler, m_UITransform, m_UIAnchor);
  t.Operation("UpdateVisualsEnabled", &JetpackVisuals::UpdateVisualsEnabled);
  t.Operation("UpdateVisuals", &JetpackVisuals::UpdateVisuals);
}

namespace {

// The pack on the character's back: two brass tanks with a strap and dark nozzles,
// lit from the upper left like the rest of the character.
std::shared_ptr<Sprite> DrawJetpack() {
  constexpr int W = 24, H = 34;
  PixelCanvas c(W, H);
  const Color brass{0.72f, 0.50f, 0.26f, 1}, dark{0.30f, 0.20f, 0.13f, 1}, shine{1.0f, 0.86f, 0.58f, 1};
  for (int tank = 0; tank < 2; ++tank) {
    const float cx = 7.5f + tank * 9.0f, top = 5, bottom = 26, r = 4.2f;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const float px = x + 0.5f, py = y + 0.5f;
        const float cy = std::clamp(py, top + r, bottom - r);
        const float d = std::hypot(px - cx, py - cy);
        const float cover = std::clamp(r + 0.5f - d, 0.0f, 1.0f);
        if (cover <= 0) continue;
        const float side = (px - cx) / r;  // -1 left .. 1 right
        Color col = Color::Lerp(brass, dark, std::clamp(side * 0.6f + 0.25f, 0.0f, 1.0f));
        if (side < -0.2f && side > -0.75f && py < bottom - r) col = Color::Lerp(col, shine, 0.45f);
        if (d > r - 1.0f) col = Color::Lerp(col, dark, 0.7f);
        c.Blend(x, y, col, cover);
      }
    for (int y = 26; y < 31; ++y)
      for (int x = static_cast<int>(cx) - 2; x <= static_cast<int>(cx) + 1; ++x)
        c.Blend(x, y, Color{0.18f, 0.17f, 0.19f, 1}, y == 30 ? 0.6f : 1.0f);
  }
  for (int y = 11; y < 14; ++y)
    for (int x = 3; x < 21; ++x) c.Blend(x, y, Color{0.22f, 0.16f, 0.14f, 1}, 1);
  c.FadeBorder(1);
  auto s = c.ToSprite(48, {0.5f, 0.5f});
  s->linearFilter = true;
  return s;
}

const bool kJetpackArt = [] {
  SpriteLibrary::Get().RegisterGenerator("Jetpack", DrawJetpack);
  // The fuel bar's frame, drawn at its size (0.86 x 0.16) so the rim stays even.
  SpriteLibrary::Get().RegisterGenerator("FuelBarOutline", [] {
    auto s = Sprite::RoundedBox(86, 16, 5, Color::Clear(), Color::White(), 2, 100);
    s->linearFilter = true;
    return s;
  });
  return true;
}();

Color WithAlpha(Color c, float a) {
  c.a = a;
  return c;
}
AbilityModuleManager* ManagerOf(const CharacterControllerBase* c) { return c ? c->GetAbilityModuleManager() : nullptr; }
}  // namespace

void JetpackVisuals::Start() {
  if (SpriteRenderer* f = m_UIBarFill.get()) f->color = WithAlpha(f->color, 0);
  if (SpriteRenderer* o = m_UIBarOutline.get()) o->color = WithAlpha(o->color, 0);
  m_LastFuelFullTime = time().time - 5;
  m_FuelWasFull = true;
  AbilityModuleManager* manager = ManagerOf(m_Character.get());
  m_JetpackModule.Reset(manager ? dynamic_cast<JetpackModule*>(manager->GetModuleWithName("Jetpack")) : nullptr);
  UpdateVisualsEnabled();
}

void JetpackVisuals::Update() {
  UpdateVisualsEnabled();
  UpdateVisuals();
}

void JetpackVisuals::UpdateVisualsEnabled() {
  const JetpackModule* jetpack = m_JetpackModule.get();
  EnableVisuals(jetpack && !jetpack->IsLocked());
}

void JetpackVisuals::EnableVisuals(bool a_Enable) {
  if (Transform* bar = m_UITransform.get(); bar && bar->gameObject().activeSelf() != a_Enable)
    bar->gameObject().SetActive(a_Enable);
  if (Transform* model = m_JetpackModel.get(); model && model->gameObject().activeSelf() != a_Enable)
    model->gameObject().SetActive(a_Enable);
}

void JetpackVisuals::UpdateVisuals() {
  const JetpackModule* jetpack = m_JetpackModule.get();
  if (!jetpack) return;
  const AbilityModuleManager* manager = ManagerOf(m_Character.get());
  const AbilityModule* running = manager ? manager->GetCurrentModule() : nullptr;
  if (ParticleEmitter* flame = m_JetpackParticles.get()) {
    const bool flying = running && running->GetName() == "Jetpack";
    if (flying && !flame->isPlaying()) flame->Play();
    if (!flying && flame->isPlaying()) flame->Stop(false);
  }
  const float f = jetpack->GetFuelAs01Factor();
  const float now = time().time;
  float alpha = 1;
  if (f != 1) {
    m_FuelWasFull = false;
  } else {
    if (!m_FuelWasFull) {
      m_LastFuelFullTime = now;
      m_FuelWasFull = true;
    }
    alpha = 1 - mathf::Clamp01((now - m_LastFuelFullTime) * 2);
  }
  m_Alpha = alpha;
  if (SpriteRenderer* fill = m_UIBarFill.get()) fill->color = WithAlpha(m_UIGradient.Evaluate(f), alpha);
  if (SpriteRenderer* outline = m_UIBarOutline.get()) outline->color = WithAlpha(Color::White(), alpha);
  if (Transform* scaler = m_UIBarScaler.get()) scaler->SetLocalScale({f, 1, 1});
  if (Transform* bar = m_UITransform.get(); bar && m_UIAnchor) bar->SetPosition(m_UIAnchor->position());
}

}  // namespace bw
