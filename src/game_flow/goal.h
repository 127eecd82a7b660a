// The goal of an ordinary level: a pulsing object with an outer trigger and an inner
// `GoalCore`. When the core reaches it, the goal pulls the core in, stops the character
// and plays its timeline, which moves play on to the next level under a cut-scene.
#pragma once

#include <string_view>

#include "platform/scene/core.h"

namespace bw {

class SpringJoint3D;
class TimelinePlayer;
class InSceneLevelManager;

// Steps shared by the goal and the final goal.
namespace goal_anim {
// The "Jump" button of the player's input is held.
bool JumpPressed(Scene& scene, InSceneLevelManager* manager);
// Connects the spring to the core's body, frees its position, shows the idle pose.
void CaptureCore(SpringJoint3D* joint, GameObject* core);
// Lets go of the core (it is placed elsewhere by the next level start).
void ReleaseCore(SpringJoint3D* joint);
// Switches the character controller of the core off.
void StopCharacter(GameObject* core);
}  // namespace goal_anim

// What the goal and the final goal share: the spring that pulls the core in, the goal's
// timeline, its rest scale, and the level-start subscription that resets it.
class GoalBase : public Component {
 public:
  float nearScaleFactor = 1.5f;
  float closeFactor = 0.2f;

  float curScaleFactor() const { return _curScaleFactor; }
  GameObject* player() const { return _player.get(); }
  TimelinePlayer* timelinePlayer() const { return _timelinePlayer.get(); }
  SpringJoint3D* joint() const { return _joint.get(); }

  // The timeline's signals, each goal's own: the goal pulls the core in, the level
  // switch, the timeline's end.
  virtual void StartGoalAnim() = 0;
  virtual void JumpToNextLevel() = 0;
  virtual void PlayOver() = 0;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 protected:
  void OnLevelStart() { Reset(); }
  // Back to the rest scale, and (for a goal placed in a level) the timeline to its rest pose.
  void ResetScale();
  void RewindToRestPose();
  // The timeline's end: stop it at its rest pose, back under the level, input back on.
  void HandBack();
  Ref<GameObject> _player;
  Ref<SpringJoint3D> _joint;
  Vec3 _localScale{1, 1, 1};
  Ref<TimelinePlayer> _timelinePlayer;
  float _curScaleFactor = 1;
  float _targetScaleFactor = 1;
  Ref<Transform> _parent;
  bool _subscribed = false;
};

class Goal : public GoalBase {
 public:
  Ref<GameObject> waveObj;
  float waveStrongth = 0.2f;
  float waveFreqency = 0.5f;
  bool PlayerInGoalCore = false;

  // Subscribed to the level start while enabled.
  void Reset() override;
  void StartGoalAnim() override;
  // Called by the goal's timeline at the level switch and at its end.
  void JumpToNextLevel() override;
  void PlayOver() override;

  bool playerNearGoal() const { return _playerNearGoal; }
  bool isGoaling() const { return _isGoaling; }
  bool updateWaving() const { return _updateWaving; }
  float targetScaleFactor() const { return _targetScaleFactor; }

  void Update() override;
  void OnTriggerEnter(Collider3D* other) override;
  void OnTriggerExit(Collider3D* other) override;

 private:
  bool _playerNearGoal = false;
  bool _isGoaling = false;
  bool _updateWaving = true;
  float _waveTimer = 0;
};

}  // namespace bw
