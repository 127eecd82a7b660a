#include "camera/basic_camera_tracker.h"

#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

// Late among the frame's work: the target has moved by then.
BW_COMPONENT(BasicCameraTracker, order::Camera) {
  BW_FIELDS(t, m_Target, m_InterpolationFactor, m_UseFixedUpdate, m_ZDistance);
}

void BasicCameraTracker::Interpolate(float a_DeltaTime) {
  GameObject* target = m_Target.get();
  if (!target) return;
  Vec3 goal = target->transform().position() + Vec3{0, 0, -m_ZDistance};
  Vec3 own = transform().position();
  // Unclamped on purpose: a factor above one step overshoots, as level designers expect
  // of a raw per-second factor.
  transform().SetPosition(own + (goal - own) * (m_InterpolationFactor * a_DeltaTime));
}

void BasicCameraTracker::FixedUpdate() {
  if (m_UseFixedUpdate) Interpolate(time().fixedDeltaTime);
}

void BasicCameraTracker::LateUpdate() {
  if (!m_UseFixedUpdate) Interpolate(time().deltaTime);
}

}  // namespace bw
