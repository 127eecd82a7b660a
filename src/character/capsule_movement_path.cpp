/*
 * Builds a list of capsule poses and plays it back onto a CapsuleTransform. A path starts from the
 * capsule's present pose and grows by appending nodes, often copies of the last one that are then
 * edited. Playback blends from the previous node to the current one. The path keeps no clock: the
 * caller passes the time since the current node began and calls IncrementCurrentNode to go on.
 */
#include "character/capsule_movement_path.h"

#include "platform/base/log.h"

namespace bw {

void CapsuleMovementPathNode::CopyFromTransform(const CapsuleTransform& a_Transform) {
  m_Position = a_Transform.GetPosition();
  m_UpDirection = a_Transform.GetUpDirection();
  m_Length = a_Transform.GetLength();
}

void CapsuleMovementPathNode::CopyFromPathNode(const CapsuleMovementPathNode& a_PathNode) { *this = a_PathNode; }

// Blends position, up direction and length only; the duration and both methods stay as this node
// had them.
void CapsuleMovementPathNode::InterpolationBetweenTwoNodes(const CapsuleMovementPathNode& a_PathNode1,
                                                           const CapsuleMovementPathNode& a_PathNode2, float a_Factor) {
  const float f = mathf::Clamp01(a_Factor);
  m_Position = Vec3::Lerp(a_PathNode1.m_Position, a_PathNode2.m_Position, f);
  m_UpDirection = Vec3::Lerp(a_PathNode1.m_UpDirection, a_PathNode2.m_UpDirection, f).Normalized();
  m_Length = mathf::Lerp(a_PathNode1.m_Length, a_PathNode2.m_Length, f);
}

// Each part that differs is tested on its own against the transform's present pose, not after the
// other changes; equal parts pass untested.
bool CapsuleMovementPathNode::CanApplyEntireMovement(const CapsuleTransform& a_Transform) const {
  if (m_Position != a_Transform.GetPosition() && !a_Transform.CanMove(m_Position - a_Transform.GetPosition(), true)) return false;
  if (m_UpDirection != a_Transform.GetUpDirection() && !a_Transform.CanRotate(m_UpDirection, m_RotateMethod)) return false;
  if (m_Length == a_Transform.GetLength()) return true;
  return a_Transform.CanBeResized(m_Length, m_ResizeMethod);
}

void CapsuleMovementPathNode::ApplyEntireMovement(CapsuleTransform& a_Transform) const {
  if (m_Position != a_Transform.GetPosition()) a_Transform.SetPosition(m_Position);
  if (m_UpDirection != a_Transform.GetUpDirection()) a_Transform.Rotate(m_UpDirection, m_RotateMethod);
  if (m_Length != a_Transform.GetLength()) a_Transform.SetLength(m_Length, m_ResizeMethod, CapsuleResizeMethod::None);
}

// Expects an empty path: the node goes to the end of the list while the index is set to 0.
std::shared_ptr<CapsuleMovementPathNode> CapsuleMovementPath::CreateFirstNode(const CapsuleTransform& a_Transform) {
  auto node = std::make_shared<CapsuleMovementPathNode>();
  node->CopyFromTransform(a_Transform);
  m_PathNodes.push_back(node);
  m_CurrentPathNode = node;
  m_CurrentIndex = 0;
  return node;
}

void CapsuleMovementPath::AddNode(std::shared_ptr<CapsuleMovementPathNode> a_Node) {
  if (a_Node) m_PathNodes.push_back(std::move(a_Node));
}

std::shared_ptr<CapsuleMovementPathNode> CapsuleMovementPath::DuplicateAndAddLastNode() {
  // The node returned for an empty path is not in the list, so edits to it have no effect on the
  // path.
  if (m_PathNodes.empty()) {
    log::Error("Path is empty!");
    return std::make_shared<CapsuleMovementPathNode>();
  }
  auto node = std::make_shared<CapsuleMovementPathNode>(*m_PathNodes.back());
  m_PathNodes.push_back(node);
  return node;
}

void CapsuleMovementPath::IncrementCurrentNode() {
  ++m_CurrentIndex;
  // Stepping past the last node sets the pointer to null, which is what IsDone reports.
  m_CurrentPathNode = m_CurrentIndex >= 0 && m_CurrentIndex < static_cast<int>(m_PathNodes.size())
                          ? m_PathNodes[static_cast<size_t>(m_CurrentIndex)]
                          : nullptr;
}

CapsuleMovementPathNode CapsuleMovementPath::PoseAt(float a_Time) const {
  const CapsuleMovementPathNode& current = *m_CurrentPathNode;
  // Node 0 has no predecessor to blend from, and a zero duration would divide by zero. Otherwise,
  // 0.05 into a node lasting 0.2 gives a factor of 0.25.
  if (m_CurrentIndex == 0 || current.m_Duration == 0) return current;
  CapsuleMovementPathNode pose;
  pose.InterpolationBetweenTwoNodes(*m_PathNodes[static_cast<size_t>(m_CurrentIndex - 1)], current, a_Time / current.m_Duration);
  return pose;
}

bool CapsuleMovementPath::CanApplyMotion(const CapsuleTransform& a_Transform, float a_Time) const {
  if (!m_CurrentPathNode) return false;
  if (m_CurrentIndex == 0) return true;
  return PoseAt(a_Time).CanApplyEntireMovement(a_Transform);
}

void CapsuleMovementPath::ApplyMotion(CapsuleTransform& a_Transform, float a_Time) const {
  if (!m_CurrentPathNode) return;
  PoseAt(a_Time).ApplyEntireMovement(a_Transform);
}

void CapsuleMovementPath::ApplyFinalNode(CapsuleTransform& a_Transform) const {
  if (!m_PathNodes.empty()) m_PathNodes.back()->ApplyEntireMovement(a_Transform);
}

float CapsuleMovementPath::GetTotalTime() const {
  float total = 0;
  for (const auto& n : m_PathNodes) total += n->m_Duration;
  return total;
}

// The current node is shared with the list, so it moves along and playback can continue.
void CapsuleMovementPath::Move(Vec3 a_Difference) {
  for (auto& n : m_PathNodes) n->m_Position += a_Difference;
}

void CapsuleMovementPath::Rotate(Quat a_Rotation, Vec3 a_Pivot) {
  for (auto& n : m_PathNodes) {
    // With the pivot at (1,0,0), a quarter turn about z takes a node from (2,0,0) to (1,1,0).
    n->m_Position = a_Pivot + a_Rotation * (n->m_Position - a_Pivot);
    n->m_UpDirection = a_Rotation * n->m_UpDirection;
  }
}

void CapsuleMovementPath::Clear() {
  m_PathNodes.clear();
  m_CurrentPathNode = nullptr;
  m_CurrentIndex = 0;
}

// Runs all nodes on a copy and checks only the pose they end in; obstacles along the way go
// unnoticed.
bool CapsuleMovementPath::IsPossible(const CapsuleTransform& a_Transform) const {
  auto copy = a_Transform.CreateCopy();
  for (const auto& n : m_PathNodes) n->ApplyEntireMovement(*copy);
  return copy->CanExistHere();
}

}  // namespace bw
