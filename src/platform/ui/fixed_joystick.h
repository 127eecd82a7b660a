// An on-screen joystick fixed in place: a round base and a handle that follows the finger
// (or the mouse) that pressed it, within the base. Its direction has each axis in
// [-1, 1], is zero inside the dead zone, and can be limited to one axis or snapped to
// whole steps. The UI service hands it the pointer that pressed it, so a joystick held by
// one finger leaves the other fingers free for buttons.
#pragma once

#include "platform/ui/ui.h"

namespace bw {

enum class JoystickAxisOptions : int { Both = 0, Horizontal = 1, Vertical = 2 };

class FixedJoystick : public Graphic {
 public:
  float handleRange = 1;      // how far the handle may leave the centre, in base radii
  float deadZone = 0.2f;      // a deflection shorter than this reads zero
  JoystickAxisOptions axisOptions = JoystickAxisOptions::Both;
  bool snapX = false;         // the axis reads -1, 0 or 1 only
  bool snapY = false;
  Color handleColor{0.93f, 0.92f, 0.86f, 0.75f};
  Color ringColor{0.55f, 0.62f, 0.85f, 0.45f};

  // The current direction: each axis -1..1, zero while released or inside the dead zone.
  Vec2 Direction() const { return m_Input; }
  float Horizontal() const { return m_Input.x; }
  float Vertical() const { return m_Input.y; }
  bool isHeld() const { return m_Held; }

  // Pointer hooks, in screen pixels with the origin top-left (the UI service's calls).
  void PointerDown(Rect screen, Vec2 topLeftPoint);
  void PointerDrag(Rect screen, Vec2 topLeftPoint);
  void PointerUp();

  void OnDisable() override;
  void Draw(UIDrawList& out, Rect screen, float alpha, float scale) const override;

 private:
  Vec2 m_Input;   // what Direction() reads
  Vec2 m_Handle;  // the handle's offset from the centre, in base radii (y up)
  bool m_Held = false;
};

}  // namespace bw
