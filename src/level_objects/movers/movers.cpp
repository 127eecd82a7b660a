/*
 * Moves and turns level objects in the fixed step. Mover and the path mover work out a position
 * from a stored start plus an offset for the current time, so errors do not add up; Rotator
 * instead turns on from the present rotation. Starts are stored in the terms of the world as built
 * (Unturned) and converted back (Turned) just before they are written, so a start must be read
 * before its mover's first write. The level-start variants subscribe in OnEnable and drop out in
 * OnDisable; their ResetStart sets back a clock or a rotation.
 */
#include "level_objects/movers/movers.h"

#include <algorithm>

#include "game_flow/in_scene_level_manager.h"
#include "game_flow/in_scene_level_switcher.h"
#include "platform/base/log.h"
#include "platform/physics/physics3d.h"
#include "platform/render/sprite_anim.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

namespace {
template <class T>
EventCallback ResetCallback(T* a_Self) {
  return {[](void* p) { static_cast<T*>(p)->ResetStart(); }, a_Self};
}
// The shipped game restarts levels through the in-scene level manager, so the movers
// listen to it as well as to the switcher: a restart puts them back either way.
template <class T>
void SubscribeLevelStart(T* a_Self, bool a_On) {
  // The callback is built anew for both directions. Its lambda captures nothing, so it holds the
  // same function and object when it is taken off the lists.
  const EventCallback cb = ResetCallback(a_Self);
  if (a_On) {
    InSceneLevelSwitcher::SubscribeOnLevelStart(cb);
    InSceneLevelManager::SubscribeOnLevelStart(cb);
  } else {
    InSceneLevelSwitcher::UnsubscribeOnLevelStart(cb);
    InSceneLevelManager::UnsubscribeOnLevelStart(cb);
  }
}
float CurveOffset(const AnimationCurve& a_Curve, float a_Time, float a_Max) {
  // With a_Max 3, a curve value of 0 gives -3, 0.5 gives 0, 0.75 gives 1.5 and 1 gives 3.
  return a_Curve.Evaluate(a_Time) * 2 * a_Max - a_Max;
}
}  // namespace

BW_COMPONENT(Mover, order::Movers) {
  BW_FIELDS(t, m_MovementSpeed, m_MaxDistance, m_Direction, m_MoveCurve, m_MoveAlignedToRotation, m_Time);
}
BW_COMPONENT(Balancer, order::Movers) {
  BW_FIELDS(t, m_MovementSpeed, m_MaxAngle, m_RotationCurve, m_Time);
}
BW_COMPONENT(Rotator, order::Movers) { t.Field("m_MovementSpeed", &Rotator::m_MovementSpeed); }
BW_COMPONENT(AnimatedMover, order::Movers) {}
BW_COMPONENT(RunnerDemoMover, order::Movers) {
  BW_FIELDS(t, m_MovementSpeed, m_MaxDistance, m_Direction, m_MoveCurve, m_MoveAlignedToRotation,
               m_StartTime);
  t.Operation("ResetStart", &RunnerDemoMover::ResetStart);
}
BW_COMPONENT(RunnerDemoBalancer, order::Movers) {
  BW_FIELDS(t, m_MovementSpeed, m_MaxAngle, m_RotationCurve, m_StartTime);
  t.Operation("ResetStart", &RunnerDemoBalancer::ResetStart);
}
BW_COMPONENT(RunnerDemoRotator, order::Movers) {
  t.Field("m_MovementSpeed", &RunnerDemoRotator::m_MovementSpeed);
  t.Operation("ResetStart", &RunnerDemoRotator::ResetStart);
}
void RunnerDemoPathMover::Node::Describe(RecordBuilder<Node>& t) {
  BW_FIELDS(t, m_Position, m_Duration);
}
BW_COMPONENT(RunnerDemoPathMover, order::Movers) {
  BW_FIELDS(t, m_Nodes, m_StartFactor, m_ResetAfterLastNode, m_UseRotationForMovement, StartMinTime);
  t.Operation("ResetStart", &RunnerDemoPathMover::ResetStart);
}

const WorldTurner* TurningFrame::Find(const Component& a_Mover) const {
  // The search up the parents is done once and a miss is remembered too, so an object put under a
  // WorldTurner after the first call is not noticed.
  if (!m_Looked) {
    m_Looked = true;
    m_Turner.Reset(a_Mover.gameObject().GetComponentInParent<WorldTurner>());
  }
  return m_Turner.get();
}
WorldPlacement TurningFrame::Of(const Component& a_Mover) const {
  const WorldTurner* t = Find(a_Mover);
  return t ? t->Placement() : WorldPlacement{};
}
bool TurningFrame::Turning(const Component& a_Mover) const { return Find(a_Mover) != nullptr; }

