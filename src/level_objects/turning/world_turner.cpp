/*
 * Brings the character from one face of a level to another by turning the world, by a launch or by
 * a teleport. For a turn, the trigger hands the character to its turn point, which picks the angle
 * and asks the turner to start; the turner hangs the world under an axis object, swings it over
 * several frames and sets the character down at the turn point's depth. A launch flies along a
 * swept arc, while a teleport sets the position in one call and takes no lock. Turns and launches
 * hold the movement lock across frames, so disabling either in the middle has to release it.
 */
#include "level_objects/turning/world_turner.h"

#include <algorithm>
#include <cmath>

#include "character/character_controller_base.h"
#include "character/controlled_capsule_collider.h"
#include "character/controlled_collider.h"
#include "input/button_input.h"
#include "input/input_element.h"
#include "input/player_input.h"
#include "platform/base/log.h"
#include "platform/physics/physics2d.h"
#include "platform/physics/physics3d.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

BW_COMPONENT(WorldTurner, order::Movers) {}
BW_COMPONENT(WorldTurnPoint, order::Movers) {
  BW_FIELDS(t, m_RotationDuration, m_LeftAngle, m_RightAngle);
}
BW_COMPONENT(WorldTurnTrigger, order::Movers) { t.Field("m_ActualTurnPoint", &WorldTurnTrigger::m_ActualTurnPoint); }
BW_COMPONENT(PlaneLaunchTrigger, order::Movers) {
  t.Field("m_Goal", &PlaneLaunchTrigger::m_Goal);
  t.Field("m_Duration", &PlaneLaunchTrigger::m_Duration).Positive();
  BW_FIELDS(t, m_LaunchHeight, m_ResetVelocityAfterLaunch);
  t.Operation("StartLaunch", &PlaneLaunchTrigger::StartLaunch);
}
BW_COMPONENT(PlaneTeleportTrigger, order::Movers) {
  BW_FIELDS(t, m_Goal, m_ResetVelocityAfterTeleport);
  t.Operation("Teleport", &PlaneTeleportTrigger::Teleport);
}

namespace {
// Compares the object itself, so a collider on a child object of the character does not count as
// the character.
bool IsCharacter(const CharacterControllerBase* a_Character, const GameObject* a_Object) {
  return a_Character && a_Object && &a_Character->gameObject() == a_Object;
}
Vec3 PositionOf(const CharacterControllerBase& a_Character) { return a_Character.transform().position(); }
// A level entered under a cut-scene starts while the character is switched off: it is
// looked up switched off too, or the level's corners and pads would never find it.
CharacterControllerBase* FindCharacter(Scene& a_Scene) { return a_Scene.FindObjectOfType<CharacterControllerBase>(true); }
// Whoever cares about a turn (the camera's level bounds) hears of it on the root objects.
void TellTheScene(Scene& a_Scene, std::string_view a_Message) {
  for (GameObject* o : a_Scene.RootObjects()) o->SendMessage(a_Message);
}
void StopCharacter(CharacterControllerBase& a_Character) {
  if (ControlledCollider* c = a_Character.GetCollider()) c->SetVelocity({0, 0});
}
}  // namespace

// ---------------------------------------------------------------- turner

void WorldTurner::Start() { Prepare(); }

// Runs once, from Start or from the first StartTurning, whichever comes first: the home parent and
// pose must be saved before a turn moves the root under the axis. The character may still be
// missing here, and StartTurning looks for it again.
void WorldTurner::Prepare() {
  if (m_Prepared) return;
  m_Prepared = true;
  m_Character = FindCharacter(scene());
  m_CharacterAnchor = &scene().CreateObject("CharacterAnchor", &transform())->transform();
  m_AxisTransform = &scene().CreateObject("WorldAxisTransform", &transform())->transform();
  m_HomeParent = transform().parent();
  m_HomeLocalPosition = transform().localPosition();
  m_HomeLocalRotation = transform().localRotation();
  UpdateFlatColliders(m_Character ? PositionOf(*m_Character).z : transform().position().z);
}

