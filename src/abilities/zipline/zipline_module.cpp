/*
 * Catches a line near the capsule, carries the character along it and lets go again. While no ride
 * is on, IsApplicable looks for a line and sets m_IsSkating, which selects the sphere that
 * GetAttachPoint and SetAttachPoint work with. StartModuleImpl searches again and stores the line,
 * and FixedUpdateModule then moves along it and snaps back onto it. A blocked snap sets
 * m_LostLine, which makes the next IsApplicable refuse the ride.
 */
#include "abilities/zipline/zipline_module.h"

#include "abilities/ability_module_fields.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"
#include "input/button_input.h"
#include "input/direction_input.h"
#include "level_objects/zipline/zipline.h"
#include "platform/physics/physics3d.h"

namespace bw {

BW_COMPONENT(ZiplineModule, order::Default) {
  DescribeAbilityModuleFields(t);
  BW_FIELDS(t, m_ZiplineReachRadius, m_MaxSpeed, m_DownhillAcceleration, m_UphillAcceleration, m_Deceleration,
               m_ZiplineMask, m_ZiplineClimbCoolDown, m_CanReleaseZiplineWithInput, m_CanJumpFromZipline);
}

namespace {
Vec3 To3(Vec2 v) { return Vec3(v.x, v.y, 0); }
Vec2 To2(Vec3 v) { return Vec2(v.x, v.y); }
}  // namespace

void ZiplineModule::ResetState() {
  GroundedControllerAbilityModule::ResetState();
  m_LastZiplineClimbTime = 0;
  m_IsSkating = false;
  m_CurrentZipline.Reset();
  m_LostLine = false;
}

Vec3 ZiplineModule::GetAttachPoint() const {
  const ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c) return Vec3();
  return m_IsSkating ? c->GetDownCenter(false) : c->GetUpCenter(false);
}

void ZiplineModule::SetAttachPoint(Vec3 a_Point) {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c) return;
  if (m_IsSkating)
    c->SetDownCenter(a_Point);
  else
    c->SetUpCenter(a_Point);
}

Zipline* ZiplineModule::FindZipline() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c) return nullptr;
  Physics3D& physics = Physics3D::Of(scene());
  float bestDist = m_ZiplineReachRadius;
  Zipline* best = nullptr;
  // The query reaches twice as far as a grab, so a line whose volume is just off still
  // counts; the distance to the line itself decides.
  const auto search = [&](Vec3 a_Center, bool a_SkateLines) {
    for (Collider3D* col : physics.OverlapSphere(a_Center, 2 * m_ZiplineReachRadius, m_ZiplineMask,
                                                  QueryTriggerInteraction::Collide)) {
      Zipline* line = col->gameObject().GetComponent<Zipline>();
      if (!line || !line->IsAlive() || !line->enabled() || line->IsSkateLine() != a_SkateLines) continue;
      const Zipline::Frame f = line->GetFrame(a_Center);
      if (!f.LiesInPlane(a_Center.z)) continue;
      const float d = f.DistToClosest(a_Center);
      if (d <= bestDist) {
        bestDist = d;
        best = line;
      }
    }
  };
  search(c->GetUpCenter(false), false);
  search(c->GetDownCenter(false), true);
  return best;
}

bool ZiplineModule::IsApplicable() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c || !m_CharacterController) return false;
  if (!m_IsActive) {
    // Just after a ride the capsule may still be within reach of the line, which could otherwise
    // catch it again at once.
    if (Now() - m_LastZiplineClimbTime < m_ZiplineClimbCoolDown) return false;
    // Lines are caught on the way down, never while rising through them.
    if (c->GetVelocity().y > 0) return false;
  }
  // Checked for grabbing as well as riding, so holding a release input also keeps the character
  // from catching a line.
  if (m_CanReleaseZiplineWithInput) {
    if (DoesInputExist("ClimbRelease"))
      if (auto release = GetButtonInput("ClimbRelease"); release && release->m_IsPressed) return false;
    if (DoesInputExist("Move"))
      if (auto move = GetDirInput("Move"); move && move->m_Direction == DirectionInput::Direction::Down) return false;
  }
  if (c->IsGrounded()) return false;
  if (m_IsActive) {
    const Zipline* line = m_CurrentZipline.get();
    if (!line || m_LostLine) return false;
    const Zipline::Frame f = line->GetFrame(GetAttachPoint());
    if (f.DistToClosest(GetAttachPoint()) > m_ZiplineReachRadius || !f.LiesInPlane(GetAttachPoint().z)) return false;
    // The distance is taken towards the end the ride is heading for, so the same spot can end a
    // ride one way and allow it the other way.
    return f.DistToEnd(f.TravelVelocity(To3(c->GetVelocity()))) >= line->GetLetGoDistance();
  }
  const Zipline* line = FindZipline();
  if (!line) return false;
  // Must be set before GetAttachPoint is called, since it decides which sphere the distance to the
  // line is measured from.
  m_IsSkating = line->IsSkateLine();
  const Vec3 p = GetAttachPoint();
  return c->GetCapsuleTransform().CanMove(line->GetClosestPointOnZipline(p) - p, false);
}

