// A module's own input element, looked up by name once per player input instead of at
// every selection (a lookup compares names along the whole control table, and the
// selection asks every module twice a step). The element lives as long as its player
// input, which hands out the same one to every reader.
#pragma once

#include <memory>
#include <string_view>
#include <type_traits>

#include "abilities/ability_module.h"
#include "character/character_controller_base.h"
#include "input/player_input.h"

namespace bw {

template <class T>
class CachedInput {
 public:
  explicit CachedInput(std::string_view a_Name) : m_Name(a_Name) {}
  // Null when the character has no input of that name (the module reports it).
  T* Get(const AbilityModule& a_Module) {
    const CharacterControllerBase* controller = a_Module.m_CharacterControllerBase.get();
    PlayerInput* input = controller ? controller->GetPlayerInput() : nullptr;
    if (!m_Looked || input != m_From) {
      m_Looked = true;
      m_From = input;
      m_Input.reset();
      if (input && input->DoesInputExist(m_Name)) {
        if constexpr (std::is_same_v<T, ButtonInput>) m_Input = input->GetButton(m_Name);
        else m_Input = input->GetDirectionInput(m_Name);
      }
    }
    return m_Input.get();
  }

 private:
  std::string_view m_Name;
  bool m_Looked = false;
  PlayerInput* m_From = nullptr;
  std::shared_ptr<T> m_Input;
};

}  // namespace bw
