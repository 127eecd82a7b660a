// Shows the total score of the run in the final scene: "score / full".
#pragma once

#include "platform/scene/core.h"

namespace bw {

class Text;
class TextLabel;

class FinalInSceneScore : public Component {
 public:
  Ref<Text> scoreText;
  // The same line drawn in the world, on the final level's wall.
  Ref<TextLabel> scoreLabel;

  void OnEnable() override;
};

}  // namespace bw
