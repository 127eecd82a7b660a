#include "abilities/grounded_animated_ability_module.h"

#include "abilities/ability_module_fields.h"
#include "character/capsule_moving_collider_solver.h"
#include "character/controlled_capsule_collider.h"

namespace bw {

BW_COMPONENT(GroundedAnimatedAbilityModule, order::Default) { DescribeAbilityModuleFields(t); }

void GroundedAnimatedAbilityModule::ResetState() {
  GroundedControllerAbilityModule::ResetState();
  m_Path.Clear();
  m_StartTime = m_TransitionStartTime = Now();
  m_WasInterrupted = false;
}

void GroundedAnimatedAbilityModule::StartModuleImpl() {
  m_StartTime = m_TransitionStartTime = Now();
  m_WasInterrupted = false;
  if (ControlledCollider* c = m_ControlledColliderBase.get()) c->SetVelocity(Vec2(0, 0));
}

Quat GroundedAnimatedAbilityModule::FollowAnchor(Vec3& o_Displacement) {
  Transform* anchor = m_ReferencePoint->m_Transform.get();
  o_Displacement = anchor->position() - m_ReferencePoint->m_PrevPoint;
  m_Path.Move(o_Displacement);
  Quat q = Quat::FromToRotation(m_ReferencePoint->m_PrevRot * Vec3::Up(), anchor->rotation() * Vec3::Up());
  // The nodes were just carried along, so they turn about where the anchor is now;
  // turning them about its old position would shift them sideways every step.
  m_Path.Rotate(q, anchor->position());
  return q;
}

void GroundedAnimatedAbilityModule::FixedUpdateModule() {
  ControlledCapsuleCollider* collider = m_ControlledCollider.get();
  if (!collider) return;
  const float now = Now();
  const float t0 = m_TransitionStartTime;
  if (m_ReferencePoint && m_ReferencePoint->m_Transform) {
    Transform* anchor = m_ReferencePoint->m_Transform.get();
    std::shared_ptr<CapsuleTransform> copy = collider->GetCapsuleTransformCopy();
    Vec3 d;
    Quat q = FollowAnchor(d);
    copy->Move(d);
    copy->Rotate(q * copy->GetUpDirection(), RotateMethod::FromCenter);
    // The capsule swings with the turning anchor about the anchor point.
    Vec3 rel = m_ReferencePoint->m_PointRelativeToThis;
    copy->Move(q * rel - rel);
    m_ReferencePoint->m_PrevPoint = anchor->position();
    m_ReferencePoint->m_PrevRot = anchor->rotation();
    collider->ApplyCapsuleTransform(*copy);
  }
  collider->SetVelocity(Vec2(0, 0));
  float a = now - t0;
  while (!m_Path.IsDone() && m_Path.m_CurrentPathNode) {
    std::shared_ptr<CapsuleMovementPathNode> node = m_Path.m_CurrentPathNode;
    if (node->m_Duration == 0 || now - m_TransitionStartTime >= node->m_Duration) {
      m_TransitionStartTime += node->m_Duration;
      node->ApplyEntireMovement(collider->GetCapsuleTransform());
      m_Path.IncrementCurrentNode();
      a -= node->m_Duration;
    } else {
      break;
    }
  }
  if (!m_Path.IsDone()) m_Path.ApplyMotion(collider->GetCapsuleTransform(), a);
  // Sampled where the capsule ended up, so the next swing about the anchor starts from
  // the true offset (an offset taken before this step's move would lag by one step).
  if (m_ReferencePoint && m_ReferencePoint->m_Transform)
    m_ReferencePoint->m_PointRelativeToThis =
        collider->GetCapsuleTransform().GetPosition() - m_ReferencePoint->m_Transform->position();
  collider->UpdateContextInfo();
}

void GroundedAnimatedAbilityModule::EndModuleImpl() {
  const float now = Now();
  ControlledCapsuleCollider* collider = m_ControlledCollider.get();
  if (!m_Path.m_PathNodes.empty() && (now - m_StartTime >= m_Path.GetTotalTime() || m_Path.IsDone())) {
    if (m_ReferencePoint && m_ReferencePoint->m_Transform) {
      Vec3 d;
      FollowAnchor(d);
    }
    if (collider) {
      m_Path.ApplyFinalNode(collider->GetCapsuleTransform());
      collider->UpdateContextInfo();
    }
  }
  // A path cut short leaves the capsule where it was; the rest of it is dropped.
  m_Path.Clear();
}

}  // namespace bw
