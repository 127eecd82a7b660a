// A button as the player's controls see it. Edges are sampled from the platform once per
// rendered frame and published once per fixed step, so a tap shorter than a step is never
// lost and a just-pressed flag is seen by exactly one step.
#pragma once

#include <string>

namespace bw {

class Input;

class ButtonInput {
 public:
  enum class OstrelInputType : int { Button = 0, Axis = 1, ButtonAndAxis = 2 };
  enum class OstrelAxisRecognition : int { PositiveOrNegative = 0, PositiveOnly = 1, NegativeOnly = 2 };

  ButtonInput(OstrelInputType a_InputType, OstrelAxisRecognition a_Recognition, std::string a_ButtonName);

  // Published once per fixed step; readers may clear m_WasJustPressed to consume a press.
  bool m_IsPressed = false;
  bool m_WasJustPressed = false;
  bool m_WasJustReleased = false;

  // Sampled state, the hand-over from frames to fixed steps.
  bool m_IsActuallyPressed = false;
  bool m_IsActuallyJustPressed = false;
  bool m_IsActuallyJustReleased = false;
  float m_PreviousAxisVal = 0;
  bool m_IsBeingOverridden = false;

  OstrelInputType m_InputType;
  OstrelAxisRecognition m_AxisRecognition;
  std::string m_ButtonName;

  // Once per rendered frame.
  void UpdateFrame(const Input& input);
  // Once per fixed step.
  void UpdateStep();

  // The one edge rule for every write of the button's state.
  void HandleButtonUpdate(bool a_Pressed);
  bool IsAxisPressed(float a_Value) const;
  void SetOverride(bool a_Override, bool a_Input);
  bool GetIsBeingOverridden() const { return m_IsBeingOverridden; }
};

}  // namespace bw