GameObject* WorldTurner::GetCharacterObject() const { return m_Character ? &m_Character->gameObject() : nullptr; }

void WorldTurner::StartTurning(Vec3 a_AxisPoint, Transform* a_TriggerTransform, float a_Angle, float a_Time) {
  Prepare();
  if (!m_Character) m_Character = FindCharacter(scene());
  if (!m_Character) {
    log::Error("No reference to character in WorldTurner script. Cannot turn without character");
    return;
  }
  // Both links are undone before the axis moves. Before the first turn the axis is a child of the
  // world, and hanging the world under it would close a loop; after a turn the world is a child of
  // the axis, and moving the axis to a new corner would drag the world along.
  transform().SetParent(nullptr, true);
  m_AxisTransform->SetParent(nullptr, true);
  m_AxisTransform->SetPosition(a_AxisPoint);
  transform().SetParent(m_AxisTransform, true);
  if (!a_TriggerTransform) {
    log::Info("No trigger transform given, cannot rotate");
    return;
  }
  m_TriggerTransform = a_TriggerTransform;
  // The anchor is a child of the world, so it swings with the turn, and Update copies its place to
  // the character.
  m_CharacterAnchor->SetPosition(PositionOf(*m_Character));
  m_RiddenGround.Reset();
  // Only ground that belongs to this world is remembered as ridden. On other ground, or in the
  // air, the anchor alone gives the character's place.
  if (ControlledCollider* c = m_Character->GetCollider(); c && c->IsGrounded())
    if (Transform* ground = c->GetGroundedInfo().GetGroundTransform(); ground && ground->IsChildOf(&transform())) {
      m_RiddenGround.Reset(ground);
      m_RiddenLocalPoint = ground->InverseTransformPoint(PositionOf(*m_Character));
    }
  m_StartTime = time().time;
  m_RotationDuration = a_Time;
  m_StartRotationY = m_AxisTransform->eulerAngles().y;
  // The end angle is not wrapped to 0..360. A start of 270 with a turn of 90 ends at 360, so the
  // blend in Update runs on through 315 instead of swinging back towards 0.
  m_EndRotationY = m_StartRotationY + a_Angle;
  m_IsRotating = true;
  m_PlacedAt = nullptr;
  m_Character->LockMovement(true);
  // The camera keeps to the level's rectangle; a turning world has none until it stops.
  TellTheScene(scene(), "WorldTurnStarted");
  // Every face shows its shadows while it swings through the view.
  for (auto& c : m_SwitchedOff)
    if (c) c->SetEnabled(true);
  m_SwitchedOff.clear();
}

void WorldTurner::Update() {
  if (!m_IsRotating) return;
  const float elapsed = time().time - m_StartTime;
  // Tested before the division below, so a duration of 0 ends the turn at once and a long frame
  // cannot swing past the end angle.
  if (elapsed >= m_RotationDuration) {
    EndTurning();
    return;
  }
  // With a start of 90, an end of 0 and a duration of 1, the angle a quarter of the way through is
  // 90 - 90 * 0.25 = 67.5.
  const float angle = m_StartRotationY + (m_EndRotationY - m_StartRotationY) * elapsed / m_RotationDuration;
  m_AxisTransform->SetRotation(Quat::AngleAxis(angle, Vec3::Up()));
  // Read after the axis has turned, so the point includes both this frame's swing and the
  // platform's own movement.
  if (m_RiddenGround) m_CharacterAnchor->SetPosition(m_RiddenGround->TransformPoint(m_RiddenLocalPoint));
  if (m_Character) m_Character->SetPosition(m_CharacterAnchor->position());
}

