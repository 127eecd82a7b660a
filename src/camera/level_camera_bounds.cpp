#include "camera/level_camera_bounds.h"

#include <algorithm>

#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "level_objects/turning/world_turner.h"
#include "platform/base/event.h"
#include "platform/physics/physics3d.h"
#include "platform/render/camera.h"
#include "platform/render/vcam.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

BW_COMPONENT(LevelCameraBounds, order::Camera) { t.Field("margin", &LevelCameraBounds::margin); }

void LevelCameraBounds::OnEnable() {
  if (!_subscribed) {
    InSceneLevelManager::SubscribeOnLevelStart(StaticEvent::Bind<&LevelCameraBounds::OnLevelStart>(this));
    _subscribed = true;
  }
  Refresh();
}

void LevelCameraBounds::OnDisable() {
  if (!_subscribed) return;
  InSceneLevelManager::UnsubscribeOnLevelStart(StaticEvent::Bind<&LevelCameraBounds::OnLevelStart>(this));
  _subscribed = false;
}

void LevelCameraBounds::OnLevelStart() {
  _gliding = false;
  Refresh();
}

namespace {
// The box a_Box will fill when a_Turning's turn ends: its corners carried there.
Bounds AtTurnEnd(const Bounds& a_Box, const WorldTurner& a_Turning) {
  Vec3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
  const Vec3 a = a_Box.Min(), b = a_Box.Max();
  for (int i = 0; i < 8; ++i) {
    const Vec3 corner = a_Turning.PlaceAtTurnEnd({i & 1 ? b.x : a.x, i & 2 ? b.y : a.y, i & 4 ? b.z : a.z});
    lo = Vec3::Min(lo, corner);
    hi = Vec3::Max(hi, corner);
  }
  return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}
}  // namespace

LevelCameraBounds::View LevelCameraBounds::Measure(const WorldTurner* a_Turning) {
  View out;
  auto* cam = gameObject().GetComponent<VirtualCamera>();
  InSceneLevelManager* lm = InSceneLevelManager::Get();
  InSceneLevel* level = lm ? lm->GetCurrentLevel() : nullptr;
  if (!cam || !level) return out;
  Camera* view = nullptr;
  if (CameraBrain* brain = CameraBrain::Of(scene())) view = brain->gameObject().GetComponent<Camera>();
  const float camZ = view ? view->transform().position().z : 0;
  const float nearZ = view ? camZ + view->nearClipPlane : -1e30f, farZ = view ? camZ + view->farClipPlane : 1e30f;
  Vec2 lo, hi;
  for (BoxCollider* box : level->gameObject().GetComponentsInChildren<BoxCollider>()) {
    if (box->isTrigger) continue;
    Bounds b = box->bounds();
    if (a_Turning && a_Turning->Turns(box->gameObject())) b = AtTurnEnd(b, *a_Turning);
    if (b.Max().z < nearZ || b.Min().z > farZ) continue;
    const Vec2 a = b.Min().xy(), c = b.Max().xy();
    if (!out.any) {
      lo = a;
      hi = c;
      out.any = true;
    } else {
      lo = {std::min(lo.x, a.x), std::min(lo.y, a.y)};
      hi = {std::max(hi.x, c.x), std::max(hi.y, c.y)};
    }
  }
  if (_baseSize <= 0) _baseSize = cam->orthographicSize > 0 ? cam->orthographicSize : view ? view->orthographicSize : 0;
  out.size = _baseSize;
  if (!out.any) return out;
  out.min = lo - Vec2(margin, margin);
  out.max = hi + Vec2(margin, margin);
  // A level lower (or narrower) than the view would show void above and below it however
  // the view is placed: such a level is seen closer, just filling the view.
  if (_baseSize <= 0) return out;
  const Vec2 extent = out.max - out.min;
  const float aspect = view && view->aspect() > 0 ? view->aspect() : 16.0f / 9.0f;
  out.size = std::min({_baseSize, extent.y * 0.5f, extent.x * 0.5f / aspect});
  return out;
}

void LevelCameraBounds::Apply(const View& a_View) {
  auto* cam = gameObject().GetComponent<VirtualCamera>();
  if (!cam) return;
  cam->useViewBounds = a_View.any;
  if (a_View.size > 0) cam->orthographicSize = a_View.size;
  if (!a_View.any) return;
  cam->viewBoundsMin = a_View.min;
  cam->viewBoundsMax = a_View.max;
}

void LevelCameraBounds::Refresh() {
  _gliding = false;
  if (!gameObject().GetComponent<VirtualCamera>() || !InSceneLevelManager::Get() ||
      !InSceneLevelManager::Get()->GetCurrentLevel())
    return;
  Apply(Measure(nullptr));
}

// The view keeps to the face it shows until the turn starts and to the face that turned in
// once it ends; in between, its rectangle and size blend from the one to the other as the
// world turns. Letting it go during the turn made it jump to the character and, when the
// turn ended, jump again into the new face's rectangle.
void LevelCameraBounds::StartGlide() {
  WorldTurner* turning = nullptr;
  for (WorldTurner* t : scene().FindObjectsOfType<WorldTurner>())
    if (t->m_IsRotating) turning = t;
  auto* cam = gameObject().GetComponent<VirtualCamera>();
  if (!turning || !cam) return;
  _from.any = cam->useViewBounds;
  _from.min = cam->viewBoundsMin;
  _from.max = cam->viewBoundsMax;
  _from.size = cam->orthographicSize;
  _to = Measure(turning);
  if (!_from.any || !_to.any || turning->m_RotationDuration <= 0) {
    Release();
    return;
  }
  _gliding = true;
  _glideStart = time().time;
  _glideDuration = turning->m_RotationDuration;
}

void LevelCameraBounds::Update() {
  if (!_gliding) return;
  auto* cam = gameObject().GetComponent<VirtualCamera>();
  if (!cam) return;
  const float t = mathf::Clamp01((time().time - _glideStart) / _glideDuration);
  const float s = t * t * (3 - 2 * t);
  cam->useViewBounds = true;
  cam->viewBoundsMin = Vec2::Lerp(_from.min, _to.min, s);
  cam->viewBoundsMax = Vec2::Lerp(_from.max, _to.max, s);
  if (_from.size > 0 && _to.size > 0) cam->orthographicSize = mathf::Lerp(_from.size, _to.size, s);
}

void LevelCameraBounds::OnMessage(std::string_view a_Message, int) {
  if (a_Message == "WorldTurnStarted") StartGlide();
  else if (a_Message == "WorldTurnEnded") Refresh();
}

void LevelCameraBounds::Release() {
  _gliding = false;
  if (auto* cam = gameObject().GetComponent<VirtualCamera>()) cam->useViewBounds = false;
}

}  // namespace bw
