// The component that turns input into motion once per fixed step. It owns the step
// order (refresh contacts, timers and jump buffer, module selection, then a module's step
// or the default movement); the concrete controllers supply the movement itself.
#pragma once

#include <memory>
#include <string>

#include "platform/scene/core.h"
#include "platform/base/math.h"
#include "platform/base/ref.h"

namespace bw {

class ControlledCollider;
class AbilityModuleManager;
class PlayerInput;
class DirectionInput;

class CharacterControllerBase : public Component {
 public:
  // Runtime input elements are owned by PlayerInput and shared with their readers.
  std::shared_ptr<DirectionInput> m_MovementInput;
  Ref<PlayerInput> m_PlayerInput;
  bool m_MovementIsLocked = false;
  Ref<ControlledCollider> m_ControlledCollider;  // scene-set
  Ref<AbilityModuleManager> m_AbilityManager;    // scene-set, may be empty

  // Overridable steps, in this order.
  virtual void UpdateController() {}
  virtual void DefaultUpdateMovement() {}
  // Called by PlayerInput::SetCharacterControllerBase; fetches the "Move" element.
  virtual void SetPlayerInput(PlayerInput* a_PlayerInput);
  virtual std::string GetCurrentSpriteStateForDefault() const { return std::string(); }

  ControlledCollider* GetCollider() const { return m_ControlledCollider.get(); }
  AbilityModuleManager* GetAbilityModuleManager() const { return m_AbilityManager.get(); }
  PlayerInput* GetPlayerInput() const { return m_PlayerInput.get(); }

  // The "Move" element's clamped input, (0, 0) without one.
  Vec2 GetInputMovement() const;

  void SetPosition(Vec3 a_Position);
  void SetRotation(Quat a_Rotation);
  void LockMovement(bool a_Lock) { m_MovementIsLocked = a_Lock; }
  bool IsMovementLocked() const { return m_MovementIsLocked; }

  // Places the character at a level start or respawn point: running modules are ended,
  // the velocity cleared and moving-object contacts dropped.
  void SpawnAndResetAtPosition(Vec3 a_Position);

  // Read by the sprite animator once per rendered frame.
  std::string GetCurrentSpriteState() const;
  Vec2 GetCurrentVisualUp() const;
  // Name of the running ability module, "" when the default movement runs.
  std::string GetCurrentModuleName() const;
  // Name of the module whose step moved the character in the last fixed step, "" for the
  // default movement. It differs from the running one where the selection after the step
  // ended a module (a one-step jump or dash) or started one.
  const std::string& GetModuleNameOfLastStep() const { return m_ModuleOfLastStep; }

  void Awake() override;
  void FixedUpdate() override;

 protected:
  // The module manager's part of the step; false when no manager drives this step.
  bool RunModuleStep();

 private:
  std::string m_ModuleOfLastStep;
};

}  // namespace bw