void WorldTurner::EndTurning() {
  m_IsRotating = false;
  m_AxisTransform->SetRotation(Quat::AngleAxis(m_EndRotationY, Vec3::Up()));
  if (m_RiddenGround) m_CharacterAnchor->SetPosition(m_RiddenGround->TransformPoint(m_RiddenLocalPoint));
  m_RiddenGround.Reset();
  if (!m_Character) return;
  const Vec3 a = m_CharacterAnchor->position();
  // The character enters the trigger a little before the line, and the turn swings that gap into
  // the depth: 0.3 short of the line in x becomes 0.3 off it in z after 90 degrees. Taking z from
  // the turn point puts the character back on the plane.
  const float z = m_TriggerTransform ? m_TriggerTransform->position().z : a.z;
  m_Character->SetPosition({a.x, a.y, z});
  m_PlacedAt = m_TriggerTransform;
  m_Character->LockMovement(false);
  // Needs the world at its final angle, since it judges each collider by where it stands now. The
  // message goes out after it, when the world, the character and the 2D shapes are all settled.
  UpdateFlatColliders(z);
  TellTheScene(scene(), "WorldTurnEnded");
}

// Takes the axis's present rotation off the point and puts the end rotation on, about the same
// pivot. At 45 degrees of a turn from 0 to 90, the point moves on by the 45 still to come.
Vec3 WorldTurner::PlaceAtTurnEnd(Vec3 a_Point) const {
  if (!m_IsRotating || !m_AxisTransform) return a_Point;
  const Vec3 pivot = m_AxisTransform->position();
  const Quat end = Quat::AngleAxis(m_EndRotationY, Vec3::Up());
  return pivot + end * (m_AxisTransform->rotation().Inverse() * (a_Point - pivot));
}

WorldPlacement WorldTurner::Placement() const {
  WorldPlacement p;
  p.origin = transform().position();
  p.builtOrigin = p.origin;
  if (!m_Prepared) return p;
  // After a turn the root hangs under the axis, so the built pose is worked out from the saved
  // local pose and the home parent as it stands now.
  const Quat built = m_HomeParent ? m_HomeParent->rotation() * m_HomeLocalRotation : m_HomeLocalRotation;
  p.builtOrigin = m_HomeParent ? m_HomeParent->TransformPoint(m_HomeLocalPosition) : m_HomeLocalPosition;
  // The rotation is the difference from the built pose, not the world's own angle: built at 30
  // degrees and now at 120, it is a turn of 90.
  p.rotation = transform().rotation() * built.Inverse();
  return p;
}

void WorldTurner::OnDisable() { RestoreWorld(); }

void WorldTurner::RestoreWorld() {
  if (!m_Prepared) return;
  // Unlocks only when a turn is under way, so a lock taken for something else stays in place.
  if (m_IsRotating && m_Character) m_Character->LockMovement(false);
  m_IsRotating = false;
  m_PlacedAt = nullptr;
  m_RiddenGround.Reset();
  // The root hangs under the axis only after a turn, so a world that has not turned keeps the pose
  // it has now.
  if (transform().parent() == m_AxisTransform) {
    transform().SetParent(m_HomeParent, false);
    transform().SetLocalPositionAndRotation(m_HomeLocalPosition, m_HomeLocalRotation);
  }
  // The axis can go back under the world only once the world has left it; the other way round,
  // each would be the other's parent.
  m_AxisTransform->SetParent(&transform(), false);
  m_AxisTransform->SetLocalPositionAndRotation({}, Quat::Identity());
  UpdateFlatColliders(transform().position().z);
}

// First gives back what the last call switched off, then judges every collider afresh against
// a_PlaneZ. With the plane at 0, a facing collider at depth 1.5 stays on and one at 3 goes off.
void WorldTurner::UpdateFlatColliders(float a_PlaneZ) {
  constexpr float kDepthTolerance = 2;
  for (auto& c : m_SwitchedOff)
    if (c) c->SetEnabled(true);
  m_SwitchedOff.clear();
  for (Collider2D* c : gameObject().GetComponentsInChildren<Collider2D>()) {
    // A collider that something else disabled stays out of the list, so a later pass does not
    // switch it on.
    if (!c->enabled()) continue;
    const Transform& t = c->transform();
    // A face turned by 90 degrees has its right axis along z and fails the test. One turned by 180
    // still lies in the plane and passes.
    const bool facing = std::fabs(t.right().z) < 0.01f && std::fabs(t.up().z) < 0.01f;
    const bool inPlane = facing && std::fabs(t.position().z - a_PlaneZ) <= kDepthTolerance;
    if (inPlane) continue;
    c->SetEnabled(false);
    m_SwitchedOff.emplace_back(c);
  }
}

