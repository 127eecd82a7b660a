// The goal of the final level: replays its animation `repeatTime` + 1 times while the
// player keeps pressing "Jump" in it, then restarts the level at its own position and
// starts the ending.
#pragma once

#include <string_view>

#include "platform/core.h"

namespace bw {

class SpringJoint3D;
class TimelinePlayer;

class FinalGoal : public Component {
 public:
  int repeatTime = 5;
  float nearScaleFactor = 1.5f;
  float closeFactor = 0.2f;

  void Reset() override;
  void StartGoalAnim();
  void JumpToNextLevel();
  void PlayOver();

  bool playerInGoal() const { return _playerInGoal; }
  int curRepeatTime() const { return _curRepeatTime; }
  float curScaleFactor() const { return _curScaleFactor; }
  GameObject* player() const { return _player.get(); }
  TimelinePlayer* timelinePlayer() const { return _timelinePlayer.get(); }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnTriggerEnter(Collider3D* other) override;
  void OnTriggerExit(Collider3D* other) override;
  bool Invoke(std::string_view name) override;  // "JumpToNextLevel", "PlayOver", "StartGoalAnim", "Reset"

 private:
  void OnLevelStart() { Reset(); }
  bool _playerInGoal = false;
  Ref<GameObject> _player;
  Ref<SpringJoint3D> _joint;
  Vec3 _localScale{1, 1, 1};
  Ref<TimelinePlayer> _timelinePlayer;
  float _curScaleFactor = 1;
  float _targetScaleFactor = 1;
  int _curRepeatTime = 0;
  Ref<Transform> _parent;
  bool _subscribed = false;
};

}  // namespace bw
