/*
 * Offers two bindable operations: one clears the scene's preference store, the other restarts
 * level 0 through the level manager and lifts a pause through the game manager.
 */
#include "game_flow/data_reseter.h"

#include "platform/io/prefs.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "game_flow/in_scene_level_manager.h"
#include "game_flow/game_manager.h"

namespace bw {

void DataReseter::ResetData() { Prefs::Of(scene()).DeleteAll(); }

// The two singletons are checked separately, so either half works without the other.
void DataReseter::ReTry() {
  if (InSceneLevelManager* lm = InSceneLevelManager::Get()) lm->StartLevel(0, false);
  if (GameManager::instance && GameManager::instance->IsGamePausing()) GameManager::instance->SetIsGamePausing(false);
}

BW_COMPONENT(DataReseter, order::Default) {
  t.Operation("ResetData", &DataReseter::ResetData);
  t.Operation("ReTry", &DataReseter::ReTry);
}

}  // namespace bw
