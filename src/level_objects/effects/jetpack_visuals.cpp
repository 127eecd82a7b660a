#include "level_objects/effects/jetpack_visuals.h"

#include "abilities/ability_module_manager.h"
#include "abilities/zipline/jetpack_module.h"
#include "character/character_controller_base.h"
#include "platform/render/particles.h"
#include "platform/render/render_components.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

// With the visuals, after the step that burnt or refilled fuel.
BW_COMPONENT(JetpackVisuals, order::Visuals) {
  t.Field("m_Character", &JetpackVisuals::m_Character);
  t.Field("m_JetpackModel", &JetpackVisuals::m_JetpackModel);
  t.Field("m_JetpackParticles", &JetpackVisuals::m_JetpackParticles);
  t.Field("m_UIBarFill", &JetpackVisuals::m_UIBarFill);
  t.Field("m_UIBarOutline", &JetpackVisuals::m_UIBarOutline);
  t.Field("m_UIGradient", &JetpackVisuals::m_UIGradient);
  t.Field("m_UIBarScaler", &JetpackVisuals::m_UIBarScaler);
  t.Field("m_UITransform", &JetpackVisuals::m_UITransform);
  t.Field("m_UIAnchor", &JetpackVisuals::m_UIAnchor);
  t.Operation("UpdateVisualsEnabled", &JetpackVisuals::UpdateVisualsEnabled);
  t.Operation("UpdateVisuals", &JetpackVisuals::UpdateVisuals);
}

namespace {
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
