// On-screen controls write straight into the player's input elements through their
// override entry points: a held button, a left/right pair, the auto-runner's constant
// direction and jump, and the bridge from an on-screen joystick. Each looks its element
// up by name on every write, so a renamed or missing element logs and does nothing.
#pragma once

#include <string>

#include "platform/base/math.h"
#include "platform/scene/core.h"

namespace bw {

class PlayerInput;
class FixedJoystick;

// A held on-screen button. Once pressed it owns the element: the platform button is
// ignored from then on.
class UIButtonInputOverride : public Component {
 public:
  Ref<PlayerInput> m_PlayerInput;
  std::string m_InputOverrideName;

  void GuiButtonDown();
  void GuiButtonUp();
};

// Left and right on-screen buttons summed into a direction; holding both gives zero.
class UIDirectionInputOverride : public Component {
 public:
  Ref<PlayerInput> m_PlayerInput;
  std::string m_InputOverrideName;
  Vec2 m_CurrentInput;

  void LeftGuiButtonDown();
  void LeftGuiButtonUp();
  void RightGuiButtonDown();
  void RightGuiButtonUp();

 private:
  void Apply();
};

// A constant direction from the first frame on (running right by itself).
class AutoRunnerInputOverride : public Component {
 public:
  Ref<PlayerInput> m_PlayerInput;
  std::string m_InputOverrideName;
  Vec2 m_Direction;
  // Off by default: the override is written once and then stays for good, as it always
  // has. A level that runs by itself sets it: the direction is held every frame while the
  // component is enabled (no other control can take it over) and handed back to the
  // player's controls when it is disabled (the level left or restarted).
  bool m_HoldWhileEnabled = false;

  void Start() override;
  void Update() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Write(bool a_Override);
  bool m_Started = false;
};

// The auto-runner's jump: a click presses for one frame's sampling, otherwise the
// platform button drives the element.
class AutoRunnerJumpOverride : public Component {
 public:
  Ref<PlayerInput> m_PlayerInput;
  std::string m_InputOverrideName;
  bool m_clicked = false;

  void GuiButtonDown();
  void GuiButtonUp();
  void OnButtonClick();
  void Update() override;
};

// The on-screen joystick's direction while it is touched; one (0, 0) frame when it is let
// go, then the keyboard axes again.
class RunnerMoveOverride : public Component {
 public:
  Ref<PlayerInput> m_PlayerInput;
  std::string m_InputOverrideName;
  Ref<FixedJoystick> m_joystick;
  Vec2 m_lastDir;

  void Start() override;
  void Update() override;
};

}  // namespace bw
