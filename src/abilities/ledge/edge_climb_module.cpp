/*
 * Moves the capsule over a ledge along a timed path that is built and tested before the climb
 * starts. IsApplicable has two roles: when idle it checks contact, steering and slope, then
 * generates the path; when active it decides whether the climb goes on. StartModuleImpl ties a
 * reference point to an anchor object at the edge, and the active check reads the ledge's tilt
 * from it. EndModuleImpl stops the capsule unless the climb was interrupted.
 */
#include "abilities/ledge/edge_climb_module.h"

#include "abilities/ability_module_fields.h"
#include "abilities/jump/module_inputs.h"
#include "character/capsule_moving_collider_solver.h"
#include "character/cc_state.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"

namespace bw {

BW_COMPONENT(EdgeClimbModule, order::Default) {
  DescribeAbilityModuleFields(t);
  BW_FIELDS(t, m_MoveUpTime, m_MoveSideTime, m_MoveUpMargin, m_MoveSideDistance);
}

using Dir = DirectionInput::Direction;

namespace {
float AngleFromWorldUp(Vec3 a_Direction) { return Vec3::Angle(a_Direction, Vec3::Up()); }
}  // namespace

// Each node is duplicated from the last and the working copy is carried through the same poses, so
// every stage starts where the previous one ended. The real capsule is not moved here.
void EdgeClimbModule::GeneratePath() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c) return;
  const CEdgeCastInfo& e = c->GetEdgeCastInfo();
  std::shared_ptr<CapsuleTransform> copy = c->GetCapsuleTransformCopy();
  m_Path.Clear();
  auto grip = m_Path.CreateFirstNode(*copy);
  grip->m_Duration = 0;
  grip->m_RotateMethod = RotateMethod::FromCenter;
  grip->m_ResizeMethod = CapsuleResizeMethod::FromCenter;

  // The head just off the wall face, upright along the ledge.
  copy->SetUpCenter(e.GetProposedHeadPoint() + e.GetWallNormal() * 0.03f);
  // The head is placed first and the turn pivots on it, so rotating does not shift it off the
  // proposed point.
  copy->Rotate(e.GetUpDirection(), RotateMethod::FromTop);
  auto hang = m_Path.DuplicateAndAddLastNode();
  hang->CopyFromTransform(*copy);
  hang->m_Duration = 0;

  // Rise along the capsule's own axis until its bottom clears the ledge surface.
  auto rise = m_Path.DuplicateAndAddLastNode();
  rise->m_Duration = m_MoveUpTime;
  const Vec3 n = e.GetEdgeNormal();
  const Vec3 up = copy->GetUpDirection();
  const float along = Vec3::Dot(n, up);
  // Example for a flat ledge at height 10 with the lower centre at 8, radius 0.5 and margin 0.05:
  // t = 10 - (8 - 0.5 - 0.05) = 2.55, which leaves the capsule's bottom at 10.05. Dividing by
  // along corrects for a tilted capsule axis; when the axis is parallel to the surface there is no
  // rise, which avoids a division by zero.
  const float t = along != 0 ? (Vec3::Dot(n, e.GetEdgePoint()) -
                                (Vec3::Dot(n, copy->GetDownCenter()) - c->GetRadius() - m_MoveUpMargin)) /
                                   along
                             : 0;
  rise->m_Position = hang->m_Position + up * t;
  rise->ApplyEntireMovement(*copy);

  // Stand up on the ledge from the feet.
  auto stand = m_Path.DuplicateAndAddLastNode();
  stand->m_Duration = 0;
  stand->m_UpDirection = m_CharacterController && m_CharacterController->GetAlignsToGround() ? n : Vec3::Up();
  stand->m_RotateMethod = RotateMethod::FromBottom;
  stand->ApplyEntireMovement(*copy);
  // Turning about the feet can shift the position, so it is read back; the step node is duplicated
  // from this one and adds its offset to it.
  stand->m_Position = copy->GetPosition();

  // Step across the ledge surface, away from the wall face.
  auto step = m_Path.DuplicateAndAddLastNode();
  step->m_Duration = m_MoveSideTime;
  // With wall normal (1, 0) and a level ledge the default step is (-0.5, 0); on a sloped ledge it
  // follows the slope.
  step->m_Position += CState::GetDirectionAlongNormal(-e.GetWallNormal(), n) * m_MoveSideDistance;
  step->ApplyEntireMovement(*copy);
}

