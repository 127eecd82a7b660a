// The game-wide singleton: pause through the time scale, the started flag, the pointer
// position (read at most once per frame), the player's core and the camera shake.
#pragma once

#include <string_view>

#include "platform/scene/core.h"

namespace bw {

class GameManager : public Component {
 public:
  static GameManager* instance;

  bool isDebuging = true;
  bool usingLight = false;
  bool debugIsPhone = true;
  Ref<GameObject> core;
  Ref<GameObject> menuButton;

  bool IsGameStarted() const { return m_isGameStarted; }
  bool IsGamePausing() const { return m_isGamePausing; }
  void SetIsGamePausing(bool value);
  // Bound to UI buttons in the scene.
  void StartGame() { m_isGameStarted = true; }
  // Back on the title screen: play stands still and Escape no longer pauses.
  void StopGame();
  void PauseGame() { SetIsGamePausing(true); }
  void ResumeGame() { SetIsGamePausing(false); }

  void RefreshInputPosition();
  Vec2 GetInputScreenPosition();
  Vec3 GetInputWorldPosition();
  // One impulse of velocity direction * strength through the impulse source on this
  // object; nothing when there is none.
  void ShakeTessaneCamera(Vec3 direction, float strength);

  // The pause window of this platform ("LightingPhonePausingMask" or "LightingPausingMask").
  std::string_view PauseWindowName() const;
  // How many times the pointer was read from the input this run (for diagnostics).
  long long inputReads() const { return m_InputReads; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  Vec3 m_inputScreenPosition;
  Vec3 m_inputWorldPosition;
  bool m_isInputPositionUpdated = false;
  bool m_isGamePausing = false;
  bool m_isGameStarted = false;
  long long m_InputReads = 0;
};

}  // namespace bw