// ---------------------------------------------------------------- turn point and trigger

// The turner of the world the point sits in: every level built round corners has its own.
WorldTurner* WorldTurnPoint::FindTurner() const {
  if (auto* own = gameObject().GetComponentInParent<WorldTurner>()) return own;
  return scene().FindObjectOfType<WorldTurner>();
}

void WorldTurnPoint::Start() { m_WorldTurner = FindTurner(); }

// Measured from the point's present right axis, so both arms swing round whenever the point itself
// turns.
Vec3 WorldTurnPoint::GetLeftDirection() const { return Quat::AngleAxis(m_LeftAngle, Vec3::Up()) * transform().right(); }
Vec3 WorldTurnPoint::GetRightDirection() const { return Quat::AngleAxis(m_RightAngle, Vec3::Up()) * transform().right(); }

// Finds the arm the character is on and returns the turn that brings the other arm into view on
// the far side. The absolute values make only the line of the arm count, not the side; a tie goes
// to the right arm. With arms at 0 and 270, a character on the left arm gets a turn of -90, which
// moves the left arm to 270, into the depth, and the right arm to 180.
float WorldTurnPoint::TurnAngleFor(Vec3 a_CharacterPosition) const {
  Vec3 d = a_CharacterPosition - transform().position();
  d.y = 0;
  d = d.Normalized();
  float g = std::fabs(Vec3::Dot(d, GetLeftDirection())) > std::fabs(Vec3::Dot(d, GetRightDirection()))
                ? m_RightAngle - m_LeftAngle
                : m_LeftAngle - m_RightAngle;
  // Takes the shorter way round: 270 becomes -90 and -270 becomes 90.
  if (std::fabs(g) > 180) g = g > 0 ? g - 360 : g + 360;
  return g;
}

void WorldTurnPoint::TryTurning(GameObject* a_Object) {
  if (!m_WorldTurner) m_WorldTurner = FindTurner();
  if (m_WorldTurner && a_Object != m_WorldTurner->GetCharacterObject()) return;
  if (!m_WorldTurner) {
    log::Error("Could not find WorldTurner object on WorldTurnPoint script. Cannot turn the world");
    return;
  }
  const float g = TurnAngleFor(a_Object->transform().position());
  m_WorldTurner->StartTurning(transform().position(), &transform(), g, m_RotationDuration);
}

void WorldTurnPoint::TryLeaving(GameObject* a_Object) {
  if (!m_WorldTurner) m_WorldTurner = FindTurner();
  if (!m_WorldTurner || a_Object != m_WorldTurner->GetCharacterObject() || m_WorldTurner->m_IsRotating) return;
  // Once the character has left, the mark goes, so coming back into the trigger counts as walking
  // in.
  if (m_WorldTurner->m_PlacedAt == &transform()) m_WorldTurner->m_PlacedAt = nullptr;
  Vec3 d = a_Object->transform().position() - transform().position();
  d.y = 0;
  if (d.Magnitude() < 0.05f) return;  // out through the top or the bottom
  d = d.Normalized();
  constexpr float kAlongArm = 0.7f;
  // 0.7 is the cosine of about 45 degrees. The sign matters here, unlike in TurnAngleFor: with the
  // arms now at 270 and 180, walking out towards 0 gives dots of 0 and -1, so the world turns
  // back.
  if (Vec3::Dot(d, GetLeftDirection()) > kAlongArm || Vec3::Dot(d, GetRightDirection()) > kAlongArm) return;
  TryTurning(a_Object);
}

