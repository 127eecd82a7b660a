/*
 * Keeps the Slider on each component's own object in step with the level manager. Enabling the
 * component sets the slider from the manager's stored value, and the Set operations send the
 * slider's value to the manager's setter. Both directions share helpers that take a member
 * pointer, so music and effects differ only in the member they name.
 */
#include "ui/volume_sliders.h"

#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/ui/ui.h"
#include "game_flow/in_scene_level_manager.h"

namespace bw {

namespace {
// Each slider hands its value to the level manager and starts at the manager's value.
void PassOn(Component& c, void (InSceneLevelManager::*set)(float)) {
  auto* s = c.gameObject().GetComponent<Slider>();
  InSceneLevelManager* lm = InSceneLevelManager::Get();
  // Without a slider or a level manager nothing is passed on.
  if (s && lm) (lm->*set)(s->value());
}
void ShowCurrent(Component& c, float InSceneLevelManager::*value) {
  auto* s = c.gameObject().GetComponent<Slider>();
  InSceneLevelManager* lm = InSceneLevelManager::Get();
  if (s && lm) s->SetValue(lm->*value);
}
}  // namespace

void BGMConSlider::SetBGMVolume() { PassOn(*this, &InSceneLevelManager::SetBGMVolume); }
void BGMConSlider::OnEnable() { ShowCurrent(*this, &InSceneLevelManager::BGMValue); }
void SFXConSlider::SetSFXVolume() { PassOn(*this, &InSceneLevelManager::SetSFXVolume); }
void SFXConSlider::OnEnable() { ShowCurrent(*this, &InSceneLevelManager::SFXValue); }

BW_COMPONENT(BGMConSlider, order::Default) {
  t.Operation("SetBGMVolume", &BGMConSlider::SetBGMVolume);
}
BW_COMPONENT(SFXConSlider, order::Default) {
  t.Operation("SetSFXVolume", &SFXConSlider::SetSFXVolume);
}

}  // namespace bw
