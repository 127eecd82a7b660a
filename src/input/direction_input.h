// A 2D direction from two axes (or an on-screen override) with a coarse four-way reading.
#pragma once

#include <string>

#include "platform/base/math.h"

namespace bw {

class Input;

class DirectionInput {
 public:
  enum class Direction : int { Neutral = 0, Up = 1, Down = 2, Left = 3, Right = 4 };

  DirectionInput(std::string a_HorizontalName, std::string a_VerticalName, float a_Threshold);

  Vec2 m_RawInput;
  Vec2 m_ClampedInput;
  Direction m_Direction = Direction::Neutral;
  std::string m_HorizontalName;
  std::string m_VerticalName;
  float m_DirectionThreshold = 0;
  bool m_IsBeingOverridden = false;
  Vec2 m_OverriddenInput;

  // Once per rendered frame.
  void UpdateFrame(const Input& input);
  // The reading of one value, shared with the frame update (no platform involved).
  void SetRaw(Vec2 a_Raw);

  bool IsInThisDirection(Vec2 a_Direction) const;
  bool HasSurpassedThreshold() const;
  void SetOverride(bool a_Override, Vec2 a_Value);
  bool GetIsBeingOverridden() const { return m_IsBeingOverridden; }
};

const char* DirectionName(DirectionInput::Direction d);

}  // namespace bw
