// Carries the kinematic character with the objects it stands on, hangs from or clings
// to: contact points registered during the character's step are measured in the solver's
// step (after moving level objects ran) and the capsule follows their motion.
#pragma once

#include <vector>

#include "platform/scene/core.h"

namespace bw {

class ControlledCapsuleCollider;

struct MovingColPoint {
  Ref<Transform> m_Transform;  // marker object parented to the touched object
  Vec3 m_PrevPoint;
  Quat m_PrevRot;
  Vec3 m_Normal;               // from the surface toward the character
  Vec3 m_PointRelativeToThis;  // contact point minus capsule centre at registration
};

class CapsuleMovingColliderSolver : public Component {
 public:
  Ref<ControlledCapsuleCollider> m_ControlledCollider;
  bool m_ApplyRotationCorrection = true;
  bool m_ApplyLastMovementAsVelocity = false;
  bool m_DisableDownwardsLastMovement = false;
  bool m_UseEscapeAcceleration = false;
  float m_EscapeAcceleration = 10;
  std::vector<MovingColPoint> m_ColPoints;
  int m_PreviousAmountOfColPoints = 0;
  Vec3 m_LastMovement;

  void Reset() override;
  void Awake() override;
  void FixedUpdate() override;
  void OnDestroy() override;

  void AddColPoint(Transform* a_Parent, Vec3 a_Point, Vec3 a_Normal);
  void ClearColPoints();
  void ExitColpoints();

 private:
  // Forgets the points; their markers become spares for the next step.
  void RetireMarkers();
  // Markers of the last step's points. The character touches the same objects step after
  // step, so a marker on the same object is placed again instead of made anew; the rest
  // go at the next solver step.
  std::vector<Ref<Transform>> m_SpareMarkers;
  Transform* TakeSpareMarker(Transform* a_Parent);
  void DestroySpareMarkers();
};

}  // namespace bw
