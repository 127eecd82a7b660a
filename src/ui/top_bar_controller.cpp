/*
 * Extends the hint text controller so that the restart button's visibility is worked out again at
 * level start and whenever the enable handler runs. Both overrides refresh the button first and
 * then call the base class, whose own handling must still run.
 */
#include "ui/top_bar_controller.h"

#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/ui/ui.h"
#include "game_flow/in_scene_level_manager.h"

namespace bw {

void TopBarController::RefreshRestartButton() {
  if (!RestartButton) return;
  // Without a level manager the button keeps the active state it had.
  if (InSceneLevelManager* lm = InSceneLevelManager::Get()) RestartButton->SetActive(!lm->IsFinalLevel());
}

void TopBarController::OnLevelStart() {
  RefreshRestartButton();
  InSceneHintTextController::OnLevelStart();
}

void TopBarController::OnEnableHandler() {
  RefreshRestartButton();
  InSceneHintTextController::OnEnableHandler();
}

BW_COMPONENT(TopBarController, order::Default) {
  // These members are inherited, so an expression such as &TopBarController::setNum has the type
  // of a base-class member pointer; the field type is therefore spelled out.
  t.Field<int>("setNum", &TopBarController::setNum);
  t.Field<bool>("hideOnLevelStart", &TopBarController::hideOnLevelStart);
  t.Field<float>("showTime", &TopBarController::showTime);
  t.Field<float>("hideTime", &TopBarController::hideTime);
  t.Field<float>("remainTime", &TopBarController::remainTime);
  t.Field<std::vector<Ref<Graphic>>>("GraphicItemList", &TopBarController::GraphicItemList);
  t.Field<bool>("isShowing", &TopBarController::isShowing);
  t.Field<float>("colorAlphaValue", &TopBarController::colorAlphaValue);
  BW_FIELDS(t, retryHint, RestartButton);
}

}  // namespace bw
