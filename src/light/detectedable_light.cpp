#include "light/detectedable_light.h"

#include <cmath>

#include "platform/render/light2d.h"
#include "platform/physics/physics2d.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

DetectedableLightManager* DetectedableLightManager::instance = nullptr;

namespace {
// What stands on the light's plane does so exactly; a turned world is off by float noise.
constexpr float kPlaneDepthTolerance = 0.1f;
}  // namespace

void DetectedableLight::LateUpdate() {
  if (!canBeDetected) canBeDetected = true;
}

void DetectedableLightManager::Awake() {
  if (instance && instance->IsAlive() && instance != this) {
    // A second manager: gone at the end of the frame, inert until then.
    SetEnabled(false);
    scene().Destroy(this);
    return;
  }
  instance = this;
  m_Owner = true;
}

void DetectedableLightManager::Start() { refreshLightRef(); }

void DetectedableLightManager::OnDestroy() {
  if (m_Owner && instance == this) instance = nullptr;
}

void DetectedableLightManager::refreshLightRef() {
  detectedableLights.clear();
  light2Ds.clear();
  for (DetectedableLight* d : scene().FindObjectsOfType<DetectedableLight>()) {
    detectedableLights.emplace_back(d);
    light2Ds.emplace_back(d->gameObject().GetComponent<Light2D>());
  }
}

void DetectedableLightManager::CollectInputs(Inputs& out) {
  out.lights.resize(light2Ds.size());
  for (size_t i = 0; i < light2Ds.size(); ++i) {
    const DetectedableLight* d = i < detectedableLights.size() ? detectedableLights[i].get() : nullptr;
    const Light2D* l = light2Ds[i].get();
    LightState& s = out.lights[i];
    if (!d || !d->canBeDetected || !l || !l->isActiveAndEnabled()) {
      s = LightState{};
      continue;
    }
    s.light = l;
    s.position = l->transform().position();
    s.mask = l->shadowMask.value;
  }
  Physics2D* phys = Physics2D::Find(scene());
  out.walls = phys;
  out.wallsVersion = phys ? phys->SolidVersion() : 0;
  out.startInColliders = phys && phys->queriesStartInColliders;
}

bool DetectedableLightManager::isLighted(Vec3 point) {
  const Vec2 pos = point.xy();
  Physics2D* phys = Physics2D::Find(scene());
  for (size_t i = 0; i < light2Ds.size(); ++i) {
    DetectedableLight* d = i < detectedableLights.size() ? detectedableLights[i].get() : nullptr;
    if (!d || !d->canBeDetected) continue;
    Light2D* l = light2Ds[i].get();
    // A counted light without a 2D light has no position to see from, and a light that
    // is switched off lights nothing.
    if (!l || !l->isActiveAndEnabled()) continue;
    if (std::fabs(point.z - l->transform().position().z) > kPlaneDepthTolerance) continue;
    Vec2 o = l->position2D();
    Vec2 v = pos - o;
    float dist = v.Magnitude();
    if (!std::isfinite(dist)) continue;  // a broken position is never lit
    if (!phys || dist <= 0) return true;
    // Only solid walls block the line of sight; trigger volumes are not walls.
    if (!phys->Raycast(o, v, dist, l->shadowMask, false)) return true;
  }
  return false;
}

BW_COMPONENT(DetectedableLight, order::Default) { t.Field("canBeDetected", &DetectedableLight::canBeDetected); }
BW_COMPONENT(DetectedableLightManager, order::LightRegistry) {
  t.Operation("refreshLightRef", &DetectedableLightManager::refreshLightRef);
}

}  // namespace bw
