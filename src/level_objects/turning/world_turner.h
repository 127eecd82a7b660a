// Moving the character between the faces of a level built around corners: the world
// turning about a vertical line through a turn point, a launch along an arc and a
// teleport on a button. Each locks the character's movement while it moves it.
#pragma once

#include <vector>

#include "platform/base/ref.h"
#include "platform/scene/core.h"

namespace bw {

class CharacterControllerBase;
class Collider2D;

// A turning world as built and as it stands now: a turn about up and the move of its root.
// A point or rotation of the world as built and where it is now, and back; the default is
// a world that has not turned.
struct WorldPlacement {
  Quat rotation = Quat::Identity();
  Vec3 builtOrigin;
  Vec3 origin;
  Vec3 Turned(Vec3 a_Built) const { return origin + rotation * (a_Built - builtOrigin); }
  Vec3 Unturned(Vec3 a_Now) const { return builtOrigin + rotation.Inverse() * (a_Now - origin); }
  Quat Turned(Quat a_Built) const { return rotation * a_Built; }
  Quat Unturned(Quat a_Now) const { return rotation.Inverse() * a_Now; }
};

// On the root of everything that turns; one per level.
class WorldTurner : public Component {
 public:
  CharacterControllerBase* m_Character = nullptr;
  Transform* m_CharacterAnchor = nullptr;
  Transform* m_AxisTransform = nullptr;
  Transform* m_TriggerTransform = nullptr;
  bool m_IsRotating = false;
  float m_RotationDuration = 0;
  float m_StartRotationY = 0;
  float m_EndRotationY = 0;
  float m_StartTime = 0;
  // The turn point whose line the last turn put the character on, until it walks off it:
  // being put there is no walking in.
  Transform* m_PlacedAt = nullptr;

  void Start() override;
  void Update() override;
  void OnDisable() override;

  GameObject* GetCharacterObject() const;
  void StartTurning(Vec3 a_AxisPoint, Transform* a_TriggerTransform, float a_Angle, float a_Time);
  void EndTurning();
  // Puts the world back as it was before its first turn (a level restart or leaving it).
  void RestoreWorld();
  // Where a_Point, a world point of the turning world now, will be when the current turn
  // ends (the point itself when no turn is under way).
  Vec3 PlaceAtTurnEnd(Vec3 a_Point) const;
  // Whether a_Object turns with this world.
  bool Turns(const GameObject& a_Object) const { return a_Object.transform().IsChildOf(&transform()); }
  // Where the world as built stands now. Movers inside it keep their paths in its terms.
  WorldPlacement Placement() const;

 private:
  void Prepare();
  // Box2D ignores turns about the vertical axis, so the 2D shapes (the lights' shadows)
  // of faces that are not in the character's plane are switched off until they are.
  void UpdateFlatColliders(float a_PlaneZ);
  // What the character stands on when a turn starts, and where on it: a platform that
  // moves on during the turn carries the character's place along.
  Ref<Transform> m_RiddenGround;
  Vec3 m_RiddenLocalPoint;

  bool m_Prepared = false;
  Transform* m_HomeParent = nullptr;
  Vec3 m_HomeLocalPosition;
  Quat m_HomeLocalRotation;
  std::vector<Ref<Collider2D>> m_SwitchedOff;
};

class WorldTurnPoint : public Component {
 public:
  float m_RotationDuration = 1;
  float m_LeftAngle = 0;
  float m_RightAngle = 270;
  WorldTurner* m_WorldTurner = nullptr;

  void Start() override;
  void TryTurning(GameObject* a_Object);
  // The character left the trigger. A turn ends with it at the turning line, inside the
  // thin trigger; walking back out the way it came heads onto a face that lies in the
  // depth now, so the world turns back for it (leaving along a face in the view: nothing).
  void TryLeaving(GameObject* a_Object);
  Vec3 GetLeftDirection() const;
  Vec3 GetRightDirection() const;
  // The world's turn for a character at a_CharacterPosition, in (-180, 180].
  float TurnAngleFor(Vec3 a_CharacterPosition) const;

  bool TurnUnderWay() const;
  // The character stands where the last turn (about this point) put it.
  bool PutHereByTheLastTurn(const GameObject* a_Object) const;

 private:
  WorldTurner* FindTurner() const;
};

class WorldTurnTrigger : public Component {
 public:
  Ref<WorldTurnPoint> m_ActualTurnPoint;
  void OnTriggerEnter(Collider3D* a_Other) override;
  void OnTriggerExit(Collider3D* a_Other) override;
};

class PlaneLaunchTrigger : public Component {
 public:
  Ref<Transform> m_Goal;
  float m_Duration = 1;
  float m_LaunchHeight = 2;
  bool m_ResetVelocityAfterLaunch = true;
  CharacterControllerBase* m_Character = nullptr;
  float m_StartTime = 0;
  bool m_IsLaunching = false;
  Vec3 m_CharacterStartPosition;

  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnTriggerEnter(Collider3D* a_Other) override;
  void StartLaunch();
  void EndLaunch();
  // The flight's place at fraction a_T of its time.
  Vec3 PositionAt(float a_T) const;

 private:
  // Moves the character towards a_Target along a sweep; false when something solid stopped
  // it short (it is left touching that).
  bool FlyTowards(Vec3 a_Target);
};

class PlaneTeleportTrigger : public Component {
 public:
  Ref<Transform> m_Goal;
  bool m_ResetVelocityAfterTeleport = true;
  CharacterControllerBase* m_Character = nullptr;

  void Start() override;
  void OnTriggerEnter(Collider3D* a_Other) override;
  void OnTriggerStay(Collider3D* a_Other) override;
  void TryTeleport(GameObject* a_Object);
  void Teleport();
};

}  // namespace bw
