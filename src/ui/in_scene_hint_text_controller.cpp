/*
 * Fades a group of graphics in and out through one shared value, colorAlphaValue, which scales the
 * alpha each graphic had at Awake. Focus calls are counted: the first one switches showing on, and
 * losing the last one starts a wait of remainTime. Update runs that wait down first, then moves
 * the fade one frame along. The level manager is handed a reference in Awake, and its level start
 * event resets the focus count.
 */
#include "ui/in_scene_hint_text_controller.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/ui/ui.h"
#include "game_flow/in_scene_level_manager.h"

namespace bw {

void InSceneHintTextController::Awake() {
  m_AlphaList.clear();
  // An empty slot still gets an entry, so index i here stays matched with index i of
  // GraphicItemList.
  for (auto& g : GraphicItemList) m_AlphaList.push_back(g ? g->color.a : 0.0f);
  if (setNum < 0 || setNum > 4)
    log::Error("InSceneHintTextController \"" + name() + "\": setNum " + std::to_string(setNum) +
               " is outside the hint sets 0..4");
  if (InSceneLevelManager* lm = InSceneLevelManager::Get()) {
    lm->HintTextList.push_back(Ref<InSceneHintTextController>(this));
    if (setNum >= 0 && setNum < static_cast<int>(std::size(lm->HintSetStatus)) && !lm->HintSetStatus[setNum])
      gameObject().SetActive(false);
  }
}

void InSceneHintTextController::RaiseLevelStart(void* self) { static_cast<InSceneHintTextController*>(self)->OnLevelStart(); }

void InSceneHintTextController::OnEnable() { OnEnableHandler(); }
void InSceneHintTextController::OnDisable() { OnDisableHandler(); }

void InSceneHintTextController::OnEnableHandler() {
  if (!m_Subscribed) {
    InSceneLevelManager::OnLevelStart.Subscribe(EventCallback{&RaiseLevelStart, this});
    m_Subscribed = true;
  }
}

void InSceneHintTextController::OnDisableHandler() {
  if (m_Subscribed) {
    InSceneLevelManager::OnLevelStart.Unsubscribe(EventCallback{&RaiseLevelStart, this});
    m_Subscribed = false;
  }
}

void InSceneHintTextController::OnLevelStart() {
  m_FocusCount = 0;
  if (hideOnLevelStart) {
    isShowing = false;
    // With hideTime 2 and a frame of 0.02 s the step is 0.02 * 1000 / 2 = 10, so the fade ends at
    // once; the true forces a write to the graphics even when the value is already 0.
    UpdateTextAlpha(1000, true);
  }
}

void InSceneHintTextController::Update() {
  UpdateShowStatus(false);
  UpdateTextAlpha(1, false);
}

void InSceneHintTextController::OnGetFocus() {
  if (m_FocusCount == 0) isShowing = true;
  m_FocusCount += 1;
}

void InSceneHintTextController::OnLostFocus() {
  m_FocusCount = std::max(m_FocusCount - 1, 0);
  if (m_FocusCount == 0) {
    m_RemainTimer = remainTime;
    // Forced because with remainTime 0 the timer test would return early and the hint would stay
    // showing.
    UpdateShowStatus(true);
  }
}

void InSceneHintTextController::UpdateShowStatus(bool forceUpdate) {
  // A hint shown by StartShow without focus has no timer running, so this leaves it showing.
  if (!(forceUpdate || (m_FocusCount == 0 && m_RemainTimer > 0))) return;
  m_RemainTimer -= time().deltaTime;
  if (m_RemainTimer <= 0) {
    m_RemainTimer = 0;
    isShowing = false;
  }
}

void InSceneHintTextController::UpdateTextAlpha(float changeRate, bool isIniting) {
  float dt = time().deltaTime;
  float a;
  if (isShowing) {
    if (!(colorAlphaValue < 1 || isIniting)) return;
    a = showTime > 0 ? std::min(colorAlphaValue + dt * changeRate / showTime, 1.0f) : 1.0f;
  } else {
    if (!(colorAlphaValue > 0 || isIniting)) return;
    a = hideTime > 0 ? std::max(colorAlphaValue - dt * changeRate / hideTime, 0.0f) : 0.0f;
  }
  colorAlphaValue = a;
  for (size_t i = 0; i < GraphicItemList.size(); ++i) {
    Graphic* g = GraphicItemList[i].get();
    if (!g) continue;
    // Graphics added after Awake have no recorded alpha and are left as they are.
    if (i >= m_AlphaList.size()) {
      log::Info(name());
      continue;
    }
    g->color.a = colorAlphaValue * m_AlphaList[i];
  }
}

BW_COMPONENT(InSceneHintTextController, order::Default) {
  BW_FIELDS(t, setNum, hideOnLevelStart, showTime, hideTime, remainTime, GraphicItemList, isShowing,
               colorAlphaValue);
  t.Operation("OnGetFocus", &InSceneHintTextController::OnGetFocus);
  t.Operation("OnLostFocus", &InSceneHintTextController::OnLostFocus);
  t.Operation("StartShow", &InSceneHintTextController::StartShow);
  t.Operation("StopShow", &InSceneHintTextController::StopShow);
  t.Operation("OnLevelStart", &InSceneHintTextController::OnLevelStart);
}

}  // namespace bw
