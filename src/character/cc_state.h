// What the character touches, refreshed after every move: ground below, a surface beside
// the capsule and a grabbable ledge near the head. Readers check the flag first; the
// other fields keep what the last successful probe found.
#pragma once

#include <vector>

#include "platform/base/math.h"
#include "platform/physics/physics3d.h"
#include "platform/base/ref.h"

namespace bw {

class ControlledCapsuleCollider;

class CState {
 public:
  // Unit tangent of a surface in the X/Y plane pointing along a_InitialDirection.
  static Vec2 GetDirectionAlongNormal(Vec2 a_InitialDirection, Vec2 a_Normal);
  // The z component of the normal is ignored and the result has z 0, which keeps it in the plane
  // of play.
  static Vec3 GetDirectionAlongNormal(Vec3 a_InitialDirection, Vec3 a_Normal);
};

// Abstract reading of the ground: the flag is a plain field, while the values behind it come from
// the implementation, here CCGroundedInfo.
class CGroundedInfo {
 public:
  virtual ~CGroundedInfo() = default;
  bool m_IsGrounded = false;
  virtual Vec3 GetPoint() const = 0;
  virtual Vec2 GetNormal() const = 0;
  virtual Vec2 GetWalkDirection(Vec2 a_Speed) const = 0;
  virtual Transform* GetGroundTransform() const = 0;
  // Can be true while m_IsGrounded is true, since the foot may rest on a corner with nothing
  // straight below its centre.
  virtual bool IsDangling() const = 0;
};

class CSideCastInfo {
 public:
  virtual ~CSideCastInfo() = default;
  bool m_HasHitSide = false;
  // How many of the three parallel wall rays hit, from 0 to 3; it is 0 when the surface leans
  // outside the range between the grounded and wall angle limits.
  int m_WallCastCount = 0;
  RaycastHit m_MostValidHit;
  // Sweep distance less the side cast margin, kept apart from m_MostValidHit because that hit may
  // come from a short refining ray.
  float m_Distance = 0;
  virtual Vec2 GetSideNormal() const = 0;
  virtual Vec3 GetSidePoint() const = 0;
  virtual float GetDistance() const = 0;
  virtual Transform* GetWallTransform() const = 0;
};

class CEdgeCastInfo {
 public:
  virtual ~CEdgeCastInfo() = default;
  bool m_HasHitEdge = false;
  virtual Vec3 GetUpDirection() const = 0;
  virtual Vec3 GetProposedHeadPoint() const = 0;
  virtual Vec3 GetWallNormal() const = 0;
  virtual Vec3 GetEdgeNormal() const = 0;
  virtual Vec3 GetEdgePoint() const = 0;
  virtual Transform* GetEdgeTransform() const = 0;
};

class CCGroundedInfo : public CGroundedInfo {
 public:
  // Not owned. Init has to run before the first update, which dereferences this pointer without a
  // check.
  ControlledCapsuleCollider* m_CapsuleCollider = nullptr;
  // Rebuilt on each update; holds the hits that can carry the capsule, or one composed hit when it
  // rests between two corners.
  std::vector<RaycastHit> m_ValidHits;
  RaycastHit m_MostValidHit;

  void Init(ControlledCapsuleCollider* a_CapsuleCollider) { m_CapsuleCollider = a_CapsuleCollider; }
  void UpdateWithCollisions(const std::vector<RaycastHit>& a_Collisions);

  Vec3 GetPoint() const override;
  Vec2 GetNormal() const override;
  Vec2 GetWalkDirection(Vec2 a_Speed) const override;
  // Does not look at m_IsGrounded, so off the ground it still refers to the last ground found.
  Transform* GetGroundTransform() const override { return m_MostValidHit.transform(); }
  bool IsDangling() const override;

 private:
  // On success it appends the composed hit to m_ValidHits, and the caller relies on that entry
  // being there.
  bool RestsInANotch(Vec3 a_Down, float a_MaxAngle);
};

class CCSideCastInfo : public CSideCastInfo {
 public:
  ControlledCapsuleCollider* m_CapsuleCollider = nullptr;

  void Init(ControlledCapsuleCollider* a_CapsuleCollider) { m_CapsuleCollider = a_CapsuleCollider; }
  void UpdateWithCollisions(const std::vector<RaycastHit>& a_LeftHitResults,
                            const std::vector<RaycastHit>& a_RightHitResults);

  Vec2 GetSideNormal() const override { return m_MostValidHit.normal.xy(); }
  Vec3 GetSidePoint() const override { return m_MostValidHit.point; }
  float GetDistance() const override { return m_Distance; }
  Transform* GetWallTransform() const override { return m_MostValidHit.transform(); }

 private:
  void WallCast(const RaycastHit& a_SidecastHit);
};

class CCEdgeCastInfo : public CEdgeCastInfo {
 public:
  ControlledCapsuleCollider* m_CapsuleCollider = nullptr;
  Vec3 m_UpDirection;
  // Centre of the upper sphere in the proposed pose at the ledge, not the top of the head, which
  // lies one radius further along m_UpDirection.
  Vec3 m_ProposedHeadPosition;
  Vec3 m_WallNormal;
  Vec3 m_EdgePoint;
  Vec3 m_EdgeNormal;
  Ref<Transform> m_EdgeTransform;

  void Init(ControlledCapsuleCollider* a_CapsuleCollider) { m_CapsuleCollider = a_CapsuleCollider; }
  void UpdateWithCollisions();

  Vec3 GetUpDirection() const override { return m_UpDirection; }
  Vec3 GetProposedHeadPoint() const override { return m_ProposedHeadPosition; }
  Vec3 GetWallNormal() const override { return m_WallNormal; }
  Vec3 GetEdgeNormal() const override { return m_EdgeNormal; }
  Vec3 GetEdgePoint() const override { return m_EdgePoint; }
  Transform* GetEdgeTransform() const override { return m_EdgeTransform.get(); }
};

class CCState : public CState {
 public:
  CCGroundedInfo m_GroundedInfo;
  CCSideCastInfo m_SideCastInfo;
  CCEdgeCastInfo m_EdgeCastInfo;

  void Init(ControlledCapsuleCollider* a_CapsuleCollider);
  void UpdateGroundedInfo(const std::vector<RaycastHit>& a_RaycastHits) { m_GroundedInfo.UpdateWithCollisions(a_RaycastHits); }
  // Both lists may be empty, which simply lowers the side flag; when both have hits the nearest
  // one wins, and the left list wins a tie.
  void UpdateSideCastInfo(const std::vector<RaycastHit>& a_LeftHitResults, const std::vector<RaycastHit>& a_RightHitResults) {
    m_SideCastInfo.UpdateWithCollisions(a_LeftHitResults, a_RightHitResults);
  }
  void UpdateEdgeCastInfo() { m_EdgeCastInfo.UpdateWithCollisions(); }

  // a_Start: movement sweeps pass over distance-0 hits and skip the start-overlap test.
  static std::vector<RaycastHit> CorrectCapsuleCastAll(Scene& a_Scene, Vec3 a_Bot, Vec3 a_Top, float a_Rad, Vec3 a_Direction,
                                                       float a_Distance, LayerMask a_LayerMask,
                                                       CastStart a_Start = CastStart::ReportOverlaps);
  // Reports whether anything blocks the sweep while ignoring hits at distance 0, so it suits
  // movement tests but cannot tell whether the start pose is free.
  static bool CorrectCapsuleCast(Scene& a_Scene, Vec3 a_Bot, Vec3 a_Top, float a_Rad, Vec3 a_Direction, float a_Distance,
                                 LayerMask a_LayerMask);
};

}  // namespace bw
