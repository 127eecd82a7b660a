/*
 * Entering the trigger marks the player as inside and enlarges the goal; Update eases the scale
 * and waits for a jump press. StartGoalAnim then captures the core, stops the character, raises
 * the manager's animation flag and plays the timeline. PlayOver decides between another round and
 * the ending.
 */
#include "game_flow/final_goal.h"

#include "game_flow/goal_fields.h"
#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "platform/io/input.h"
#include "platform/base/log.h"
#include "platform/physics/physics3d.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/scene/timeline.h"

namespace bw {

BW_COMPONENT(FinalGoal, order::Default) {
  t.Field("repeatTime", &FinalGoal::repeatTime);
  DescribeGoalBase(t);
}

void FinalGoal::Reset() {
  if (!awoken()) return;
  ResetScale();
  _playerInGoal = false;
  RewindToRestPose();
}

void FinalGoal::OnTriggerEnter(Collider3D* other) {
  if (!other || !other->CompareTag("Core")) return;
  _playerInGoal = true;
  _targetScaleFactor = nearScaleFactor;
  _player.Reset(&other->gameObject());
}

void FinalGoal::OnTriggerExit(Collider3D* other) {
  if (!other || !other->CompareTag("Core")) return;
  _playerInGoal = false;
  _targetScaleFactor = 1;
}

void FinalGoal::Update() {
  // Moves a fixed share of the remaining distance per Update: with a closeFactor of 0.1, going
  // from 1 towards 1.2 gives 1.02 first.
  _curScaleFactor = mathf::Lerp(_curScaleFactor, _targetScaleFactor, closeFactor);
  transform().SetLocalScale(_localScale * _curScaleFactor);
  if (_playerInGoal && _curRepeatTime < repeatTime && goal_anim::JumpPressed(scene(), InSceneLevelManager::Get()))
    StartGoalAnim();
}

void FinalGoal::StartGoalAnim() {
  goal_anim::CaptureCore(_joint.get(), _player.get());
  goal_anim::StopCharacter(_player.get());
  if (InSceneLevelManager* m = InSceneLevelManager::Get()) m->isGoalAniming = true;
  if (TimelinePlayer* tp = _timelinePlayer.get()) tp->Play();
}

void FinalGoal::JumpToNextLevel() {
  transform().SetParent(nullptr, true);
  InSceneLevelManager* m = InSceneLevelManager::Get();
  if (!m) return;
  m->isGoalAniming = false;
  // In the final level this only raises the level-finished event, so the final flowers
  // record their outcome.
  m->JumpToNextLevel(true, true);
}

void FinalGoal::PlayOver() {
  HandBack();
  InSceneLevelManager* m = InSceneLevelManager::Get();
  // With repeatTime at 5, the first five calls each start another round and the sixth goes on to
  // the ending.
  if (_curRepeatTime < repeatTime) {
    _curRepeatTime += 1;
    StartGoalAnim();
    return;
  }
  goal_anim::ReleaseCore(_joint.get());
  if (!m) return;
  if (InSceneLevel* level = m->GetCurrentLevel())
    if (Transform* start = level->m_StartPoint.get()) start->SetPosition(transform().position());
  m->StartLevel(m->GetCurrentLevelIndex(), false);
  m->CorrectCamera();
  m->PlayEnd();
  // Comes last, once the manager has restarted the level and begun the ending.
  gameObject().SetActive(false);
}

}  // namespace bw
