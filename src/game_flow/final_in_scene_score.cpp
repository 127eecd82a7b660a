#include "game_flow/final_in_scene_score.h"

#include <string>

#include "game_flow/in_scene_level_manager.h"
#include "platform/reflect.h"
#include "platform/ui.h"

namespace bw {

BW_COMPONENT(FinalInSceneScore, 0) { t.Field("scoreText", &FinalInSceneScore::scoreText); }

void FinalInSceneScore::OnEnable() {
  Text* label = scoreText.get();
  InSceneLevelManager* m = InSceneLevelManager::Get();
  if (!label || !m) return;
  label->text = std::to_string(m->GetCurrentScore()) + " / " + std::to_string(m->GetFullScore());
}

}  // namespace bw
