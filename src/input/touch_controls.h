// The on-screen controls of the shipped game: shown once the game is played by touch,
// hidden again as soon as a key, a pad button or a stick is used (or kept on for good by
// the player's "TOUCH_CONTROLS_ALWAYS" preference). Only the buttons of abilities the
// character has unlocked show, and the stick hides while a level runs by itself. Put away,
// the controls let go of what fingers hold and hand every element they drove back to the
// keyboard and the pad (but the direction a level runs by itself).
#pragma once

#include <string>
#include <vector>

#include "platform/scene/core.h"

namespace bw {

class AbilityModuleManager;
class PlayerInput;
template <class T>
class RecordBuilder;

struct TouchAbilityButton {
  std::string m_ModuleName;  // shown while this module is in the slots and unlocked
  Ref<GameObject> m_Button;
  static void Describe(RecordBuilder<TouchAbilityButton>& t);
};

class TouchControls : public Component {
 public:
  static constexpr const char* kAlwaysShowKey = "TOUCH_CONTROLS_ALWAYS";

  Ref<PlayerInput> m_PlayerInput;
  Ref<AbilityModuleManager> m_ModuleManager;
  Ref<GameObject> m_Controls;      // everything on screen
  Ref<GameObject> m_MoveControls;  // the stick (or arrows)
  std::vector<TouchAbilityButton> m_AbilityButtons;
  std::vector<std::string> m_Elements;  // the input elements the controls write

  void Update() override;
  // The setting (menus bind these).
  void ToggleAlwaysShow();
  void SetAlwaysShow(bool a_On);
  bool AlwaysShow() const;
  bool touchMode() const { return m_TouchMode; }
  bool shown() const { return m_Shown; }

 private:
  void HandBack();
  void LookForAutoRunner();
  bool m_TouchMode = false;
  bool m_Shown = false;
  bool m_AutoRunning = false;
  float m_SinceAutoRunLook = 0;
};

}  // namespace bw
