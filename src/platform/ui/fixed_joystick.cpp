/*
 * Turns a pointer held on the joystick into a direction and draws the stick. PointerDown starts
 * the hold and goes through PointerDrag, which ignores moves without a hold and updates m_Handle
 * for drawing and m_Input for callers. PointerUp clears both and the hold, and OnDisable uses it
 * so a disabled stick does not keep pushing.
 */
#include "platform/ui/fixed_joystick.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

BW_COMPONENT(FixedJoystick, order::UIWidgets) {
  BW_FIELDS(t, color, raycastTarget, handleRange, deadZone);
  t.Enum("axisOptions", &FixedJoystick::axisOptions, {{"Both", 0}, {"Horizontal", 1}, {"Vertical", 2}});
  BW_FIELDS(t, snapX, snapY, handleColor, ringColor);
}

namespace {
// At least 1, because positions are divided by it.
float Radius(Rect r) { return std::max(1.0f, std::min(r.w, r.h) * 0.5f); }
float Snap(float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }
}  // namespace

void FixedJoystick::PointerDown(Rect screen, Vec2 p) {
  m_Held = true;
  PointerDrag(screen, p);
}

void FixedJoystick::PointerDrag(Rect screen, Vec2 p) {
  if (!m_Held) return;
  const float r = Radius(screen);
  // Screen y grows downwards; the direction's y grows upwards.
  Vec2 d{(p.x - (screen.x + screen.w * 0.5f)) / r, ((screen.y + screen.h * 0.5f) - p.y) / r};
  if (axisOptions == JoystickAxisOptions::Horizontal) d.y = 0;
  if (axisOptions == JoystickAxisOptions::Vertical) d.x = 0;
  const float m = d.Magnitude();
  if (m > 1) d = d * (1.0f / m);
  // Set before the dead zone test, so the handle follows small moves while the direction stays
  // zero. In a 100 by 100 rect, a point 100 pixels right of the centre has length 2 and is cut to
  // (1, 0).
  m_Handle = d * std::max(0.0f, handleRange);
  if (m < deadZone) {
    m_Input = {};
    return;
  }
  m_Input = d;
  // With dead zone 0.2 and both snaps, (0.9, 0.1) becomes (1, 0).
  if (snapX) m_Input.x = std::fabs(m_Input.x) < deadZone ? 0.0f : Snap(m_Input.x);
  if (snapY) m_Input.y = std::fabs(m_Input.y) < deadZone ? 0.0f : Snap(m_Input.y);
}

void FixedJoystick::PointerUp() {
  m_Held = false;
  m_Input = {};
  m_Handle = {};
}

void FixedJoystick::OnDisable() { PointerUp(); }

void FixedJoystick::Draw(UIDrawList& out, Rect screen, float alpha, float) const {
  auto fade = [&](Color c) {
    Color t = c * tintColor;
    t.a = c.a * tintColor.a * alpha;
    return t;
  };
  const float r = Radius(screen);
  const Vec2 c{screen.x + screen.w * 0.5f, screen.y + screen.h * 0.5f};
  out.Circle(c, r, fade(color), this);
  // A ring marks the dead zone, so a thumb resting there reads as "not pushing".
  out.Circle(c, r * std::max(deadZone, 0.28f), fade(ringColor), this);
  const Vec2 h{c.x + m_Handle.x * r, c.y - m_Handle.y * r};
  Color hc = handleColor;
  if (m_Held) hc.a = std::min(1.0f, hc.a + 0.2f);
  out.Circle(h, r * 0.42f, fade(hc), this);
}

}  // namespace bw
