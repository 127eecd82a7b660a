// Lets the kinematic character shove loose physics objects (crates): a body it walks
// into from the side is given the character's walking speed along the push.
#pragma once

#include "platform/scene/core.h"

namespace bw {

class ControlledCapsuleCollider;

class CharacterPusher : public Component {
 public:
  Ref<ControlledCapsuleCollider> m_ControlledCollider;
  float m_PushSpeedFactor = 0.8f;  // share of the character's speed handed to the body
  float m_MaxPushSpeed = 6;        // units per second

  void Reset() override;
  void FixedUpdate() override;
};

}  // namespace bw
