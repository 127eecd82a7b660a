#include "character/fixed_update_render_interpolator.h"

#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

// Samples after the movers of the step.
BW_COMPONENT(FixedUpdateRenderInterpolator, order::Visuals) {
  t.Field("m_ActualMover", &FixedUpdateRenderInterpolator::m_ActualMover);
  t.Enum("m_SpriteInterpolation", &FixedUpdateRenderInterpolator::m_SpriteInterpolation,
         {{"None", 0}, {"Interpolate", 1}, {"Extrapolate", 2}});
}

void FixedUpdateRenderInterpolator::Start() {
  if (Transform* m = m_ActualMover.get()) {
    // Equal samples keep the first frames from blending in from the origin.
    m_LastFixedUpdatePosition = m_CurrentFixedUpdatePosition = m->position();
    m_LastFixedUpdateRotation = m_CurrentFixedUpdateRotation = m->rotation();
  }
}

void FixedUpdateRenderInterpolator::FixedUpdate() {
  Transform* m = m_ActualMover.get();
  if (!m) return;
  m_LastFixedUpdatePosition = m_CurrentFixedUpdatePosition;
  m_CurrentFixedUpdatePosition = m->position();
  if (Vec3::Distance(m_LastFixedUpdatePosition, m_CurrentFixedUpdatePosition) > 1)
    m_LastFixedUpdatePosition = m_CurrentFixedUpdatePosition;  // a teleport shows at once
  m_LastFixedUpdateRotation = m_CurrentFixedUpdateRotation;
  m_CurrentFixedUpdateRotation = m->rotation();
  // Taken after the teleport check, so a jump of 1.5 units gives zero displacement and
  // extrapolation does not overshoot.
  m_LastDisplacement = m_CurrentFixedUpdatePosition - m_LastFixedUpdatePosition;
  m_LastRotation = m_LastFixedUpdateRotation.Inverse() * m_CurrentFixedUpdateRotation;
}

void FixedUpdateRenderInterpolator::LateUpdate() {
  Transform* m = m_ActualMover.get();
  if (!m) return;
  Vec3 p = m->position();
  Quat r = m->rotation();
  // Moved outside the fixed steps (a level start, a respawn, a launch driven frame by frame):
  // the mover is drawn where it now is. Interpolating between the steps before the move would
  // draw it, and the camera that follows it, behind: at a level switch, a frame of the level
  // just left.
  if (Vec3::Distance(p, m_CurrentFixedUpdatePosition) > 1e-4f) {
    m_LastFixedUpdatePosition = m_CurrentFixedUpdatePosition = p;
    m_LastFixedUpdateRotation = m_CurrentFixedUpdateRotation = r;
    m_LastDisplacement = Vec3();
    m_LastRotation = Quat::Identity();
  }
  const Time& tm = time();
  const float t = tm.fixedDeltaTime > 0 ? mathf::Clamp01((tm.time - tm.fixedTime) / tm.fixedDeltaTime) : 1.0f;
  if (m_SpriteInterpolation == SpriteInterpolation::Extrapolate) {
    p = Vec3::Lerp(m_CurrentFixedUpdatePosition, m_CurrentFixedUpdatePosition + m_LastDisplacement, t);
    r = Quat::Slerp(m_CurrentFixedUpdateRotation, m_CurrentFixedUpdateRotation * m_LastRotation, t);
  } else if (m_SpriteInterpolation == SpriteInterpolation::Interpolate) {
    p = Vec3::Lerp(m_LastFixedUpdatePosition, m_CurrentFixedUpdatePosition, t);
    r = Quat::Slerp(m_LastFixedUpdateRotation, m_CurrentFixedUpdateRotation, t);
  }
  transform().SetPositionAndRotation(p, r);
}

}  // namespace bw
