/*
 * Remembers the object's local pose once, in Awake, and writes it back whenever the level manager
 * raises its start event. The subscription lasts from enable to disable, so a disabled object is
 * left where it is.
 */
#include "game_flow/level_start_pose.h"

#include "game_flow/in_scene_level_manager.h"
#include "platform/base/event.h"
#include "platform/physics/physics3d.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

BW_COMPONENT(LevelStartPose, order::Default) {}

void LevelStartPose::Awake() {
  _localPosition = transform().localPosition();
  _localRotation = transform().localRotation();
}

void LevelStartPose::OnEnable() {
  // The flag keeps the calls paired: a second enable in a row adds no second subscription.
  if (_subscribed) return;
  InSceneLevelManager::SubscribeOnLevelStart(StaticEvent::Bind<&LevelStartPose::OnLevelStart>(this));
  _subscribed = true;
}

void LevelStartPose::OnDisable() {
  if (!_subscribed) return;
  InSceneLevelManager::UnsubscribeOnLevelStart(StaticEvent::Bind<&LevelStartPose::OnLevelStart>(this));
  _subscribed = false;
}

void LevelStartPose::OnLevelStart() {
  transform().SetLocalPosition(_localPosition);
  transform().SetLocalRotation(_localRotation);
  if (auto* body = gameObject().GetComponent<Rigidbody3D>()) {
    // Without this a crate that was falling would carry its old speed on from the restored pose.
    body->SetVelocity({});
    body->SetAngularVelocity({});
  }
}

}  // namespace bw
