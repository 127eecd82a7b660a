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
  ForgetLeaving(a_Other);
  if (CanPass(a_Other)) DisableForObject(a_Other);
}

// The trigger's top lies a little under the platform's top (so a character standing on it
// is not inside), so a slow rise leaves the trigger with its feet still in the platform.
// Switching the platform on then would hold the capsule inside solid geometry; it waits
// until the collider is clear.
void OneWayPlatform::OnTriggerExit(Collider3D* a_Other) {
  if (IsIgnoringCollider(a_Other) && ReachesIntoPlatform(a_Other)) {
    if (std::none_of(m_Leaving.begin(), m_Leaving.end(), [&](const Ref<Collider3D>& r) { return r.get() == a_Other; }))
      m_Leaving.emplace_back(a_Other);
    return;
  }
  EnableForObject(a_Other);
}

void OneWayPlatform::FixedUpdate() {
  if (m_Leaving.empty()) return;
  std::vector<Ref<Collider3D>> leaving;
  leaving.swap(m_Leaving);
  for (const Ref<Collider3D>& r : leaving) {
    Collider3D* c = r.get();
    if (!c || !IsIgnoringCollider(c)) continue;
    if (ReachesIntoPlatform(c)) m_Leaving.push_back(r);
    else EnableForObject(c);
  }
}

bool OneWayPlatform::ReachesIntoPlatform(const Collider3D* a_Other) const {
  const Collider3D* platform = m_PlatformCollider.get();
  if (!platform || !a_Other) return false;
  // Touching is not reaching in: a character resting on the top is clear of it.
  constexpr float kSlop = 0.005f;
  const Bounds a = a_Other->bounds(), b = platform->bounds();
  const Vec3 lo = Vec3::Max(a.Min(), b.Min()), hi = Vec3::Min(a.Max(), b.Max());
  return hi.x - lo.x > kSlop && hi.y - lo.y > kSlop && hi.z - lo.z > kSlop;
}

void OneWayPlatform::ForgetLeaving(const Collider3D* a_Other) {
  m_Leaving.erase(std::remove_if(m_Leaving.begin(), m_Leaving.end(),
                                 [&](const Ref<Collider3D>& r) { return !r.get() || r.get() == a_Other; }),
                  m_Leaving.end());
}

void OneWayPlatform::ResetStart() {
  SetPlatformLayer("Default", kDefaultLayer);
  if (Collider3D* platform = m_PlatformCollider.get()) {
    Physics3D& physics = Physics3D::Of(scene());
    for (const Ref<Collider3D>& r : m_IgnoredColliders)
      if (Collider3D* c = r.get()) physics.IgnoreCollision(platform, c, false);
  }
  m_IgnoredColliders.clear();
  m_Leaving.clear();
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
