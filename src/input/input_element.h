// One named entry of the player's control table: a button or a direction, with the
// settings its runtime object is created from.
#pragma once

#include <memory>
#include <string>

#include "input/button_input.h"
#include "input/direction_input.h"

namespace bw {

template <class T>
class RecordBuilder;

struct InputElement {
  enum class InputType : int { Button = 0, Direction = 1 };

  std::string m_Name;
  InputType m_InputType = InputType::Button;
  // Button settings.
  ButtonInput::OstrelInputType m_OstrelInputType = ButtonInput::OstrelInputType::Button;
  ButtonInput::OstrelAxisRecognition m_OstrelAxisRecognition = ButtonInput::OstrelAxisRecognition::PositiveOrNegative;
  std::string m_ButtonName;
  // Direction settings.
  std::string m_HorizontalAxisName;
  std::string m_VerticalAxisName;
  float m_DirectionThreshold = 0;

  // Created on the first request and shared with every reader.
  std::shared_ptr<ButtonInput> GetButtonInput();
  std::shared_ptr<DirectionInput> GetDirectionInput();

  void UpdateFrame(const Input& input);
  void UpdateStep();

  static void Describe(RecordBuilder<InputElement>& t);

 private:
  std::shared_ptr<ButtonInput> m_ButtonInput;
  std::shared_ptr<DirectionInput> m_DirectionInput;
};

const char* InputTypeName(InputElement::InputType t);

}  // namespace bw
