// The character's kinematic capsule: sweeps itself through the level each fixed step,
// slides along what it meets, keeps only the unblocked part of its velocity and
// refreshes the contact probes after every move.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "character/capsule_transform.h"
#include "character/cc_state.h"
#include "character/controlled_collider.h"

namespace bw {

class CapsuleMovingColliderSolver;

// One collision met during a move.
struct CapsuleCollisionOccurrance {
  Ref<Transform> m_Transform;
  Vec3 m_Point;
  Vec3 m_Normal;
  Vec3 m_IncomingVelocity;  // remaining displacement of the step before the collision
  Vec3 m_OutgoingVelocity;  // ... after sliding
  Vec3 m_VelocityLoss;
  Vec2 m_IncomingVelocityPure;  // per second
  Vec2 m_OutgoingVelocityPure;
  Vec2 m_VelocityLossPure;  // impact strength, read by landing effects
};

class ControlledCapsuleCollider : public ControlledCollider {
 public:
  ControlledCapsuleCollider();
  ~ControlledCapsuleCollider() override;

  float m_MinimumViableVelocity = 0.01f;
  Ref<CapsuleMovingColliderSolver> m_CapsuleMovingColliderSolver;
  float m_Length = 1.5f;
  float m_PrevLength = 0;
  float m_Radius = 0.25f;
  float m_MaximumGroundedAngle = 45.5f;
  float m_MaximumWallAngle = 105.5f;
  float m_MaxGrabAngle = 45.5f;
  float m_MaxEdgeAlignAngle = 105.5f;
  float m_GroundedCheckDistance = 0.05f;
  float m_SideCastDistance = 0.05f;
  float m_WallCastDistance = 0.05f;
  float m_EdgeCastHorizontalDistance = 0.07f;
  float m_EdgeCastVerticalDistance = 0.4f;
  float m_EdgeAlignProbeDistance = 1.0f;
  float m_MovementCapsuleCastMargin = 0.5f;
  float m_GroundedMargin = 0.05f;
  float m_SideCastMargin = 0.05f;
  float m_WallCastMargin = 0.25f;
  float m_EdgeCastVerticalMargin = 0.05f;
  float m_RotateCastMargin = 0.02f;
  float m_ResizeCastMargin = 0.02f;
  float m_OptionalMoveCastMargin = 0.04f;
  std::vector<CapsuleCollisionOccurrance> m_Collisions;
  std::unique_ptr<CCState> m_State;
  std::shared_ptr<CapsuleTransform> m_CapsuleTransform;

  void Reset() override;
  void Awake() override;
  void Update() override;

  // ControlledCollider
  void SetPosition(Vec3 a_Position) override;
  void SetRotation(Quat a_Rotation) override;
  void UpdateWithVelocity(Vec2 a_Velocity) override;
  void UpdateContextInfo() override;
  bool IsGrounded() const override { return m_State->m_GroundedInfo.m_IsGrounded; }
  const CGroundedInfo& GetGroundedInfo() const override { return m_State->m_GroundedInfo; }
  bool IsCompletelyTouchingWall() const override { return m_State->m_SideCastInfo.m_WallCastCount > 2; }
  bool IsPartiallyTouchingWall() const override { return m_State->m_SideCastInfo.m_WallCastCount > 1; }
  const CSideCastInfo& GetSideCastInfo() const override { return m_State->m_SideCastInfo; }
  bool IsTouchingEdge() const override { return m_State->m_EdgeCastInfo.m_HasHitEdge; }
  const CEdgeCastInfo& GetEdgeCastInfo() const override { return m_State->m_EdgeCastInfo; }
  void AddColPoint(Transform* a_Parent, Vec3 a_Point, Vec3 a_Normal) override;
  void ClearColPoints() override;
  bool CanAlignWithNormal(Vec3 a_Normal, RotateMethod a_Method) override;
  void RotateToAlignWithNormal(Vec3 a_Normal, RotateMethod a_Method) override;

  // The swept move with sliding: a_Velocity is this step's displacement, o_PureVel the
  // velocity per second, rewritten to its unblocked part.
  void TryMove(Vec3 a_Velocity, Vec2& o_PureVel);
  // Keeps a walking character on the ground over crests and down slopes: moves the
  // capsule down onto walkable ground found within a_MaxDistance. False when none.
  bool SnapToGround(float a_MaxDistance);
  // Picks up positions written to the scene object from outside.
  void CheckForUpdatedPosition();