bool EdgeClimbModule::IsApplicable() {
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c || !m_CharacterController) return false;
  const float maxAngle = c->GetMaxGroundedAngle();
  if (GetIsActive()) {
    if (m_ReferencePoint && m_ReferencePoint->m_Transform &&
        AngleFromWorldUp(m_ReferencePoint->m_Transform->rotation() * Vec3::Up()) >= maxAngle)
      return false;  // the ledge has tilted too far to stand on
    if (m_WasInterrupted) return false;
    // Only the rise and the step have a duration, 0.25 + 0.15 = 0.4 seconds with the defaults.
    if (Now() - m_StartTime >= m_Path.GetTotalTime()) return false;
    return m_Path.m_CurrentPathNode != nullptr;
  }
  if (c->IsGrounded() || !c->IsTouchingEdge()) return false;
  const CEdgeCastInfo& e = c->GetEdgeCastInfo();
  if (module_inputs::MoveDirection(*this) != Dir::Up) {
    auto move = GetDirInput("Move");
    const Vec3 w = e.GetWallNormal();
    // Besides a plain Up, steering into the wall starts the climb, hence the negated normal.
    if (!move || !move->IsInThisDirection(Vec2(-w.x, -w.y))) return false;
  }
  if (AngleFromWorldUp(e.GetEdgeNormal()) >= maxAngle) return false;
  GeneratePath();
  c->CheckForUpdatedPosition();
  return m_Path.IsPossible(c->GetCapsuleTransform());
}

void EdgeClimbModule::DisposeAnchor() {
  if (Transform* t = m_Anchor.get()) scene().Destroy(&t->gameObject());
  m_Anchor = {};
}

void EdgeClimbModule::StartModuleImpl() {
  GroundedAnimatedAbilityModule::StartModuleImpl();
  ControlledCapsuleCollider* c = m_ControlledCollider.get();
  if (!c) return;
  const CEdgeCastInfo& e = c->GetEdgeCastInfo();
  // The previous anchor goes first, since m_Anchor is about to be overwritten and is the only
  // handle kept to it.
  DisposeAnchor();
  GameObject* anchor = scene().CreateObject("EdgeClimbAnchor", e.GetEdgeTransform());
  anchor->transform().SetPosition(e.GetEdgePoint());
  m_Anchor = Ref<Transform>(&anchor->transform());
  if (!m_ReferencePoint) m_ReferencePoint = std::make_shared<MovingColPoint>();
  m_ReferencePoint->m_Transform = m_Anchor;
  m_ReferencePoint->m_PrevPoint = anchor->transform().position();
  m_ReferencePoint->m_PrevRot = anchor->transform().rotation();
  m_ReferencePoint->m_Normal = e.GetEdgeNormal();
  c->CheckForUpdatedPosition();
  // The capsule's offset from the edge point, taken after CheckForUpdatedPosition so that it
  // starts from the current position.
  m_ReferencePoint->m_PointRelativeToThis = c->GetCapsuleTransform().GetPosition() - e.GetEdgePoint();
}

void EdgeClimbModule::EndModuleImpl() {
  // Read before the base class ends the module, so the choice below does not depend on what that
  // call does to the flag.
  const bool interrupted = m_WasInterrupted;
  GroundedAnimatedAbilityModule::EndModuleImpl();
  if (!interrupted)
    if (ControlledCapsuleCollider* c = m_ControlledCollider.get()) c->SetVelocity(Vec2(0, 0));
}

std::string EdgeClimbModule::GetSpriteState() { return Now() - m_StartTime < m_MoveUpTime ? "WallRun" : "Run"; }

// The anchor sits under the ledge's object, so it would not go away together with this module's
// object.
void EdgeClimbModule::OnDestroy() { DisposeAnchor(); }

}  // namespace bw
