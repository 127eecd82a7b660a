#include "ui/flower_counter.h"

#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/ui/ui.h"

namespace bw {

// After the level flow and the flowers, so a bloom shows on the frame it happens.
BW_COMPONENT(FlowerCounter, order::LevelUI) {
  t.Field("label", &FlowerCounter::label);
  t.Field("prefix", &FlowerCounter::prefix);
}

void FlowerCounter::Awake() {
  if (!label) label.Reset(gameObject().GetComponent<Text>());
}

void FlowerCounter::Update() {
  Text* t = label.get();
  if (!t) return;
  InSceneLevelManager* lm = InSceneLevelManager::Get();
  InSceneLevel* level = lm ? lm->GetCurrentLevel() : nullptr;
  int total = 0;
  if (level)
    for (auto& f : level->FlowerList)
      if (f) ++total;
  const int lit = level ? level->Score() : 0;
  // The final level's flowers only open its veils and its ending shows the whole game's
  // score: a count of them beside it would read as nothing won.
  const bool shown = total > 0 && !(lm && lm->IsFinalLevel());
  if (lit == m_Shown && total == m_Total && shown == t->enabled()) return;
  m_Shown = lit;
  m_Total = total;
  t->SetEnabled(shown);
  t->text = prefix + std::to_string(lit) + " / " + std::to_string(total);
}

}  // namespace bw
