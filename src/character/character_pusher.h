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

 private:
  // The body pushed in the last step, where it stood then and the speed it was given: a
  // body that did not move off with that speed is stuck (against a wall or a step).
  Ref<Transform> m_Pushed;
  float m_PushedX = 0;
  float m_PushedSpeed = 0;
  int m_PushedStep = -2;
  int m_Step = 0;
};

}  // namespace bw
