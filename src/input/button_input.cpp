/*
 * Turns button and axis input into a press state that changes only in steps. UpdateFrame, or
 * SetOverride in its place, feeds HandleButtonUpdate, which latches press and release edges;
 * UpdateStep consumes the latches and publishes flags that last one step. A latch waits until a
 * step reads it, so a tap that begins and ends between two steps is not lost.
 */
#include "input/button_input.h"

#include "platform/io/input.h"

namespace bw {

ButtonInput::ButtonInput(OstrelInputType a_InputType, OstrelAxisRecognition a_Recognition, std::string a_ButtonName)
    : m_InputType(a_InputType), m_AxisRecognition(a_Recognition), m_ButtonName(std::move(a_ButtonName)) {}

// Only a change of state sets a latch; repeating the same state does nothing.
void ButtonInput::HandleButtonUpdate(bool a_Pressed) {
  if (a_Pressed && !m_IsActuallyPressed) m_IsActuallyJustPressed = true;
  if (!a_Pressed && m_IsActuallyPressed) m_IsActuallyJustReleased = true;
  m_IsActuallyPressed = a_Pressed;
}

bool ButtonInput::IsAxisPressed(float a_Value) const {
  switch (m_AxisRecognition) {
    case OstrelAxisRecognition::PositiveOrNegative: return a_Value != 0;
    case OstrelAxisRecognition::PositiveOnly: return a_Value > 0;
    case OstrelAxisRecognition::NegativeOnly: return a_Value < 0;
  }
  return false;
}

void ButtonInput::SetOverride(bool a_Override, bool a_Input) {
  // Forced input takes the same path as device input, so it yields edges too. When the override is
  // switched off, a_Input is ignored and the last state stands until a later update changes it.
  if (a_Override) HandleButtonUpdate(a_Input);
  m_IsBeingOverridden = a_Override;
}

void ButtonInput::UpdateFrame(const Input& input) {
  if (m_IsBeingOverridden) return;
  const bool fromButton = m_InputType == OstrelInputType::Button || m_InputType == OstrelInputType::ButtonAndAxis;
  const bool fromAxis = m_InputType == OstrelInputType::Axis || m_InputType == OstrelInputType::ButtonAndAxis;
  if (!fromButton && !fromAxis) return;
  const float a = fromAxis ? input.GetAxisRaw(m_ButtonName) : 0.0f;
  if (fromButton) {
    // Down is handled before up, so a press and release reported in one frame set both latches and
    // end as released.
    if (input.GetButtonDown(m_ButtonName)) HandleButtonUpdate(true);
    if (input.GetButtonUp(m_ButtonName)) HandleButtonUpdate(false);
    if (!fromAxis) return;
  }
  // Only crossings are passed on. For PositiveOnly, 0 to 0.4 presses, 0.4 to 0.9 does nothing and
  // 0.9 to -0.2 releases. Passing the axis state every frame would let a resting axis release a
  // button held in the combined mode.
  const float p = m_PreviousAxisVal;
  switch (m_AxisRecognition) {
    case OstrelAxisRecognition::PositiveOrNegative:
      if (a != 0 && p == 0) HandleButtonUpdate(true);
      else if (a == 0 && p != 0) HandleButtonUpdate(false);
      break;
    case OstrelAxisRecognition::PositiveOnly:
      if (a > 0 && p <= 0) HandleButtonUpdate(true);
      else if (a <= 0 && p > 0) HandleButtonUpdate(false);
      break;
    case OstrelAxisRecognition::NegativeOnly:
      if (a < 0 && p >= 0) HandleButtonUpdate(true);
      else if (a >= 0 && p < 0) HandleButtonUpdate(false);
      break;
  }
  m_PreviousAxisVal = a;
}

void ButtonInput::UpdateStep() {
  m_WasJustPressed = false;
  m_WasJustReleased = false;
  // One edge is used per step, the press first. A tap with both latches set therefore reads as
  // pressed in this step and as released in the next.
  if (m_IsActuallyJustPressed) {
    m_WasJustPressed = true;
    m_IsActuallyJustPressed = false;
    m_IsPressed = true;
  } else if (m_IsActuallyJustReleased) {
    m_WasJustReleased = true;
    m_IsActuallyJustReleased = false;
    m_IsPressed = false;
  } else {
    m_IsPressed = m_IsActuallyPressed;
  }
}

}  // namespace bw
