// Hints placed in the scene that fade in while something gives them focus and fade out
// a while after the last focus is lost. They belong to numbered hint sets that the level
// manager switches on and off as groups.
#pragma once

#include <vector>

#include "platform/scene/core.h"

namespace bw {

class Graphic;

class InSceneHintTextController : public Component {
 public:
  int setNum = 1;
  bool hideOnLevelStart = true;
  float showTime = 2;
  float hideTime = 2;
  float remainTime = 0;
  std::vector<Ref<Graphic>> GraphicItemList;
  bool isShowing = true;
  float colorAlphaValue = 0;

  void OnGetFocus();
  void OnLostFocus();
  void StartShow() { isShowing = true; }
  void StopShow() { isShowing = false; }
  void UpdateShowStatus(bool forceUpdate);
  void UpdateTextAlpha(float changeRate, bool isIniting);

  // Level start handler; subscribed through this virtual slot while enabled.
  virtual void OnLevelStart();

  int focusCount() const { return m_FocusCount; }
  float remainTimer() const { return m_RemainTimer; }
  const std::vector<float>& alphaList() const { return m_AlphaList; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 protected:
  virtual void OnEnableHandler();
  virtual void OnDisableHandler();

 private:
  static void RaiseLevelStart(void* self);
  float m_RemainTimer = 0;
  int m_FocusCount = 0;
  std::vector<float> m_AlphaList;
  bool m_Subscribed = false;
};

}  // namespace bw
