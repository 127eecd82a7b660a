// The menu's music and effects volume sliders: each passes its slider's value to the
// level manager, which sets the audio mixer.
#pragma once

#include "platform/scene/core.h"

namespace bw {

class BGMConSlider : public Component {
 public:
  void SetBGMVolume();
  void OnEnable() override;
};

class SFXConSlider : public Component {
 public:
  void SetSFXVolume();
  void OnEnable() override;
};

}  // namespace bw
