/*
 * Wraps access to input elements so that a null element or player input gives a neutral answer: a
 * zero vector, false or a null pointer. Controllers can therefore read an element they never found
 * without checking it first.
 */
#include "character/character_input.h"

#include "input/player_input.h"

namespace bw::character_input {

void AssignPlayerInput(Ref<PlayerInput>& o_Ref, PlayerInput* a_PlayerInput) { o_Ref.Reset(a_PlayerInput); }
Vec2 ClampedInput(const DirectionInput* a_Input) { return a_Input ? a_Input->m_ClampedInput : Vec2(); }
bool IsPressed(const ButtonInput* a_Input) { return a_Input && a_Input->m_IsPressed; }
bool WasJustPressed(const ButtonInput* a_Input) { return a_Input && a_Input->m_WasJustPressed; }
// Clears the flag on the element itself, so others sharing it also stop seeing the press;
// m_IsPressed is untouched.
void ConsumeJustPressed(ButtonInput* a_Input) {
  if (a_Input) a_Input->m_WasJustPressed = false;
}
std::shared_ptr<DirectionInput> FindDirection(PlayerInput* a_PlayerInput, const char* a_Name) {
  if (!a_PlayerInput || !a_PlayerInput->DoesInputExist(a_Name)) return nullptr;
  return a_PlayerInput->GetDirectionInput(a_Name);
}
std::shared_ptr<ButtonInput> FindButton(PlayerInput* a_PlayerInput, const char* a_Name) {
  if (!a_PlayerInput || !a_PlayerInput->DoesInputExist(a_Name)) return nullptr;
  return a_PlayerInput->GetButton(a_Name);
}

}  // namespace bw::character_input