bool WorldTurnPoint::TurnUnderWay() const { return m_WorldTurner && m_WorldTurner->m_IsRotating; }

// Both the mark and the place must fit. Beyond 0.3 from the line, with height left out, the
// character counts as walking in even while the mark is set.
bool WorldTurnPoint::PutHereByTheLastTurn(const GameObject* a_Object) const {
  if (!m_WorldTurner || m_WorldTurner->m_PlacedAt != &transform()) return false;
  Vec3 d = a_Object->transform().position() - transform().position();
  d.y = 0;
  return d.Magnitude() < 0.3f;
}

// The trigger turns with the world and the character sits on its edge while it rides
// along; a contact flickering then would start a turn from a half-turned world and leave
// it at an odd angle, so the trigger waits until the turn is over. Nor does the turn's
// own placing of the character on the turning line count as walking in.
void WorldTurnTrigger::OnTriggerEnter(Collider3D* a_Other) {
  if (!m_ActualTurnPoint || !a_Other || m_ActualTurnPoint->TurnUnderWay()) return;
  if (m_ActualTurnPoint->PutHereByTheLastTurn(&a_Other->gameObject())) return;
  m_ActualTurnPoint->TryTurning(&a_Other->gameObject());
}
void WorldTurnTrigger::OnTriggerExit(Collider3D* a_Other) {
  if (m_ActualTurnPoint && a_Other) m_ActualTurnPoint->TryLeaving(&a_Other->gameObject());
}

// ---------------------------------------------------------------- launch

void PlaneLaunchTrigger::Start() { m_Character = FindCharacter(scene()); }

void PlaneLaunchTrigger::OnTriggerEnter(Collider3D* a_Other) {
  if (a_Other && IsCharacter(m_Character, &a_Other->gameObject())) StartLaunch();
}

void PlaneLaunchTrigger::StartLaunch() {
  if (!m_Character) m_Character = FindCharacter(scene());
  if (!m_Character) return;
  if (!m_Goal) {
    log::Info("Goal of PlaneLaunchTrigger is not assigned. Can't launch");
    return;
  }
  // A call during a flight starts a new arc from where the character is now, since the clock and
  // the start position are both taken again.
  m_IsLaunching = true;
  m_StartTime = time().time;
  m_Character->LockMovement(true);
  m_CharacterStartPosition = PositionOf(*m_Character);
}

// The sine adds nothing at either end and the full height halfway: from y 0 to a goal at y 4 with
// a launch height of 2, the middle is at 2 + 2 = 4. Without a goal the arc goes straight up and
// down over the start.
Vec3 PlaneLaunchTrigger::PositionAt(float a_T) const {
  const Vec3 goal = m_Goal ? m_Goal->position() : m_CharacterStartPosition;
  return Vec3::Lerp(m_CharacterStartPosition, goal, a_T) + Vec3::Up() * (std::sin(kPi * a_T) * m_LaunchHeight);
}

void PlaneLaunchTrigger::Update() {
  if (!m_IsLaunching || !m_Character) return;
  const float elapsed = time().time - m_StartTime;
  if (elapsed >= m_Duration) {
    EndLaunch();
    return;
  }
  if (!FlyTowards(PositionAt(elapsed / m_Duration))) {
    EndLaunch();
    return;
  }
  // Taken again on each frame of the flight, so an unlock from elsewhere does not outlast the next
  // update.
  m_Character->LockMovement(true);
}

