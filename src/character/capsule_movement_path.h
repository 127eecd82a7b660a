// A short timed sequence of capsule poses that animated abilities play instead of
// simulating velocity (climbing onto a ledge, for instance).
#pragma once

#include <memory>
#include <vector>

#include "character/capsule_transform.h"

namespace bw {

struct CapsuleMovementPathNode {
  float m_Duration = 0;  // time to reach this node from the previous one
  Vec3 m_Position;
  Vec3 m_UpDirection;
  float m_Length = 0;
  CapsuleResizeMethod m_ResizeMethod = CapsuleResizeMethod::FromCenter;
  RotateMethod m_RotateMethod = RotateMethod::FromCenter;

  void CopyFromTransform(const CapsuleTransform& a_Transform);
  void CopyFromPathNode(const CapsuleMovementPathNode& a_PathNode);
  void InterpolationBetweenTwoNodes(const CapsuleMovementPathNode& a_PathNode1, const CapsuleMovementPathNode& a_PathNode2,
                                    float a_Factor);
  bool CanApplyEntireMovement(const CapsuleTransform& a_Transform) const;
  void ApplyEntireMovement(CapsuleTransform& a_Transform) const;
};

class CapsuleMovementPath {
 public:
  // Nodes are shared so a node handed out stays valid while the list grows.
  std::vector<std::shared_ptr<CapsuleMovementPathNode>> m_PathNodes;
  std::shared_ptr<CapsuleMovementPathNode> m_CurrentPathNode;  // null: finished or empty
  int m_CurrentIndex = 0;

  std::shared_ptr<CapsuleMovementPathNode> CreateFirstNode(const CapsuleTransform& a_Transform);
  void AddNode(std::shared_ptr<CapsuleMovementPathNode> a_Node);
  std::shared_ptr<CapsuleMovementPathNode> DuplicateAndAddLastNode();
  void IncrementCurrentNode();
  bool CanApplyMotion(const CapsuleTransform& a_Transform, float a_Time) const;
  void ApplyMotion(CapsuleTransform& a_Transform, float a_Time) const;
  void ApplyFinalNode(CapsuleTransform& a_Transform) const;
  bool IsDone() const { return m_CurrentPathNode == nullptr; }
  float GetTotalTime() const;
  void Move(Vec3 a_Difference);
  void Rotate(Quat a_Rotation, Vec3 a_Pivot);
  void Clear();
  bool IsPossible(const CapsuleTransform& a_Transform) const;

 private:
  // The pose to test or apply at a_Time into the current node.
  CapsuleMovementPathNode PoseAt(float a_Time) const;
};

}  // namespace bw
