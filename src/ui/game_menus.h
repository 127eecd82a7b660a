// The menus around play: the title screen the game opens on (continue at the furthest
// level reached, choose one of the levels reached, settings, quit), the settings and
// controls pages (also from the pause menu), and the closing screen after the final
// level relights, which leads back to the title. Pages are windows of the window manager;
// opening one from another hides the one below until it is closed again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/core.h"

namespace bw {

class GameMenus : public Component {
 public:
  static constexpr const char* kTitle = "TitleWindow";
  static constexpr const char* kLevels = "LevelSelectWindow";
  static constexpr const char* kSettings = "SettingsWindow";
  static constexpr const char* kControls = "ControlsWindow";
  static constexpr const char* kClosing = "ClosingWindow";
  static constexpr const char* kTimePlayedKey = "TIME_PLAYED";
  static constexpr const char* kFullscreenKey = "FULLSCREEN";

  // Seconds of the ending (the final level's goal done) before the closing screen.
  float closingDelay = 32;

  static GameMenus* Get(Scene& scene);

  // --- operations bound to buttons ---
  void ShowTitle();     // freezes play behind the title
  void Continue();      // the furthest level reached
  void StartAt(int levelIndex);
  void OpenLevels();
  void OpenSettings();
  void OpenControls();
  void QuitToTitle();   // from the pause menu
  void QuitGame();
  void CloseTop();      // back: closes the page opened last, showing the one below
  void ToggleFullscreen();
  void ShowClosing();

  // --- queries ---
  bool IsOpen(std::string_view window) const;
  const std::vector<std::string>& pageStack() const { return m_Stack; }
  // The furthest level reached (the store's unlocked index, within the levels).
  int ContinueIndex() const;
  // Whole seconds played, over every run (stored).
  int timePlayed() const;
  bool closingShown() const { return m_ClosingShown; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void Open(const char* window);
  void CloseAll();
  void Resume();
  void StoreTime();
  std::vector<std::string> m_Stack;  // open pages, the top last
  float m_Unstored = 0;              // seconds played not yet in the store
  float m_EndingTime = -1;           // seconds since the ending began, -1 when none runs
  bool m_EndingWasPlaying = false;
  bool m_ClosingShown = false;
};

}  // namespace bw
