// The phone layout's on-screen buttons: split the heart light, and show the lost light
// (the flower sets' hidden texts) in the final level.
#pragma once

#include <vector>

#include "platform/scene/core.h"

namespace bw {

class HeartController;

class UIPhonePanel : public Component {
 public:
  Ref<GameObject> splitButton;
  Ref<GameObject> showLostLightButton;

  void OnLevelStart();
  void OnSplit();
  void OnActiveShowLostLight();
  void OnShowLostLight();
  bool isLostLightShowed() const { return m_IsLostLightShowed; }

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  bool m_IsLostLightShowed = false;
  Ref<HeartController> m_Heart;  // the character's, looked up at each level start
};

// A hidden switch: four taps within a second show or hide the debug level buttons.
class UIMenuButton : public Component {
 public:
  int triggerFastClickTime = 4;
  void OnFastClick();
  void Update() override;
  const std::vector<float>& clickTimes() const { return m_ClickTimeList; }

 private:
  std::vector<float> m_ClickTimeList;
};

// A looping horizontal scroll of a rectangle (credits, backgrounds).
class UIScroll : public Component {
 public:
  Ref<GameObject> target;
  float speed = 0;
  float endPos = -17000;

  void Start() override;
  void Update() override;

 private:
  Transform* m_Location = nullptr;
  Ref<Transform> m_LocationRef;
  float m_StartX = 0, m_X = 0, m_Y = 0, m_Z = 0;
};

}  // namespace bw