bool ZiplineModule::SnapOntoLine(const Zipline& a_Line) {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  const Vec3 p = GetAttachPoint();
  Vec3 delta = a_Line.GetClosestPointOnZipline(p) - p;
  delta.z = 0;  // the rider keeps to its plane
  // Already on the line, so there is nothing to move or to test for obstacles.
  if (delta.SqrMagnitude() == 0) return true;
  // A line carried into a wall must not pull the capsule in with it.
  if (!c->GetCapsuleTransform().CanMove(delta, false)) return false;
  SetAttachPoint(p + delta);
  return true;
}

void ZiplineModule::StartModuleImpl() {
  m_LostLine = false;
  // The check kept only m_IsSkating and not the line it found, so the search is repeated here. If
  // it finds nothing, m_CurrentZipline stays empty and the next check ends the ride.
  Zipline* line = FindZipline();
  m_CurrentZipline.Reset(line);
  if (!line) return;
  m_IsSkating = line->IsSkateLine();
  if (!SnapOntoLine(*line)) m_LostLine = true;
  m_ControlledCollider->UpdateContextInfo();
}

void ZiplineModule::EndModuleImpl() {
  m_LastZiplineClimbTime = Now();
  m_CurrentZipline.Reset();
}

bool ZiplineModule::TryZiplineJump() {
  GroundedCharacterController* controller = m_CharacterController.get();
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!controller || !c) return false;
  if (controller->DidJustJump() || !controller->GetJumpIsCached()) return false;
  // Keeps the horizontal speed of the ride and replaces the vertical speed with that of the jump.
  controller->Jump(Vec2(c->GetVelocity().x, controller->GetJumpVelocity()), true, true, true);
  // Moves the capsule now, because FixedUpdateModule returns right after a jump and never reaches
  // its own move.
  c->UpdateWithVelocity(c->GetVelocity());
  return true;
}

void ZiplineModule::FixedUpdateModule() {
  if (m_CanJumpFromZipline && TryZiplineJump()) {
    EndModule();
    return;
  }
  const Zipline* line = m_CurrentZipline.get();
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!line || !c) return;
  const float dt = time().fixedDeltaTime;
  const Zipline::Frame f = line->GetFrame(GetAttachPoint());
  Vec3 v = f.TravelVelocity(To3(c->GetVelocity()));
  const Vec3 d = f.TravelDirection(v);
  // With a step of 0.02 s, downhill adds 0.44, uphill 0.12, and braking takes off 0.36. The speed
  // can pass the cap by less than one gain: 10.9 becomes 11.34, then 10.98 on the following step.
  if (v.Magnitude() < m_MaxSpeed)
    v += d * ((d.y > 0 ? m_UphillAcceleration : m_DownhillAcceleration) * dt);
  else
    v -= d * (m_Deceleration * dt);
  // Blocked ahead: wait on the line rather than be pushed off it.
  if (!c->GetCapsuleTransform().CanMove(v * dt, false)) v = Vec3();
  c->UpdateWithVelocity(To2(v));
  // A step is a straight move, so where the line bends or has itself moved the attach point ends
  // up beside it and has to be pulled back.
  if (!SnapOntoLine(*line)) m_LostLine = true;
  c->UpdateContextInfo();
}

void ZiplineModule::PlaceMovingColPoint() {
  const Zipline* line = m_CurrentZipline.get();
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (line && c) c->AddColPoint(line->GetColPointTransform(), GetAttachPoint(), Vec3::Up());
}

Vec2 ZiplineModule::GetCurrentVisualUp() {
  if (const Zipline* line = m_CurrentZipline.get()) return To2(line->GetUpDirection(GetAttachPoint()));
  return Vec2(0, 1);
}

}  // namespace bw