void MoveObjectTo(Component& a_Mover, Vec3 a_Position) {
  a_Mover.transform().SetPosition(a_Position);
  if (auto* body = a_Mover.gameObject().GetComponent<Rigidbody3D>()) body->MovePosition(a_Position);
}
void TurnObjectTo(Component& a_Mover, Quat a_Rotation) {
  a_Mover.transform().SetRotation(a_Rotation);
  if (auto* body = a_Mover.gameObject().GetComponent<Rigidbody3D>()) body->MoveRotation(a_Rotation);
}

// ---------------------------------------------------------------- curve movers

void Mover::Start() {
  // RunnerDemoMover may have taken the start in OnEnable already; a second reading could catch the
  // object away from its rest place.
  if (m_HasStart) return;
  m_StartPosition = m_Frame.Of(*this).Unturned(transform().position());
  m_HasStart = true;
}

Vec3 Mover::Direction() const {
  Vec3 d = m_Direction.Normalized();
  // The rotation is unturned first because FixedUpdate turns the whole path afterwards; otherwise
  // the world's turn would count twice.
  if (m_MoveAlignedToRotation) d = (m_Frame.Of(*this).Unturned(transform().rotation()) * d).Normalized();
  return d;
}

void Mover::FixedUpdate() {
  m_Time += time().fixedDeltaTime * m_MovementSpeed;
  MoveObjectTo(*this, m_Frame.Of(*this).Turned(m_StartPosition + Direction() * CurveOffset(m_MoveCurve, m_Time, m_MaxDistance)));
}

void Balancer::FixedUpdate() {
  m_Time += time().fixedDeltaTime * m_MovementSpeed;
  if (!m_HasFace) {
    m_HasFace = true;
    if (m_Frame.Turning(*this))
      m_Face = Quat::AngleAxis(m_Frame.Of(*this).Unturned(transform().rotation()).EulerAngles().y, Vec3::Up());
  }
  const Quat tilt = Quat::AngleAxis(CurveOffset(m_RotationCurve, m_Time, m_MaxAngle), Vec3::Forward());
  // Outside a turning world m_Face is the identity, so the curve's tilt replaces the rotation the
  // object was built with.
  TurnObjectTo(*this, m_Frame.Of(*this).Turned(m_Face * tilt));
}

void Rotator::FixedUpdate() {
  // 45 degrees per second at a 0.02 s step gives 0.9 degrees, added to the rotation the object has
  // now.
  const float degrees = time().fixedDeltaTime * m_MovementSpeed;
  TurnObjectTo(*this, transform().rotation() * Quat::AngleAxis(degrees, Vec3::Forward()));
}

void AnimatedMover::Start() { m_Animator = gameObject().GetComponent<SpriteAnimationPlayer>(); }

void AnimatedMover::FixedUpdate() {
  if (!m_Animator || !m_Animator->IsAlive()) {
    log::Info("Animator not found on object");
    // Switching itself off keeps the message from coming up in each step.
    SetEnabled(false);
    m_Animator = nullptr;
    return;
  }
  m_Animator->Advance(time().fixedDeltaTime);
  // The player's own frame update would advance it a second time.
  if (m_Animator->enabled()) m_Animator->SetEnabled(false);
}

// ---------------------------------------------------------------- level-start variants

// Every level start switches the level off and on again; taking the start again there
// would move the rest place to wherever the mover happened to be.
void RunnerDemoMover::OnEnable() {
  m_Time = m_StartTime;
  if (!m_HasStart) m_StartPosition = m_Frame.Of(*this).Unturned(transform().position());
  m_HasStart = true;
  SubscribeLevelStart(this, true);
}
void RunnerDemoMover::OnDisable() { SubscribeLevelStart(this, false); }

void RunnerDemoBalancer::OnEnable() {
  m_Time = m_StartTime;
  SubscribeLevelStart(this, true);
}
void RunnerDemoBalancer::OnDisable() { SubscribeLevelStart(this, false); }

void RunnerDemoRotator::OnEnable() {
  if (!m_HasStart) m_StartRotation = m_Frame.Of(*this).Unturned(transform().rotation());
  m_HasStart = true;
  SubscribeLevelStart(this, true);
}
void RunnerDemoRotator::OnDisable() { SubscribeLevelStart(this, false); }
// Rotator keeps no clock, so going back means writing the stored rotation, placed for the way the
// world is turned now.
void RunnerDemoRotator::ResetStart() { TurnObjectTo(*this, m_Frame.Of(*this).Turned(m_StartRotation)); }

