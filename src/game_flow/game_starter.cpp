/*
 * Marks the game as started from Start, after Awake has let a GameManager set its instance.
 */
#include "game_flow/game_starter.h"

#include "game_flow/game_manager.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

BW_COMPONENT(GameStarter, order::GameFlow) {}

void GameStarter::Start() {
  if (GameManager::instance) GameManager::instance->StartGame();
}

}  // namespace bw
