// Puts a loose level object (a crate) back where the level placed it at every level start,
// at rest, so that a restart gives the player the level as it began.
#pragma once

#include "platform/base/math.h"
#include "platform/scene/core.h"

namespace bw {

class LevelStartPose : public Component {
 public:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnLevelStart();

 private:
  Vec3 _localPosition;
  Quat _localRotation;
  bool _subscribed = false;
};

}  // namespace bw
