// One page of the game's menus, built when its window opens: "Title", "Levels",
// "Settings", "Controls" or "Closing". The window's root carries it with a
// MenuNavigator; the buttons call GameMenus. Labels that change (the device the player
// uses, the full-screen switch, the bindings) follow each frame.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/core.h"

namespace bw {

class Text;
class Button;
class MenuNavigator;

class MenuScreen : public Component {
 public:
  std::string page = "Title";

  // The action waiting for a key or gamepad button ("" when none).
  const std::string& listeningFor() const { return m_Listening; }
  void Listen(const std::string& button);

  void Awake() override;
  void Update() override;

 private:
  struct BindingRow {
    std::string button;
    Ref<Text> value;
  };
  void Build();
  void BuildTitle(GameObject* panel, float& y);
  void BuildLevels(GameObject* panel, float& y);
  void BuildSettings(GameObject* panel, float& y);
  void BuildControls(GameObject* panel, float& y);
  void BuildClosing(GameObject* panel, float& y);
  void RefreshLabels();
  MenuNavigator* navigator() const;

  Ref<Text> m_DeviceHint;
  Ref<Text> m_FullscreenLabel;
  Ref<Text> m_RumbleLabel;
  Ref<Text> m_TouchLabel;
  Ref<Text> m_Status;
  std::vector<BindingRow> m_Bindings;
  std::vector<std::pair<std::string, Ref<Text>>> m_FixedRows;  // what, gamepad-or-keyboard text
  std::string m_Listening;
  int64_t m_ListenFrame = -1;
};

}  // namespace bw
