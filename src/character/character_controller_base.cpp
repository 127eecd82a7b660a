/*
 * Moves a character by one step per fixed update: it refreshes the collider's surroundings, runs
 * the subclass's update, then lets either the running ability module or the default movement act.
 * The queries for sprite state, up direction and module name follow the same choice, asking the
 * current module first and falling back to a default. Collider and module manager may both be
 * missing, so they are checked before use. Awake initialises the modules with this controller,
 * which needs the collider to be set.
 */
#include "character/character_controller_base.h"

#include "character/character_input.h"
#include "character/controlled_collider.h"
#include "platform/base/log.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

#include "abilities/ability_module_manager.h"
#include "abilities/ability_module.h"

namespace bw {

// Registered so scene references can name the base type and accept any controller; a
// bare base controller placed in a scene probes and moves nothing by itself.
BW_COMPONENT(CharacterControllerBase, order::Character) {
  BW_FIELDS(t, m_MovementIsLocked, m_ControlledCollider, m_AbilityManager);
}

void CharacterControllerBase::SetPlayerInput(PlayerInput* a_PlayerInput) {
  character_input::AssignPlayerInput(m_PlayerInput, a_PlayerInput);
  auto move = character_input::FindDirection(a_PlayerInput, "Move");
  if (!move) {
    log::Error("Move input not set up in character input");
    return;
  }
  m_MovementInput = std::move(move);
}

Vec2 CharacterControllerBase::GetInputMovement() const {
  return m_MovementInput ? character_input::ClampedInput(m_MovementInput.get()) : Vec2();
}

void CharacterControllerBase::SetPosition(Vec3 a_Position) {
  if (ControlledCollider* c = GetCollider()) {
    // The context is refreshed right after the move, so that what is read next describes the new
    // place and not the old one.
    c->SetPosition(a_Position);
    c->UpdateContextInfo();
  }
}

void CharacterControllerBase::SetRotation(Quat a_Rotation) {
  if (ControlledCollider* c = GetCollider()) {
    c->SetRotation(a_Rotation);
    c->UpdateContextInfo();
  }
}

void CharacterControllerBase::SpawnAndResetAtPosition(Vec3 a_Position) {
  // Modules are ended first, so any velocity or position they leave on exit is overwritten by the
  // reset below.
  if (AbilityModuleManager* manager = GetAbilityModuleManager()) manager->ForceExitModules();
  if (ControlledCollider* c = GetCollider()) {
    c->m_Velocity = Vec2();
    c->SetPosition(a_Position);
    c->UpdateContextInfo();
    c->ClearColPoints();
  }
}

std::string CharacterControllerBase::GetCurrentSpriteState() const {
  if (AbilityModuleManager* manager = GetAbilityModuleManager())
    if (AbilityModule* module = manager->GetCurrentModule()) return module->GetSpriteState();
  return GetCurrentSpriteStateForDefault();
}

Vec2 CharacterControllerBase::GetCurrentVisualUp() const {
  if (AbilityModuleManager* manager = GetAbilityModuleManager())
    if (AbilityModule* module = manager->GetCurrentModule()) return module->GetCurrentVisualUp();
  return Vec2(0, 1);
}

std::string CharacterControllerBase::GetCurrentModuleName() const {
  if (AbilityModuleManager* manager = GetAbilityModuleManager())
    if (AbilityModule* module = manager->GetCurrentModule()) return module->GetName();
  return std::string();
}

void CharacterControllerBase::Awake() {
  // Without a collider the modules are not initialised either.
  if (!GetCollider()) {
    log::Error("Controlled collider not set up");
    return;
  }
  if (AbilityModuleManager* manager = GetAbilityModuleManager()) manager->InitAllModules(this);
}

bool CharacterControllerBase::RunModuleStep() {
  AbilityModuleManager* manager = GetAbilityModuleManager();
  if (!manager) return false;
  manager->UpdateBestApplicableModule();
  manager->UpdateInactiveModules();
  if (manager->IsAbilityModuleRunning()) {
    // Saved before the step, because the selection that follows may end this module or start
    // another.
    m_ModuleOfLastStep = GetCurrentModuleName();
    manager->FixedUpdateCurrentModule();
  } else {
    DefaultUpdateMovement();
  }
  manager->PostFixedUpdateModuleSelection();
  // True means the step has been made, by a module or by the default movement above, so
  // FixedUpdate must not move the character again.
  return true;
}

void CharacterControllerBase::FixedUpdate() {
  // Cleared before the early return, so a locked step reports an empty name instead of an old one.
  m_ModuleOfLastStep.clear();
  ControlledCollider* collider = GetCollider();
  // A lock also skips UpdateController, so whatever a subclass advances there stands still
  // meanwhile.
  if (!collider || m_MovementIsLocked) return;
  collider->UpdateContextInfo();
  UpdateController();
  if (!RunModuleStep()) DefaultUpdateMovement();
}

}  // namespace bw
