#include "game_flow/goal.h"

#include <cmath>

#include "character/character_controller_base.h"
#include "character/grounded_character_controller.h"
#include "character/sprite_animator.h"
#include "game_flow/goal_fields.h"
#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "platform/io/input.h"
#include "platform/base/log.h"
#include "platform/physics/physics3d.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/scene/timeline.h"
#include "input/player_input.h"
#include "light/heart_controller.h"

namespace bw {

namespace goal_anim {

bool JumpPressed(Scene& scene, InSceneLevelManager* manager) {
  if (PlayerInput* pi = manager ? manager->playerInput.get() : nullptr) {
    // Once a player input exists its answer is final: a missing "Jump" entry gives false and the
    // platform button is not asked.
    if (!pi->DoesInputExist("Jump")) return false;
    auto jump = pi->GetButton("Jump");
    return jump && jump->m_IsPressed;
  }
  // Scenes without the player's control table read the platform button directly.
  return Input::Of(scene).GetButton("Jump");
}

// The body named by the heart wins over one on the core itself; null when there is neither.
static Rigidbody3D* CoreBody(GameObject* core) {
  if (!core) return nullptr;
  if (auto* heart = core->GetComponent<HeartController>())
    if (Rigidbody3D* rb = heart->rigidbody.get()) return rb;
  return core->GetComponent<Rigidbody3D>();
}

// The character's sprite shows its idle pose while the goal holds it: the sprite animator
// under the heart's character (or under the core when the heart names none).
static void ShowIdle(GameObject* core) {
  GameObject* owner = core;
  if (auto* heart = core ? core->GetComponent<HeartController>() : nullptr)
    if (Component* c = heart->groundedCharacter.get()) owner = &c->gameObject();
  SpriteAnimator* anim = owner ? owner->GetComponentInChildren<SpriteAnimator>(true) : nullptr;
  // The core is searched second only if the first search was on another object, so a failed search
  // is not repeated.
  if (!anim && core && owner != core) anim = core->GetComponentInChildren<SpriteAnimator>(true);
  if (anim) anim->StartAnimation("Idle");
}

void CaptureCore(SpringJoint3D* joint, GameObject* core) {
  ShowIdle(core);
  Rigidbody3D* body = CoreBody(core);
  if (joint) joint->connectedBody.Reset(body);
  if (body) {
    // Assigning FreezeRotation alone drops any position locks, so the spring can move the body.
    // Zero velocity keeps the entry speed out of the pull, and waking lets a sleeping body react
    // to it.
    body->constraints = FreezeRotation;
    body->SetVelocity({});
    body->WakeUp();
  }
}

void ReleaseCore(SpringJoint3D* joint) {
  if (joint) joint->connectedBody.Reset();
}

void StopCharacter(GameObject* core) {
  CharacterControllerBase* c = nullptr;
  if (InSceneLevelManager* m = InSceneLevelManager::Get()) c = m->character.get();
  if (!c && core) c = core->GetComponent<CharacterControllerBase>();
  if (!c) return;
  c->SetEnabled(false);
  // The Jump press that starts the goal has often launched the character in the same frame;
  // held from there it would hang in the air above the ground for the whole sequence.
  if (auto* grounded = dynamic_cast<GroundedCharacterController*>(c)) grounded->TakeBackJumpOffTheGround();
}

}  // namespace goal_anim

BW_COMPONENT(Goal, order::Default) {
  DescribeGoalBase(t);
  BW_FIELDS(t, waveObj, waveStrongth, waveFreqency, PlayerInGoalCore);
}

// Rest scale and parent are taken once, before Update scales the goal or JumpToNextLevel detaches
// it; ResetScale and HandBack depend on these values.
void GoalBase::Awake() {
  _joint.Reset(gameObject().GetComponentInChildren<SpringJoint3D>(true));
  _localScale = transform().localScale();
  _timelinePlayer.Reset(gameObject().GetComponent<TimelinePlayer>());
  _parent.Reset(transform().parent());
}

void GoalBase::ResetScale() {
  transform().SetLocalScale(_localScale);
  _curScaleFactor = _targetScaleFactor = 1;
}

void GoalBase::RewindToRestPose() {
  if (transform().parent()) {
    if (TimelinePlayer* tp = _timelinePlayer.get()) {
      // A level start while the goal's sequence runs (a restart during its animation)
      // cancels the sequence: left playing, it would still switch the level and store a
      // score the player did not earn.
      if (tp->isPlaying()) {
        tp->Stop();
        goal_anim::ReleaseCore(_joint.get());
      }
      tp->SetTime(0);
      tp->Evaluate();
    }
    if (InSceneLevelManager* m = InSceneLevelManager::Get()) m->isGoalAniming = false;
  }
}

void GoalBase::HandBack() {
  if (TimelinePlayer* tp = _timelinePlayer.get()) {
    // The hand-back ends the playback: a player left running from 0 would replay the
    // level switch.
    tp->Stop();
    tp->SetTime(0);
    tp->Evaluate();
  }
  if (Transform* p = _parent.get()) transform().SetParent(p, true);
  if (InSceneLevelManager* m = InSceneLevelManager::Get()) m->EndCutScene();
}

void GoalBase::OnEnable() {
  // The flag pairs each subscription with one removal, so a repeated enable adds nothing.
  if (_subscribed) return;
  InSceneLevelManager::SubscribeOnLevelStart(StaticEvent::Bind<&GoalBase::OnLevelStart>(this));
  _subscribed = true;
}

void GoalBase::OnDisable() {
  if (!_subscribed) return;
  InSceneLevelManager::UnsubscribeOnLevelStart(StaticEvent::Bind<&GoalBase::OnLevelStart>(this));
  _subscribed = false;
}

void Goal::Reset() {
  // Also the engine's "fresh component" hook: nothing to do before the goal is awake.
  if (!awoken()) return;
  ResetScale();
  PlayerInGoalCore = false;
  _playerNearGoal = false;
  _updateWaving = true;
  // Starting at one over the frequency makes the wave begin at its smallest: with 0.5 the timer
  // starts at 2, x is 1, and a strength of 0.2 gives w = 0.8. A zero frequency skips the division.
  _waveTimer = waveFreqency != 0 ? 1.0f / waveFreqency : 0.0f;
  _isGoaling = false;
  RewindToRestPose();
}

void Goal::OnTriggerEnter(Collider3D* other) {
  if (!other || !other->CompareTag("Core")) return;
  _targetScaleFactor = nearScaleFactor;
  // Kept after the core leaves the outer trigger, so StartGoalAnim still knows whom to capture.
  _player.Reset(&other->gameObject());
  _playerNearGoal = true;
}

void Goal::OnTriggerExit(Collider3D* other) {
  if (!other || !other->CompareTag("Core")) return;
  _targetScaleFactor = 1;
  _playerNearGoal = false;
}

void Goal::Update() {
  float w = 1;
  if (_updateWaving && !_playerNearGoal) {
    _waveTimer += time().deltaTime;
    float x = _waveTimer * waveFreqency;
    float reduced = x - 2.0f * std::trunc(std::trunc(x) / 2.0f);
    w = 1 + waveStrongth * std::cos(kPi * reduced);
  }
  _curScaleFactor = mathf::Lerp(_curScaleFactor, _targetScaleFactor, closeFactor);
  transform().SetLocalScale(_localScale * _curScaleFactor);
  if (GameObject* wave = waveObj.get()) wave->transform().SetLocalScale({w, w, 1});
  if (PlayerInGoalCore && !_isGoaling) {
    InSceneLevelManager* m = InSceneLevelManager::Get();
    InSceneLevel* level = m ? m->GetCurrentLevel() : nullptr;
    if ((level && level->AutoNextLevel) || goal_anim::JumpPressed(scene(), m)) {
      _isGoaling = true;
      StartGoalAnim();
    }
  }
  if (scene().debugControls && Input::Of(scene()).GetKeyDown("T")) PlayOver();
}

void Goal::StartGoalAnim() {
  goal_anim::CaptureCore(_joint.get(), _player.get());
  log::Info("StartGoalAnim Idle");
  goal_anim::StopCharacter(_player.get());
  if (InSceneLevelManager* m = InSceneLevelManager::Get()) m->OnStartGoal();
  if (TimelinePlayer* tp = _timelinePlayer.get()) tp->Play();
  _updateWaving = false;
}

void Goal::JumpToNextLevel() {
  // As a root object the goal stays active, and its timeline keeps playing, while its
  // level is switched off.
  transform().SetParent(nullptr, true);
  InSceneLevelManager* m = InSceneLevelManager::Get();
  if (!m) return;
  // The spring must let go before the next level places the character, or it would pull the core
  // back to this goal.
  goal_anim::ReleaseCore(_joint.get());
  m->isGoalAniming = false;
  // Saved while the current index still names this level; the jump below moves it on.
  m->SaveCurrentLevelPrefs();
  m->JumpToNextLevel(true, true);
}

void Goal::PlayOver() {
  // Before the level switch (the debug replay), the goal was never used: it lets the core
  // go and can be entered again.
  if (transform().parent()) goal_anim::ReleaseCore(_joint.get());
  HandBack();
  _isGoaling = false;
  _updateWaving = true;
}

}  // namespace bw
