/*
 * Holds the control table, finds its elements by name and drives them. Update samples the platform
 * into the elements once per frame, and FixedUpdate publishes the sampled button state for the
 * step's readers. The table also links itself to the character controller and fills in the default
 * move and jump elements. OnEnable and ForgetUnpublishedPresses correct the sampled button state
 * after a pause, outside that regular path.
 */
#include "input/player_input.h"

#include <string>

#include "character/character_controller_base.h"
#include "platform/io/input.h"
#include "platform/base/log.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

// Before the character controller (-100 and up), so a frame's sampling is in place when
// the controller's step reads it; either order is tolerated by the readers.
BW_COMPONENT(PlayerInput, order::Input) {
  BW_FIELDS(t, m_CharacterController, m_Inputs);
}

bool PlayerInput::DoesInputExist(std::string_view a_Name) const {
  for (auto& e : m_Inputs)
    if (e.m_Name == a_Name) return true;
  return false;
}

// The search ends at the first element with the name, even if its type is wrong, so a button and a
// direction sharing a name hide one another.
std::shared_ptr<ButtonInput> PlayerInput::GetButton(std::string_view a_Name) {
  for (auto& e : m_Inputs) {
    if (e.m_Name != a_Name) continue;
    if (e.m_InputType == InputElement::InputType::Button) return e.GetButtonInput();
    log::Error("Requested input " + std::string(a_Name) + " is not of Button type but of " +
               InputTypeName(e.m_InputType) + " type.");
    return nullptr;
  }
  log::Error("Requesting a button input that is not defined: " + std::string(a_Name));
  return nullptr;
}

std::shared_ptr<DirectionInput> PlayerInput::GetDirectionInput(std::string_view a_Name) {
  for (auto& e : m_Inputs) {
    if (e.m_Name != a_Name) continue;
    if (e.m_InputType == InputElement::InputType::Direction) return e.GetDirectionInput();
    log::Error("Requested input " + std::string(a_Name) + " is not of Direction type but of " +
               InputTypeName(e.m_InputType) + " type.");
    return nullptr;
  }
  log::Error("Requesting a Direction input that is not defined: " + std::string(a_Name));
  return nullptr;
}

// Links both sides. A null clears only this side, and a controller set earlier is not told.
void PlayerInput::SetCharacterControllerBase(CharacterControllerBase* a_Controller) {
  m_CharacterController.Reset(a_Controller);
  if (a_Controller) a_Controller->SetPlayerInput(this);
}

void PlayerInput::EnsureJumpAndMoveInputsAreSet() {
  // Both answers are collected before anything is appended, because push_back may move the
  // elements while they are being walked. Only names are compared, so an element called "Move"
  // counts whatever its type.
  bool hasMove = false, hasJump = false;
  for (auto& e : m_Inputs) {
    hasMove = hasMove || e.m_Name == "Move";
    hasJump = hasJump || e.m_Name == "Jump";
  }
  if (!hasMove) {
    InputElement m;
    m.m_Name = "Move";
    m.m_InputType = InputElement::InputType::Direction;
    m.m_HorizontalAxisName = "Horizontal";
    m.m_VerticalAxisName = "Vertical";
    // A full diagonal is clamped to about 0.71 on each axis, so it still passes 0.6 and does not
    // read as Neutral.
    m.m_DirectionThreshold = 0.6f;
    m_Inputs.push_back(std::move(m));
  }
  if (!hasJump) {
    InputElement j;
    j.m_Name = "Jump";
    j.m_InputType = InputElement::InputType::Button;
    j.m_OstrelInputType = ButtonInput::OstrelInputType::Button;
    j.m_ButtonName = "Jump";
    m_Inputs.push_back(std::move(j));
  }
}

void PlayerInput::Reset() {
  m_CharacterController.Reset(gameObject().GetComponent<CharacterControllerBase>());
  EnsureJumpAndMoveInputsAreSet();
}

void PlayerInput::Awake() {
  if (m_CharacterController) m_CharacterController->SetPlayerInput(this);
}

void PlayerInput::SampleFrame(const Input& input) {
  for (auto& e : m_Inputs) e.UpdateFrame(input);
}

void PlayerInput::PublishStep() {
  for (auto& e : m_Inputs) e.UpdateStep();
}

void PlayerInput::ForgetUnpublishedPresses() {
  for (auto& e : m_Inputs) {
    if (e.m_InputType != InputElement::InputType::Button) continue;
    ButtonInput& b = *e.GetButtonInput();
    // A button without a pending press edge is left alone, even if held. For the others the edge
    // and the hold it began are dropped together.
    if (!b.m_IsActuallyJustPressed) continue;
    b.m_IsActuallyJustPressed = false;
    b.m_IsActuallyPressed = false;
  }
}

void PlayerInput::OnEnable() {
  // Edges that happened while the table was off (a cut-scene) were never sampled; bring
  // the buttons back in line with what is held now, so none stays stuck down.
  Input& in = Input::Of(scene());
  for (auto& e : m_Inputs) {
    if (e.m_InputType != InputElement::InputType::Button) continue;
    ButtonInput& b = *e.GetButtonInput();
    // Overridden buttons keep the state their control gave them, and the axis kinds are skipped
    // because the check below asks only for a platform button.
    if (b.m_IsBeingOverridden || b.m_InputType != ButtonInput::OstrelInputType::Button) continue;
    // If a button was held when the table went off and let go meanwhile, the platform says up and
    // the sampled state says down, so an update to up is sent.
    if (in.GetButton(b.m_ButtonName) != b.m_IsActuallyPressed) b.HandleButtonUpdate(!b.m_IsActuallyPressed);
  }
}

void PlayerInput::Update() { SampleFrame(Input::Of(scene())); }
void PlayerInput::FixedUpdate() { PublishStep(); }

}  // namespace bw
