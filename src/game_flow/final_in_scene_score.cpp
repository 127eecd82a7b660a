/*
 * Builds the score line from the level manager each time the component is enabled; later score
 * changes show only after the next enable.
 */
#include "game_flow/final_in_scene_score.h"

#include <string>

#include "game_flow/in_scene_level_manager.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/render/text.h"
#include "platform/ui/ui.h"

namespace bw {

BW_COMPONENT(FinalInSceneScore, order::Default) {
  BW_FIELDS(t, scoreText, scoreLabel);
}

void FinalInSceneScore::OnEnable() {
  Text* label = scoreText.get();
  TextLabel* world = scoreLabel.get();
  InSceneLevelManager* m = InSceneLevelManager::Get();
  // One assigned target is enough; without a manager the existing text stays.
  if ((!label && !world) || !m) return;
  const std::string line = std::to_string(m->GetCurrentScore()) + " / " + std::to_string(m->GetFullScore());
  if (label) label->text = line;
  if (world) world->SetText(line);
}

}  // namespace bw
