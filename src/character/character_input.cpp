#include "character/character_input.h"

#if __has_include("input/player_input.h")
#include "input/player_input.h"
#define BW_CHARACTER_HAS_PLAYER_INPUT 1
#endif

namespace bw::character_input {

#ifdef BW_CHARACTER_HAS_PLAYER_INPUT
void AssignPlayerInput(Ref<PlayerInput>& o_Ref, PlayerInput* a_PlayerInput) { o_Ref.Reset(a_PlayerInput); }
Vec2 ClampedInput(const DirectionInput* a_Input) { return a_Input ? a_Input->m_ClampedInput : Vec2(); }
bool IsPressed(const ButtonInput* a_Input) { return a_Input && a_Input->m_IsPressed; }
bool WasJustPressed(const ButtonInput* a_Input) { return a_Input && a_Input->m_WasJustPressed; }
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
#else
void AssignPlayerInput(Ref<PlayerInput>& o_Ref, PlayerInput*) { o_Ref = Ref<PlayerInput>(nullptr); }
Vec2 ClampedInput(const DirectionInput*) { return Vec2(); }
bool IsPressed(const ButtonInput*) { return false; }
bool WasJustPressed(const ButtonInput*) { return false; }
void ConsumeJustPressed(ButtonInput*) {}
std::shared_ptr<DirectionInput> FindDirection(PlayerInput*, const char*) { return nullptr; }
std::shared_ptr<ButtonInput> FindButton(PlayerInput*, const char*) { return nullptr; }
#endif

}  // namespace bw::character_input
