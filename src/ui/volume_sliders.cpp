#include "ui/volume_sliders.h"

#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/ui/ui.h"
#include "game_flow/in_scene_level_manager.h"

namespace bw {

void BGMConSlider::SetBGMVolume() {
  auto* s = gameObject().GetComponent<Slider>();
  InSceneLevelManager* lm = InSceneLevelManager::Get();
  if (s && lm) lm->SetBGMVolume(s->value());
}

void BGMConSlider::OnEnable() {
  auto* s = gameObject().GetComponent<Slider>();
  InSceneLevelManager* lm = InSceneLevelManager::Get();
  if (s && lm) s->SetValue(lm->BGMValue);
}

void SFXConSlider::SetSFXVolume() {
  auto* s = gameObject().GetComponent<Slider>();
  InSceneLevelManager* lm = InSceneLevelManager::Get();
  if (s && lm) lm->SetSFXVolume(s->value());
}

void SFXConSlider::OnEnable() {
  auto* s = gameObject().GetComponent<Slider>();
  InSceneLevelManager* lm = InSceneLevelManager::Get();
  if (s && lm) s->SetValue(lm->SFXValue);
}

BW_COMPONENT(BGMConSlider, order::Default) {
  t.Operation("SetBGMVolume", &BGMConSlider::SetBGMVolume);
}
BW_COMPONENT(SFXConSlider, order::Default) {
  t.Operation("SetSFXVolume", &SFXConSlider::SetSFXVolume);
}

}  // namespace bw
