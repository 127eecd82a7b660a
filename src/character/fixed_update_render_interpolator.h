// Makes a visual object follow a fixed-step mover smoothly at any frame rate.
#pragma once

#include "platform/scene/core.h"
#include "platform/base/math.h"
#include "platform/base/ref.h"

namespace bw {

class FixedUpdateRenderInterpolator : public Component {
 public:
  enum class SpriteInterpolation : int { None = 0, Interpolate = 1, Extrapolate = 2 };

  Ref<Transform> m_ActualMover;
  SpriteInterpolation m_SpriteInterpolation = SpriteInterpolation::None;
  Vec3 m_LastFixedUpdatePosition, m_CurrentFixedUpdatePosition, m_LastDisplacement;
  Quat m_LastFixedUpdateRotation, m_CurrentFixedUpdateRotation, m_LastRotation;

  void Start() override;
  void FixedUpdate() override;
  void LateUpdate() override;
};

}  // namespace bw
