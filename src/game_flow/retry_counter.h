// Shows how many times the player restarted the current level, refreshed at every level
// start.
#pragma once

#include "platform/scene/core.h"

namespace bw {

class Text;

class RetryCounter : public Component {
 public:
  Ref<Text> text;  // the label on the same object, taken at creation

  void OnLevelStart();
  void Awake() override;
  void OnDestroy() override;

 private:
  bool m_Subscribed = false;
};

}  // namespace bw
