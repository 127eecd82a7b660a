/*
 * Turns two axis values, or an override standing in for them, into a clamped vector and a four-way
 * direction. UpdateFrame picks the source and passes it to SetRaw, which refreshes the raw,
 * clamped and four-way readings together. The queries work from the clamped vector, so an override
 * shows up at the next UpdateFrame and not when it is set.
 */
#include "input/direction_input.h"

#include <cmath>

#include "platform/io/input.h"

namespace bw {

DirectionInput::DirectionInput(std::string a_HorizontalName, std::string a_VerticalName, float a_Threshold)
    : m_HorizontalName(std::move(a_HorizontalName)),
      m_VerticalName(std::move(a_VerticalName)),
      m_DirectionThreshold(a_Threshold) {}

void DirectionInput::UpdateFrame(const Input& input) {
  SetRaw(m_IsBeingOverridden ? m_OverriddenInput
                             : Vec2(input.GetAxisRaw(m_HorizontalName), input.GetAxisRaw(m_VerticalName)));
}

void DirectionInput::SetRaw(Vec2 a_Raw) {
  // A NaN from a broken source must not leak into movement.
  if (!std::isfinite(a_Raw.x)) a_Raw.x = 0;
  if (!std::isfinite(a_Raw.y)) a_Raw.y = 0;
  m_RawInput = a_Raw;
  m_ClampedInput = a_Raw.Magnitude() > 1.0f ? a_Raw.Normalized() : a_Raw;
  const float x = m_ClampedInput.x, y = m_ClampedInput.y, t = m_DirectionThreshold;
  if (std::fabs(x) > t || std::fabs(y) > t) {
    // The longer axis decides and a tie goes to the vertical: with a threshold of 0.6, (0.7, 0.7)
    // reads Up.
    if (std::fabs(x) > std::fabs(y))
      m_Direction = x > 0 ? Direction::Right : Direction::Left;
    else
      m_Direction = y > 0 ? Direction::Up : Direction::Down;
  } else {
    m_Direction = Direction::Neutral;
  }
}

bool DirectionInput::IsInThisDirection(Vec2 a_Direction) const {
  return Vec2::Dot(a_Direction, m_ClampedInput) >= m_DirectionThreshold;
}

// Tests the length, not each axis: (0.5, 0.5) is about 0.71 long and passes 0.6 while m_Direction
// stays Neutral.
bool DirectionInput::HasSurpassedThreshold() const { return m_ClampedInput.Magnitude() >= m_DirectionThreshold; }

void DirectionInput::SetOverride(bool a_Override, Vec2 a_Value) {
  if (a_Override) m_OverriddenInput = a_Value;
  m_IsBeingOverridden = a_Override;
}

const char* DirectionName(DirectionInput::Direction d) {
  switch (d) {
    case DirectionInput::Direction::Neutral: return "Neutral";
    case DirectionInput::Direction::Up: return "Up";
    case DirectionInput::Direction::Down: return "Down";
    case DirectionInput::Direction::Left: return "Left";
    case DirectionInput::Direction::Right: return "Right";
  }
  return "Neutral";
}

}  // namespace bw
