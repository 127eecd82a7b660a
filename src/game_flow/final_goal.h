// The goal of the final level: replays its animation `repeatTime` + 1 times while the
// player keeps pressing "Jump" in it, then restarts the level at its own position and
// starts the ending.
#pragma once

#include <string_view>

#include "game_flow/goal.h"
#include "platform/scene/core.h"

namespace bw {

class FinalGoal : public GoalBase {
 public:
  int repeatTime = 5;

  void Reset() override;
  void StartGoalAnim() override;
  void JumpToNextLevel() override;
  void PlayOver() override;

  bool playerInGoal() const { return _playerInGoal; }
  int curRepeatTime() const { return _curRepeatTime; }

  void Update() override;
  void OnTriggerEnter(Collider3D* other) override;
  void OnTriggerExit(Collider3D* other) override;

 private:
  bool _playerInGoal = false;
  int _curRepeatTime = 0;
};

}  // namespace bw
