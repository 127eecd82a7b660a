/*
 * Registers an element's settings with reflection and builds its button or direction object from
 * them on demand. The updates use the same getters as the readers, so the object exists from the
 * first request or update, whichever comes first. It is built once, so settings changed later do
 * not reach it.
 */
#include "input/input_element.h"

#include "platform/scene/reflect.h"

namespace bw {

void InputElement::Describe(RecordBuilder<InputElement>& t) {
  t.Field("m_Name", &InputElement::m_Name);
  // The numbers repeat the enum's values by hand; change both together.
  t.Enum("m_InputType", &InputElement::m_InputType, {{"Button", 0}, {"Direction", 1}});
  t.Enum("m_OstrelInputType", &InputElement::m_OstrelInputType, {{"Button", 0}, {"Axis", 1}, {"ButtonAndAxis", 2}});
  t.Enum("m_OstrelAxisRecognition", &InputElement::m_OstrelAxisRecognition,
         {{"PositiveOrNegative", 0}, {"PositiveOnly", 1}, {"NegativeOnly", 2}});
  BW_FIELDS(t, m_ButtonName, m_HorizontalAxisName, m_VerticalAxisName, m_DirectionThreshold);
}

std::shared_ptr<ButtonInput> InputElement::GetButtonInput() {
  if (!m_ButtonInput) m_ButtonInput = std::make_shared<ButtonInput>(m_OstrelInputType, m_OstrelAxisRecognition, m_ButtonName);
  return m_ButtonInput;
}

std::shared_ptr<DirectionInput> InputElement::GetDirectionInput() {
  if (!m_DirectionInput)
    m_DirectionInput = std::make_shared<DirectionInput>(m_HorizontalAxisName, m_VerticalAxisName, m_DirectionThreshold);
  return m_DirectionInput;
}

void InputElement::UpdateFrame(const Input& input) {
  if (m_InputType == InputType::Direction) GetDirectionInput()->UpdateFrame(input);
  else if (m_InputType == InputType::Button) GetButtonInput()->UpdateFrame(input);
}

// Directions have nothing to publish: their readings change directly in the frame update.
void InputElement::UpdateStep() {
  if (m_InputType == InputType::Button) GetButtonInput()->UpdateStep();
}

const char* InputTypeName(InputElement::InputType t) {
  switch (t) {
    case InputElement::InputType::Button: return "Button";
    case InputElement::InputType::Direction: return "Direction";
  }
  // Reached only by a value outside the enum.
  return "Unknown";
}

}  // namespace bw
