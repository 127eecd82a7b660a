#include "level_objects/climb/net.h"

#include <algorithm>

#include "level_objects/view_plane.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

BW_COMPONENT(Net, order::Default) {
  BW_FIELDS(t, m_Width, m_Height, m_ScaleToLocalScale);
}

float Net::GetWidth() const { return m_ScaleToLocalScale ? m_Width * transform().localScale().x : m_Width; }
float Net::GetHeight() const { return m_ScaleToLocalScale ? m_Height * transform().localScale().y : m_Height; }

Vec3 Net::GetLowestPoint() const { return transform().position() - GetUpDirection() * (0.5f * GetHeight()); }
Vec3 Net::GetHighestPoint() const { return transform().position() + GetUpDirection() * (0.5f * GetHeight()); }
Vec3 Net::GetLeftMostPoint() const { return transform().position() - GetRightDirection() * (0.5f * GetWidth()); }
Vec3 Net::GetRightMostPoint() const { return transform().position() + GetRightDirection() * (0.5f * GetWidth()); }

float Net::X(Vec3 a_Position) const { return Vec3::Dot(GetRightDirection(), a_Position - GetLeftMostPoint()); }
float Net::Y(Vec3 a_Position) const { return Vec3::Dot(GetUpDirection(), a_Position - GetLowestPoint()); }

bool Net::HasExceededHorizontalBounds(Vec3 a_Position) const {
  const float x = X(a_Position);
  return x < 0 || x > GetWidth();
}

bool Net::IsInBounds(Vec3 a_Position) const {
  const float x = X(a_Position);
  const float y = Y(a_Position);
  return x >= 0 && y >= 0 && x < GetWidth() && y < GetHeight();
}

Vec3 Net::GetClosestPointOnNet(Vec3 a_Position) const {
  const float w = GetWidth();
  const float h = GetHeight();
  const float x = std::clamp(X(a_Position), 0.0f, std::max(w, 0.0f));
  const float y = std::clamp(Y(a_Position), 0.0f, std::max(h, 0.0f));
  return transform().position() + GetRightDirection() * (x - w / 2) + GetUpDirection() * (y - h / 2);
}

bool Net::LiesInPlane(float a_PlaneZ) const {
  return view_plane::AtDepth(transform().position(), a_PlaneZ) && view_plane::Along(GetUpDirection()) &&
         view_plane::Along(GetRightDirection());
}

}  // namespace bw
