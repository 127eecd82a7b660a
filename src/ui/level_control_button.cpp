/*
 * Steps the level manager back or forward and shows on the buttons whether each step is open.
 * After a step every LevelControlButton found in the scene is refreshed, since each holds its own
 * set of look objects. Enabling a button refreshes just that one.
 */
#include "ui/level_control_button.h"

#include "game_flow/in_scene_level_manager.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

static void RefreshAll(Scene& scene) {
  for (LevelControlButton* b : scene.FindObjectsOfType<LevelControlButton>()) b->RefreshView();
}

void LevelControlButton::JumpPrev() {
  if (InSceneLevelManager* lm = InSceneLevelManager::Get()) lm->JumpToPrevLevel(false);
  RefreshAll(scene());
}

void LevelControlButton::JumpNext() {
  if (InSceneLevelManager* lm = InSceneLevelManager::Get()) lm->JumpToNextLevelIfUnlocked(false);
  RefreshAll(scene());
}

void LevelControlButton::RefreshView() {
  InSceneLevelManager* lm = InSceneLevelManager::Get();
  if (!lm) return;
  int index = lm->GetCurrentLevelIndex();
  // Each pair is optional: a button with one pair assigned refreshes only that.
  if (NextLevelUI_Unlocked && NextLevelUI_Locked) {
    // With unlocked index 3, level index 2 shows the unlocked look and index 3 the locked one.
    bool unlocked = index < lm->GetUnlockedLevelIndex();
    NextLevelUI_Unlocked->SetActive(unlocked);
    NextLevelUI_Locked->SetActive(!unlocked);
  }
  if (PrevLevelUI_First && PrevLevelUI_Normal) {
    PrevLevelUI_First->SetActive(index == 0);
    PrevLevelUI_Normal->SetActive(index != 0);
  }
}

void LevelControlButton::OnEnable() { RefreshView(); }

BW_COMPONENT(LevelControlButton, order::Default) {
  BW_FIELDS(t, NextLevelUI_Unlocked, NextLevelUI_Locked, PrevLevelUI_First, PrevLevelUI_Normal);
  t.Operation("JumpPrev", &LevelControlButton::JumpPrev);
  t.Operation("JumpNext", &LevelControlButton::JumpNext);
  t.Operation("RefreshView", &LevelControlButton::RefreshView);
}

}  // namespace bw
