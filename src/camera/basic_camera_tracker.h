// A simple smoothing follower for scenes without virtual cameras.
#pragma once

#include "platform/scene/core.h"

namespace bw {

class BasicCameraTracker : public Component {
 public:
  Ref<GameObject> m_Target;
  float m_InterpolationFactor = 5;  // per second
  bool m_UseFixedUpdate = false;
  float m_ZDistance = 10;

  void Interpolate(float a_DeltaTime);

  void FixedUpdate() override;
  void LateUpdate() override;
};

}  // namespace bw
