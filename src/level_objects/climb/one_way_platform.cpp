#include "level_objects/climb/one_way_platform.h"

#include <algorithm>

#include "game_flow/in_scene_level_manager.h"
#include "game_flow/in_scene_level_switcher.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

BW_COMPONENT(OneWayPlatform, order::Default) { t.Field("m_PlatformCollider", &OneWayPlatform::m_PlatformCollider); }

namespace {
constexpr int kDefaultLayer = 0;
constexpr int kIgnoreRaycastLayer = 2;
}  // namespace

void OneWayPlatform::SetPlatformLayer(const char* a_LayerName, int a_Fallback) {
  Collider3D* platform = m_PlatformCollider.get();
  if (!platform) return;
  const int layer = scene().LayerFromName(a_LayerName);
  platform->gameObject().SetLayer(layer >= 0 ? layer : a_Fallback);
}

bool OneWayPlatform::IsIgnoringCollider(const Collider3D* a_Collider) const {
  return std::any_of(m_IgnoredColliders.begin(), m_IgnoredColliders.end(),
                     [&](const Ref<Collider3D>& r) { return r.get() == a_Collider; });
}

void OneWayPlatform::DisableForObject(Collider3D* a_Collider) {
  if (!a_Collider || IsIgnoringCollider(a_Collider)) return;
  SetPlatformLayer("Ignore Raycast", kIgnoreRaycastLayer);
  if (Collider3D* platform = m_PlatformCollider.get()) Physics3D::Of(scene()).IgnoreCollision(platform, a_Collider, true);
  m_IgnoredColliders.emplace_back(a_Collider);
}

void OneWayPlatform::EnableForObject(Collider3D* a_Collider) {
  if (!a_Collider || !IsIgnoringCollider(a_Collider)) return;
  // The layer is the platform's as a whole: solid again for casts, whoever else is listed.
  SetPlatformLayer("Default", kDefaultLayer);
  if (Collider3D* platform = m_PlatformCollider.get()) Physics3D::Of(scene()).IgnoreCollision(platform, a_Collider, false);
  m_IgnoredColliders.erase(std::remove_if(m_IgnoredColliders.begin(), m_IgnoredColliders.end(),
                                          [&](const Ref<Collider3D>& r) { return r.get() == a_Collider; }),
                           m_IgnoredColliders.end());
}

bool OneWayPlatform::CanPass(const Collider3D* a_Other) const {
  if (!a_Other) return false;
  const Rigidbody3D* body = a_Other->attachedRigidbody();
  if (!body) return false;
  const Collider3D* platform = m_PlatformCollider.get();
  return a_Other != platform && (!platform || body != platform->attachedRigidbody());
}

void OneWayPlatform::OnTriggerEnter(Collider3D* a_Other) {
  if (CanPass(a_Other)) DisableForObject(a_Other);
}

void OneWayPlatform::ResetStart() {
  SetPlatformLayer("Default", kDefaultLayer);
  if (Collider3D* platform = m_PlatformCollider.get()) {
    Physics3D& physics = Physics3D::Of(scene());
    for (const Ref<Collider3D>& r : m_IgnoredColliders)
      if (Collider3D* c = r.get()) physics.IgnoreCollision(platform, c, false);
  }
  m_IgnoredColliders.clear();
}

// Both level flows raise a level start: the simple switcher and the level manager that
// the shipped game runs.
void OneWayPlatform::OnEnable() {
  if (m_Subscribed) return;
  InSceneLevelSwitcher::SubscribeOnLevelStart(StaticEvent::Bind<&OneWayPlatform::ResetStart>(this));
  InSceneLevelManager::SubscribeOnLevelStart(StaticEvent::Bind<&OneWayPlatform::ResetStart>(this));
  m_Subscribed = true;
}

void OneWayPlatform::OnDisable() {
  if (!m_Subscribed) return;
  InSceneLevelSwitcher::UnsubscribeOnLevelStart(StaticEvent::Bind<&OneWayPlatform::ResetStart>(this));
  InSceneLevelManager::UnsubscribeOnLevelStart(StaticEvent::Bind<&OneWayPlatform::ResetStart>(this));
  m_Subscribed = false;
}

OneWayPlatform* FindOneWayPlatform(Transform* a_Ground) {
  return a_Ground ? a_Ground->gameObject().GetComponentInChildren<OneWayPlatform>() : nullptr;
}

}  // namespace bw
