#include "camera/level_camera_bounds.h"

#include <algorithm>

#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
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

void LevelCameraBounds::OnLevelStart() { Refresh(); }

void LevelCameraBounds::Refresh() {
  auto* cam = gameObject().GetComponent<VirtualCamera>();
  InSceneLevelManager* lm = InSceneLevelManager::Get();
  InSceneLevel* level = lm ? lm->GetCurrentLevel() : nullptr;
  if (!cam || !level) return;
  Camera* view = nullptr;
  if (CameraBrain* brain = CameraBrain::Of(scene())) view = brain->gameObject().GetComponent<Camera>();
  const float camZ = view ? view->transform().position().z : 0;
  const float nearZ = view ? camZ + view->nearClipPlane : -1e30f, farZ = view ? camZ + view->farClipPlane : 1e30f;
  bool any = false;
  Vec2 lo, hi;
  for (BoxCollider* box : level->gameObject().GetComponentsInChildren<BoxCollider>()) {
    if (box->isTrigger) continue;
    const Bounds b = box->bounds();
    if (b.Max().z < nearZ || b.Min().z > farZ) continue;
    const Vec2 a = b.Min().xy(), c = b.Max().xy();
    if (!any) {
      lo = a;
      hi = c;
      any = true;
    } else {
      lo = {std::min(lo.x, a.x), std::min(lo.y, a.y)};
      hi = {std::max(hi.x, c.x), std::max(hi.y, c.y)};
    }
  }
  cam->useViewBounds = any;
  if (_baseSize <= 0) _baseSize = cam->orthographicSize > 0 ? cam->orthographicSize : view ? view->orthographicSize : 0;
  if (!any) {
    if (_baseSize > 0) cam->orthographicSize = _baseSize;
    return;
  }
  cam->viewBoundsMin = lo - Vec2(margin, margin);
  cam->viewBoundsMax = hi + Vec2(margin, margin);
  // A level lower (or narrower) than the view would show void above and below it however
  // the view is placed: such a level is seen closer, just filling the view.
  if (_baseSize <= 0) return;
  const Vec2 extent = cam->viewBoundsMax - cam->viewBoundsMin;
  const float aspect = view && view->aspect() > 0 ? view->aspect() : 16.0f / 9.0f;
  cam->orthographicSize = std::min({_baseSize, extent.y * 0.5f, extent.x * 0.5f / aspect});
}

void LevelCameraBounds::OnMessage(std::string_view a_Message, int) {
  if (a_Message == "WorldTurnStarted") Release();
  else if (a_Message == "WorldTurnEnded") Refresh();
}

void LevelCameraBounds::Release() {
  if (auto* cam = gameObject().GetComponent<VirtualCamera>()) cam->useViewBounds = false;
}

}  // namespace bw
