#include "camera/level_camera_bounds.h"

#include <algorithm>

#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "platform/base/event.h"
#include "platform/physics/physics3d.h"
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
  bool any = false;
  Vec2 lo, hi;
  for (BoxCollider* box : level->gameObject().GetComponentsInChildren<BoxCollider>()) {
    if (box->isTrigger) continue;
    const Bounds b = box->bounds();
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
  if (!any) return;
  cam->viewBoundsMin = lo - Vec2(margin, margin);
  cam->viewBoundsMax = hi + Vec2(margin, margin);
}

}  // namespace bw
