// The top bar of the game screen: a hint text that also carries the retry hint and the
// restart button (hidden in the final level).
#pragma once

#include "ui/in_scene_hint_text_controller.h"

namespace bw {

class TopBarController : public InSceneHintTextController {
 public:
  Ref<GameObject> retryHint;
  Ref<GameObject> RestartButton;

  void OnLevelStart() override;

 protected:
  void OnEnableHandler() override;

 private:
  void RefreshRestartButton();
};

}  // namespace bw