// ---------------------------------------------------------------- path mover

void RunnerDemoPathMover::OnEnable() {
  const EventCallback cb = ResetCallback(this);
  InSceneLevelSwitcher::SubscribeOnLevelStart(cb);
  InSceneLevelManager::SubscribeOnLevelStart(cb);
  // The path runs on the fixed clock, so it also starts over when a cut scene ends.
  InSceneLevelManager::SubscribeOnCutSceneEnd(cb);
}
void RunnerDemoPathMover::OnDisable() {
  const EventCallback cb = ResetCallback(this);
  InSceneLevelSwitcher::UnsubscribeOnLevelStart(cb);
  InSceneLevelManager::UnsubscribeOnLevelStart(cb);
  InSceneLevelManager::UnsubscribeOnCutSceneEnd(cb);
}

float RunnerDemoPathMover::TotalDuration() const {
  float sum = 0;
  for (const Node& n : m_Nodes) sum += n.m_Duration;
  return sum;
}

void RunnerDemoPathMover::StartNode(int a_Node) {
  m_CurrentNode = a_Node;
  m_NodeStartTime = Now();
}

int RunnerDemoPathMover::GetNextNode() const {
  const int next = m_CurrentNode + 1;
  return next >= static_cast<int>(m_Nodes.size()) ? 0 : next;
}

void RunnerDemoPathMover::ResetStart() {
  if (m_Nodes.empty()) return;
  // Durations 1, 2 and 1 with m_StartFactor 0.5 give 2 s to skip: node 0 uses up 1, and the
  // remaining 1 is less than 2, so the mover starts in node 1, halfway to node 2.
  float offset = TotalDuration() * mathf::Clamp01(m_StartFactor);
  for (int i = 0; i < static_cast<int>(m_Nodes.size()); ++i) {
    const float d = m_Nodes[static_cast<size_t>(i)].m_Duration;
    if (offset < d) {
      StartNode(i);
      // Dating the start back makes the segment appear to have been under way for offset seconds.
      m_NodeStartTime -= offset;
      return;
    }
    m_CurrentNode = i;
    offset -= d;
  }
}

Vec3 RunnerDemoPathMover::OffsetAt(float a_Elapsed) const {
  const Node& cur = m_Nodes[static_cast<size_t>(m_CurrentNode)];
  const Node& next = m_Nodes[static_cast<size_t>(GetNextNode())];
  // The floor keeps a duration of 0 from dividing by zero.
  const float t = a_Elapsed / std::max(cur.m_Duration, 0.0001f);
  Vec3 offset = Vec3::Lerp(cur.m_Position, next.m_Position, t);
  if (m_UseRotationForMovement) offset = m_Frame.Of(*this).Unturned(transform().rotation()) * offset;
  return offset;
}

void RunnerDemoPathMover::FixedUpdate() {
  InSceneLevelManager* manager = InSceneLevelManager::Get();
  // Holds the elapsed time at 0 during a cut scene, so a mover already under way waits at its
  // current node.
  if (manager && manager->isCuttingScene) m_NodeStartTime = Now();
  if (!_inited) {
    // The counter goes up by 1 per fixed step, so StartMinTime counts steps, not seconds: with 3,
    // three steps pass, the fourth takes the start position and movement begins on the step after.
    if (_startMinTimeCounter >= StartMinTime) {
      _inited = true;
      m_StartPosition = m_Frame.Of(*this).Unturned(transform().position());
      ResetStart();
    } else {
      _startMinTimeCounter += 1;
    }
    return;
  }
  const int count = static_cast<int>(m_Nodes.size());
  if (count < 2) return;
  m_CurrentNode = std::clamp(m_CurrentNode, 0, count - 1);
  if (Now() - m_NodeStartTime >= m_Nodes[static_cast<size_t>(m_CurrentNode)].m_Duration) {
    // With m_ResetAfterLastNode, nodes 0 to 3 run 0-1, 1-2, 2-3 and then jump to node 0; without
    // it the mover also travels 3-0.
    int next = m_CurrentNode + 1;
    if (next >= count) next = 0;
    else if (next == count - 1 && m_ResetAfterLastNode) next = 0;
    StartNode(next);
  }
  MoveObjectTo(*this, m_Frame.Of(*this).Turned(m_StartPosition + OffsetAt(Now() - m_NodeStartTime)));
}

}  // namespace bw