// The arc is a path, not a series of teleports: a wall or a ledge met on the way stops the
// flight against it, and the character falls or lands from there.
bool PlaneLaunchTrigger::FlyTowards(Vec3 a_Target) {
  auto* capsule = dynamic_cast<ControlledCapsuleCollider*>(m_Character->GetCollider());
  const Vec3 from = PositionOf(*m_Character);
  const Vec3 move = a_Target - from;
  const float length = move.Magnitude();
  // Without a capsule there is nothing to sweep, and a step of almost no length has no direction
  // to divide out, so the character is simply placed.
  if (!capsule || length <= 1e-6f) {
    m_Character->SetPosition(a_Target);
    return true;
  }
  const Vec3 dir = move / length;
  // Swept from a little behind, as the character's own moves are, so a face it touches
  // now counts; what it overlaps at the start of the flight (the pad's floor) does not.
  const float m = capsule->GetMovementCapsuleCastMargin();
  // Starts at the full length of the sweep, so a value that is still unchanged after the loop
  // means the way is free.
  float best = length + m;
  // A hit counts only if its face looks against the motion and it lies at least 0.9 of the margin
  // along the sweep, which is about where the capsule stands now. With a margin of 0.1, a hit at
  // 0.05 is behind the capsule and is passed over.
  for (const RaycastHit& hit : Physics3D::Of(scene()).CapsuleCastAll(
           capsule->GetDownCenter() - dir * m, capsule->GetUpCenter() - dir * m, capsule->GetRadius(), dir, length + m,
           capsule->GetLayerMask(), QueryTriggerInteraction::Ignore, CastStart::SkipOverlaps))
    if (hit.distance >= 0.9f * m && hit.distance < best && Vec3::Dot(hit.normal, dir) < 0) best = hit.distance;
  if (best >= length + m) {
    m_Character->SetPosition(a_Target);
    return true;
  }
  constexpr float kSkin = 0.01f;
  // The margin comes off because the sweep began that far behind. With a margin of 0.1 and a hit
  // at 0.5, the character moves 0.5 - 0.1 - 0.01 = 0.39. The lower limit of 0 keeps a face it
  // already touches from pushing it backwards.
  m_Character->SetPosition(from + dir * std::max(0.0f, best - m - kSkin));
  return false;
}

// Finished, blocked and interrupted flights all end here, so the lock is released in one place.
void PlaneLaunchTrigger::EndLaunch() {
  m_IsLaunching = false;
  if (!m_Character) return;
  m_Character->LockMovement(false);
  if (m_ResetVelocityAfterLaunch) StopCharacter(*m_Character);
}

// A restart (the level switched off and on) must not leave the character locked mid-air.
void PlaneLaunchTrigger::OnDisable() {
  if (m_IsLaunching) EndLaunch();
}

// ---------------------------------------------------------------- teleport

void PlaneTeleportTrigger::Start() { m_Character = FindCharacter(scene()); }
void PlaneTeleportTrigger::OnTriggerEnter(Collider3D* a_Other) { TryTeleport(a_Other ? &a_Other->gameObject() : nullptr); }
void PlaneTeleportTrigger::OnTriggerStay(Collider3D* a_Other) { TryTeleport(a_Other ? &a_Other->gameObject() : nullptr); }

// Entering and staying both lead here, so the button can be pressed at any time while the
// character is in the trigger.
void PlaneTeleportTrigger::TryTeleport(GameObject* a_Object) {
  if (!IsCharacter(m_Character, a_Object)) return;
  PlayerInput* input = m_Character->GetPlayerInput();
  if (!input) return;
  bool exists = false;
  // Looks for the name first, so GetButton is asked only for an element this input has.
  for (const auto& e : input->m_Inputs) exists = exists || e.m_Name == "TeleportEnter";
  if (!exists) return;
  std::shared_ptr<ButtonInput> button = input->GetButton("TeleportEnter");
  if (button && button->m_WasJustPressed) Teleport();
}

// Can also be called as an operation, without the trigger, so it finds the character and checks
// the goal itself.
void PlaneTeleportTrigger::Teleport() {
  if (!m_Character) m_Character = FindCharacter(scene());
  if (!m_Goal) {
    log::Info("Goal of PlaneTeleportTrigger is not assigned. Can't teleport");
    return;
  }
  if (!m_Character) return;
  m_Character->SetPosition(m_Goal->position());
  if (m_ResetVelocityAfterTeleport) StopCharacter(*m_Character);
}

}  // namespace bw