  CapsuleTransform& GetCapsuleTransform();
  std::shared_ptr<CapsuleTransform> GetCapsuleTransformCopy();
  void ApplyCapsuleTransform(const CapsuleTransform& a_CapsuleTransform);
  Vec3 GetUpDirection() const { return m_CapsuleTransform->GetUpDirection(); }
  Vec3 GetUpCenter(bool a_UseOriginalLength = false) const { return m_CapsuleTransform->GetUpCenter(a_UseOriginalLength); }
  Vec3 GetDownCenter(bool a_UseOriginalLength = false) const { return m_CapsuleTransform->GetDownCenter(a_UseOriginalLength); }
  void SetUpCenter(Vec3 a_Position) { m_CapsuleTransform->SetUpCenter(a_Position); }
  void SetDownCenter(Vec3 a_Position) { m_CapsuleTransform->SetDownCenter(a_Position); }
  float GetLength() const { return m_CapsuleTransform->GetLength(); }
  void SetLength(float a_Length, CapsuleResizeMethod a_Method, CapsuleResizeMethod a_RestoreMethod) {
    m_CapsuleTransform->SetLength(a_Length, a_Method, a_RestoreMethod);
  }
  bool CanBeResized(float a_Length, CapsuleResizeMethod a_Method) const {
    return m_CapsuleTransform->CanBeResized(a_Length, a_Method);
  }
  const std::vector<CapsuleCollisionOccurrance>& GetCollisionInfo() const { return m_Collisions; }
  CapsuleMovingColliderSolver* GetMovementSolver() const { return m_CapsuleMovingColliderSolver.get(); }
  const CCState& GetState() const { return *m_State; }

  float GetDefaultLength() const { return m_Length; }
  float GetRadius() const { return m_Radius; }
  float GetMaxGroundedAngle() const { return m_MaximumGroundedAngle; }
  float GetMaxWallAngle() const { return m_MaximumWallAngle; }
  float GetMaxGrabAngle() const { return m_MaxGrabAngle; }
  float GetMaxEdgeAlignAngle() const { return m_MaxEdgeAlignAngle; }
  float GetWallCastDistance() const { return m_WallCastDistance; }
  float GetEdgeCastHorizontalDistance() const { return m_EdgeCastHorizontalDistance; }
  float GetEdgeCastVerticalDistance() const { return m_EdgeCastVerticalDistance; }
  float GetEdgeAlignProbeDistance() const { return m_EdgeAlignProbeDistance; }
  float GetMovementCapsuleCastMargin() const { return m_MovementCapsuleCastMargin; }
  float GetGroundedMargin() const { return m_GroundedMargin; }
  float GetSideCastMargin() const { return m_SideCastMargin; }
  float GetWallCastMargin() const { return m_WallCastMargin; }
  float GetEdgeCastVerticalMargin() const { return m_EdgeCastVerticalMargin; }
  float GetRotateCastMargin() const { return m_RotateCastMargin; }
  float GetResizeCastMargin() const { return m_ResizeCastMargin; }
  float GetOptionalMoveCastMargin() const { return m_OptionalMoveCastMargin; }

 private:
  // What the contact probes depend on. The same pose in a world that has not changed
  // (for the layers probed) gives the same contacts, so a repeated probe is skipped: the
  // controller refreshes them at the start of every step and after every move.
  struct ProbeKey {
    Vec3 m_Position, m_Up;
    Quat m_Rotation;
    float m_CapsuleLength = 0;
    int m_ResizeMethod = 0;
    uint32_t m_Mask = 0;
    uint64_t m_WorldVersion = 0;
    float m_Tunables[18] = {};
    bool operator==(const ProbeKey& o) const;
  };
  ProbeKey MakeProbeKey(Physics3D& a_Physics) const;
  bool ProbeIsCurrent(Physics3D& a_Physics) const { return m_HasProbe && MakeProbeKey(a_Physics) == m_Probe; }
  ProbeKey m_Probe;
  bool m_HasProbe = false;
  void ProbeContacts(Physics3D& a_Physics);

  enum class FaceCheck { UseSweep, UseFace, Grazing };
  FaceCheck CheckFace(Physics3D& a_Physics, const RaycastHit& a_Hit, Vec3 a_Displacement);
  bool m_Initialised = false;
  Vec3 m_LastFaceNormal;
};

}  // namespace bw
