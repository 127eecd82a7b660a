/*
 * Ties an ability module to its character controller and keeps its lock, active flag and start
 * count. InitModule has to succeed first: the input lookups go through the controller it stores
 * and give false or null without one. StartModule and EndModule update the bookkeeping, then hand
 * over to the Impl methods.
 */
#include "abilities/ability_module.h"

#include "abilities/ability_module_fields.h"
#include "character/character_controller_base.h"
#include "character/controlled_collider.h"
#include "input/player_input.h"
#include "platform/base/log.h"

namespace bw {

BW_COMPONENT(AbilityModule, order::Default) { DescribeAbilityModuleFields(t); }

// A null or dead controller is logged and changes nothing, so an earlier binding stays.
void AbilityModule::InitModule(CharacterControllerBase* a_Controller) {
  if (!a_Controller || !a_Controller->IsAlive()) {
    log::Error("Character controller not found for " + m_ModuleName + "!");
    return;
  }
  m_CharacterControllerBase.Reset(a_Controller);
  m_ControlledColliderBase.Reset(a_Controller->GetCollider());
  m_NeedsAtInit = Needs();
  m_NeedsCollider = a_Controller->GetCollider();
  ResetState();
}

// Logs nothing when the controller or input is missing, unlike the getters below.
bool AbilityModule::DoesInputExist(std::string_view a_Name) const {
  CharacterControllerBase* c = m_CharacterControllerBase.get();
  PlayerInput* input = c ? c->GetPlayerInput() : nullptr;
  return input && input->DoesInputExist(a_Name);
}

PlayerInput* AbilityModule::InputForLookup() const {
  CharacterControllerBase* c = m_CharacterControllerBase.get();
  if (!c) {
    log::Error("Character controller not found for " + m_ModuleName + "!");
    return nullptr;
  }
  PlayerInput* input = c->GetPlayerInput();
  if (!input) log::Error("Player input not found for " + m_ModuleName + "!");
  return input;
}

std::shared_ptr<DirectionInput> AbilityModule::GetDirInput(std::string_view a_Name) const {
  PlayerInput* input = InputForLookup();
  return input ? input->GetDirectionInput(a_Name) : nullptr;
}

std::shared_ptr<ButtonInput> AbilityModule::GetButtonInput(std::string_view a_Name) const {
  PlayerInput* input = InputForLookup();
  return input ? input->GetButton(a_Name) : nullptr;
}

// Locking only sets the flag and does not end an active module; unlocking also resets its state.
void AbilityModule::SetLocked(bool a_Locked) {
  m_IsLocked = a_Locked;
  if (!a_Locked) ResetState();
}

// The flag and count change first, so StartModuleImpl already sees the module as active.
void AbilityModule::StartModule() {
  m_IsActive = true;
  ++m_StartCount;
  StartModuleImpl();
}

// Likewise, EndModuleImpl runs with the flag already cleared.
void AbilityModule::EndModule() {
  m_IsActive = false;
  EndModuleImpl();
}

float AbilityModule::Now() const { return time().fixedTime; }

}  // namespace bw
