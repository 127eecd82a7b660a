// The controller's reads and writes of PlayerInput's runtime elements, kept in one
// place so the controllers do not depend on the element classes' layout.
#pragma once

#include <memory>

#include "platform/base/math.h"
#include "platform/base/ref.h"

namespace bw {

class PlayerInput;
class DirectionInput;
class ButtonInput;

namespace character_input {
void AssignPlayerInput(Ref<PlayerInput>& o_Ref, PlayerInput* a_PlayerInput);
Vec2 ClampedInput(const DirectionInput* a_Input);
bool IsPressed(const ButtonInput* a_Input);
bool WasJustPressed(const ButtonInput* a_Input);
void ConsumeJustPressed(ButtonInput* a_Input);
// Looks an element up without logging; null when absent or of the other kind.
std::shared_ptr<DirectionInput> FindDirection(PlayerInput* a_PlayerInput, const char* a_Name);
std::shared_ptr<ButtonInput> FindButton(PlayerInput* a_PlayerInput, const char* a_Name);
}  // namespace character_input

}  // namespace bw
