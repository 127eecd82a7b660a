/*
 * Holds three independent components. The phone panel listens for level starts while it is
 * enabled, sets its buttons there, and checks the heart each frame to hide the split button once a
 * split exists. The menu button collects click times and flips useONGUI on the level manager when
 * enough of them fall within one second. The scroller moves its target along x and puts it back at
 * its start once it passes endPos.
 */
#include "ui/ui_phone_panel.h"

#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/ui/ui.h"
#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "light/flower_set_contorller.h"
#include "light/heart_controller.h"

namespace bw {

// ------------------------------------------------------------------ UIPhonePanel

static void PhonePanelLevelStart(void* self) { static_cast<UIPhonePanel*>(self)->OnLevelStart(); }

void UIPhonePanel::OnEnable() {
  InSceneLevelManager::OnLevelStart.Subscribe(EventCallback{&PhonePanelLevelStart, this});
}

void UIPhonePanel::OnDisable() {
  // The subscription is a raw pointer to this panel, so it has to be withdrawn with the same
  // function and pointer pair; otherwise the event would go on calling a disabled or destroyed
  // panel.
  InSceneLevelManager::OnLevelStart.Unsubscribe(EventCallback{&PhonePanelLevelStart, this});
}

void UIPhonePanel::OnLevelStart() {
  InSceneLevelManager* lm = InSceneLevelManager::Get();
  if (!lm) return;
  InSceneLevel* level = lm->GetCurrentLevel();
  if (splitButton) splitButton->SetActive(level && level->canSplit);
  // Cleared first, so that a level without a "Core" object does not keep the previous heart.
  m_Heart.Reset();
  if (GameObject* core = scene().FindWithTag("Core")) m_Heart.Reset(core->GetComponent<HeartController>());
  // In the final level the level load has already shown it.
  if (!lm->IsFinalLevel() && showLostLightButton) showLostLightButton->SetActive(false);
}

void UIPhonePanel::OnSplit() {
  if (splitButton) splitButton->SetActive(false);
}

// The F key splits the light too: the button must not stay to offer a split already made.
void UIPhonePanel::Update() {
  GameObject* b = splitButton.get();
  if (!b || !b->activeSelf()) return;
  if (HeartController* h = m_Heart.get(); h && h->dummyCount() > 0) b->SetActive(false);
}

void UIPhonePanel::OnActiveShowLostLight() {
  if (showLostLightButton) showLostLightButton->SetActive(true);
}

void UIPhonePanel::OnShowLostLight() {
  // Each call flips the state: the first sets intensity 0 with the text on, the next sets 0.3 with
  // the text off.
  m_IsLostLightShowed = !m_IsLostLightShowed;
  for (FlowerSetContorller* s : scene().FindObjectsOfType<FlowerSetContorller>()) {
    s->targetIntensity = m_IsLostLightShowed ? 0.0f : 0.3f;
    s->showText = m_IsLostLightShowed;
  }
}

// ------------------------------------------------------------------ UIMenuButton

void UIMenuButton::OnFastClick() { m_ClickTimeList.push_back(time().time); }

void UIMenuButton::Update() {
  if (static_cast<int>(m_ClickTimeList.size()) < triggerFastClickTime) return;
  float now = time().time;
  // Old clicks are dropped only once the list is long enough. With a threshold of 4, clicks at 0,
  // 5, 5.2 and 5.4 s lose the first and leave three; another at 5.6 s makes four and triggers the
  // switch.
  std::erase_if(m_ClickTimeList, [now](float t) { return now - t > 1.0f; });
  if (static_cast<int>(m_ClickTimeList.size()) >= triggerFastClickTime) {
    if (InSceneLevelManager* lm = InSceneLevelManager::Get()) lm->useONGUI = !lm->useONGUI;
    // Emptying the list makes the next switch need a full new series of clicks.
    m_ClickTimeList.clear();
  }
}

// ------------------------------------------------------------------ UIScroll

void UIScroll::Start() {
  m_Location = nullptr;
  if (target) {
    // The rectangle transform's anchored position is its transform's local position.
    m_Location = &target->transform();
    m_LocationRef.Reset(m_Location);
    Vec3 p = m_Location->localPosition();
    m_StartX = p.x;
    m_Y = p.y;
    m_Z = p.z;
  }
}

void UIScroll::Update() {
  if (speed == 0) return;
  Transform* loc = m_LocationRef.get();
  if (!loc) return;
  m_X = loc->localPosition().x + speed * time().deltaTime;
  loc->SetLocalPosition({m_X, m_Y, m_Z});
  // The jump goes back to the exact start and drops the overshoot: with a start of 0 and endPos
  // -17000, an x of -17003 becomes 0, not -3.
  if (m_X < endPos) loc->SetLocalPosition({m_StartX, m_Y, m_Z});
}

BW_COMPONENT(UIPhonePanel, order::Default) {
  BW_FIELDS(t, splitButton, showLostLightButton);
  t.Operation("OnLevelStart", &UIPhonePanel::OnLevelStart);
  t.Operation("OnSplit", &UIPhonePanel::OnSplit);
  t.Operation("OnActiveShowLostLight", &UIPhonePanel::OnActiveShowLostLight);
  t.Operation("OnShowLostLight", &UIPhonePanel::OnShowLostLight);
}

BW_COMPONENT(UIMenuButton, order::Default) {
  t.Field("triggerFastClickTime", &UIMenuButton::triggerFastClickTime);
  t.Operation("OnFastClick", &UIMenuButton::OnFastClick);
}

BW_COMPONENT(UIScroll, order::Default) {
  BW_FIELDS(t, target, speed, endPos);
}

}  // namespace bw
