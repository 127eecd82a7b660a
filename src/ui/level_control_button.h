// The menu's level stepping buttons, with locked / unlocked and first / normal looks.
#pragma once

#include "platform/scene/core.h"

namespace bw {

class LevelControlButton : public Component {
 public:
  Ref<GameObject> NextLevelUI_Unlocked;
  Ref<GameObject> NextLevelUI_Locked;
  Ref<GameObject> PrevLevelUI_First;
  Ref<GameObject> PrevLevelUI_Normal;

  void JumpPrev();
  void JumpNext();
  void RefreshView();
  void OnEnable() override;
};

}  // namespace bw
