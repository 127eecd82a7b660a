#include "level_objects/climb/ladder.h"

#include "level_objects/view_plane.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

BW_COMPONENT(Ladder, order::Default) {
  BW_FIELDS(t, m_Height, m_ScaleToLocalScale);
}

float Ladder::GetHeight() const { return m_ScaleToLocalScale ? m_Height * transform().localScale().y : m_Height; }

Vec3 Ladder::GetLowestPoint() const { return transform().position() - GetUpDirection() * (0.5f * GetHeight()); }

Vec3 Ladder::GetHighestPoint() const { return transform().position() + GetUpDirection() * (0.5f * GetHeight()); }

float Ladder::Along(Vec3 a_Position) const {
  const Vec3 low = GetLowestPoint();
  // A ladder of height 0 has no axis: every position is past both ends.
  const Vec3 axis = (GetHighestPoint() - low).Normalized();
  return Vec3::Dot(axis, a_Position - low);
}

Vec3 Ladder::GetClosestPointOnLadder(Vec3 a_Position) const {
  const Vec3 low = GetLowestPoint();
  const Vec3 high = GetHighestPoint();
  const Vec3 axis = (high - low).Normalized();
  const float along = Vec3::Dot(axis, a_Position - low);
  if (along <= 0) return low;
  if (along >= GetHeight()) return high;
  return low + axis * along;
}

bool Ladder::LiesInPlane(float a_PlaneZ) const {
  return view_plane::AtDepth(transform().position(), a_PlaneZ) && view_plane::Along(GetUpDirection());
}

}  // namespace bw
