// The player's control table on the character: named buttons and directions that the
// controller and the ability modules read during fixed steps.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "input/button_input.h"
#include "input/direction_input.h"
#include "input/input_element.h"
#include "platform/scene/core.h"

namespace bw {

class CharacterControllerBase;

class PlayerInput : public Component {
 public:
  Ref<CharacterControllerBase> m_CharacterController;
  std::vector<InputElement> m_Inputs;  // order matters: the first element with a name wins

  bool DoesInputExist(std::string_view a_Name) const;
  // Null (and an error line) when the name is missing or of the other type.
  std::shared_ptr<ButtonInput> GetButton(std::string_view a_Name);
  std::shared_ptr<DirectionInput> GetDirectionInput(std::string_view a_Name);

  void SetCharacterControllerBase(CharacterControllerBase* a_Controller);
  CharacterControllerBase* GetCharacterControllerBase() const { return m_CharacterController.get(); }
  // Appends "Move" and "Jump" when the table lacks them.
  void EnsureJumpAndMoveInputsAreSet();

  // The per-frame sampling and per-step publication, exposed for tests and tools.
  void SampleFrame(const Input& input);
  void PublishStep();
  // Presses sampled while play stood still (the key that chose Resume or Continue in a
  // menu, Space or gamepad A, is also Jump) never reach play: each such button counts as
  // up until it is let go and pressed again.
  void ForgetUnpublishedPresses();

  void Reset() override;
  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void FixedUpdate() override;
};

}  // namespace bw
