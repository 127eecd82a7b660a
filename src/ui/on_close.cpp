/*
 * Lifts the pause by way of the GameManager singleton when the close operation runs, and does
 * nothing without an instance.
 */
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "ui/ui_manager.h"
#include "game_flow/game_manager.h"

namespace bw {

void OnClose::OnClosePauseUIButtonClicked() {
  if (GameManager::instance) GameManager::instance->SetIsGamePausing(false);
}

BW_COMPONENT(OnClose, order::Default) {
  t.Operation("OnClosePauseUIButtonClicked", &OnClose::OnClosePauseUIButtonClicked);
}

}  // namespace bw
