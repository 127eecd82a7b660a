// A simpler level switcher over an array of levels: it only moves the character and
// raises its own level-start event. Level transition, respawn-point and death triggers
// reach it.
#pragma once

#include <vector>

#include "platform/scene/core.h"
#include "platform/base/event.h"

namespace bw {

class InSceneLevel;
class CharacterControllerBase;

class InSceneLevelSwitcher : public Component {
 public:
  static StaticEvent OnLevelStart;
  static void SubscribeOnLevelStart(EventCallback cb) { OnLevelStart.Subscribe(cb); }
  static void UnsubscribeOnLevelStart(EventCallback cb) { OnLevelStart.Unsubscribe(cb); }
  // The first active switcher of the scene (cached); null when there is none.
  static InSceneLevelSwitcher* Get();

  Ref<CharacterControllerBase> m_Character;
  std::vector<Ref<InSceneLevel>> m_Levels;
  int m_ButtonSize = 100;
  int m_ButtonsPerRow = 5;
  Ref<Transform> m_Camera;
  int m_CurrentIndex = 0;

  void StartLevel(int a_Index);
  void Respawn();
  void SetIndex(int a_Index) { m_CurrentIndex = a_Index; }
  void CorrectCamera();

  void Reset() override;
  void Start() override;
  void Update() override;
  void OnGUI() override;
  void OnDestroy() override;

 private:
  static Ref<InSceneLevelSwitcher> g_InSceneLevelSwitcher;
};

}  // namespace bw
