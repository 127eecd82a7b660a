// Shows the total score of the run in the final scene: "score / full".
#pragma once

#include "platform/core.h"

namespace bw {

class Text;

class FinalInSceneScore : public Component {
 public:
  Ref<Text> scoreText;

  void OnEnable() override;
};

}  // namespace bw
