// Platform movers. They change their object in the fixed step, after the character moved
// and before the moving-point solver, so a character standing on one is carried along.
// Curve movers map a curve value v to an offset v * 2 * max - max: 0.5 is the rest place.
#pragma once

#include <vector>

#include "platform/base/curves.h"
#include "level_objects/turning/world_turner.h"
#include "platform/base/ref.h"
#include "platform/scene/core.h"

namespace bw {

class SpriteAnimationPlayer;
template <class T>
class RecordBuilder;

// A mover inside a world that turns round corners keeps its path in that world's own
// terms: start, direction and tilt are those of the world as built, carried round with it.
// Outside such a world the placement is the identity.
class TurningFrame {
 public:
  WorldPlacement Of(const Component& a_Mover) const;
  bool Turning(const Component& a_Mover) const;

 private:
  const WorldTurner* Find(const Component& a_Mover) const;
  mutable Ref<WorldTurner> m_Turner;
  mutable bool m_Looked = false;
};

// Places the object and, when it has a body, moves the body with contacts.
void MoveObjectTo(Component& a_Mover, Vec3 a_Position);
void TurnObjectTo(Component& a_Mover, Quat a_Rotation);

class Mover : public Component {
 public:
  float m_MovementSpeed = 1;
  float m_MaxDistance = 1;
  Vec3 m_Direction{1, 0, 0};
  AnimationCurve m_MoveCurve = AnimationCurve::Linear(0, 0, 1, 1);
  bool m_MoveAlignedToRotation = false;
  float m_Time = 0;
  Vec3 m_StartPosition;

  void Start() override;
  void FixedUpdate() override;
  // The direction of travel: normalised, turned by the object's rotation when aligned.
  Vec3 Direction() const;

 protected:
  bool m_HasStart = false;
  TurningFrame m_Frame;
};

class Balancer : public Component {
 public:
  float m_MovementSpeed = 1;
  float m_MaxAngle = 15;
  AnimationCurve m_RotationCurve = AnimationCurve::Linear(0, 0, 1, 1);
  float m_Time = 0;

  void FixedUpdate() override;

 private:
  TurningFrame m_Frame;
  // Inside a turning world: the turn about up of the face the plank was built on, so it
  // tilts about that face's depth.
  Quat m_Face = Quat::Identity();
  bool m_HasFace = false;
};

class Rotator : public Component {
 public:
  float m_MovementSpeed = 45;  // degrees per second

  void FixedUpdate() override;
};

class AnimatedMover : public Component {
 public:
  SpriteAnimationPlayer* m_Animator = nullptr;

  void Start() override;
  void FixedUpdate() override;
};

// Variants that go back to their start at every level start.
class RunnerDemoMover : public Mover {
 public:
  float m_StartTime = 0;
  void OnEnable() override;
  void OnDisable() override;
  void ResetStart() { m_Time = m_StartTime; }
};

class RunnerDemoBalancer : public Balancer {
 public:
  float m_StartTime = 0;
  void OnEnable() override;
  void OnDisable() override;
  void ResetStart() { m_Time = m_StartTime; }
};

class RunnerDemoRotator : public Rotator {
 public:
  Quat m_StartRotation;
  void OnEnable() override;
  void OnDisable() override;
  void ResetStart();

 private:
  bool m_HasStart = false;
  TurningFrame m_Frame;
};

// Travels through nodes (offsets from its start) in set times, looping back to node 0.
class RunnerDemoPathMover : public Component {
 public:
  struct Node {
    Vec3 m_Position;
    float m_Duration = 1;
    static void Describe(RecordBuilder<Node>& t);
  };
  std::vector<Node> m_Nodes;
  float m_StartFactor = 0;
  bool m_ResetAfterLastNode = false;
  bool m_UseRotationForMovement = false;
  float m_NodeStartTime = 0;
  int m_CurrentNode = 0;
  Vec3 m_StartPosition;
  bool _inited = false;
  float StartMinTime = 0;
  float _startMinTimeCounter = 0;

  void OnEnable() override;
  void OnDisable() override;
  void FixedUpdate() override;

  void ResetStart();
  void StartNode(int a_Node);
  int GetNextNode() const;
  // The offset from the start at a_Elapsed seconds into the current segment.
  Vec3 OffsetAt(float a_Elapsed) const;
  float TotalDuration() const;

 private:
  float Now() const { return time().fixedTime; }
  TurningFrame m_Frame;
};

}  // namespace bw
