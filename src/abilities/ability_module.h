// The root of every movement ability: a component with a priority and a name whose
// operations the AbilityModuleManager calls each fixed step while choosing which single
// module drives the character.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/scene/core.h"
#include "platform/base/math.h"
#include "platform/base/ref.h"

namespace bw {

class CharacterControllerBase;
class ControlledCollider;
class DirectionInput;
class ButtonInput;
class PlayerInput;
template <class T>
class RecordBuilder;

class AbilityModule : public Component {
 public:
  // Needs() as read at initialisation, beside the collider it was read for (the
  // selection's shortcut holds only for that one); first, as the selection reads them of
  // every module.
  const ControlledCollider* m_NeedsCollider = nullptr;
  uint8_t m_NeedsAtInit = 0;
  bool m_InactiveUpdateIsIdle = false;
  int m_Priority = 0;          // higher wins selection
  std::string m_ModuleName;    // lookup key; also the default sprite state
  bool m_IsActive = false;     // true while this module is the running one
  bool m_IsLocked = false;     // a locked module is never selected
  int m_StartCount = 0;        // runtime: starts so far, for effects (a dash starts and ends in one step)
  Ref<CharacterControllerBase> m_CharacterControllerBase;
  Ref<ControlledCollider> m_ControlledColliderBase;

  // What IsApplicable() needs of the contacts before it can hold, as bits. A module that
  // names a need returns false, with nothing else done, whenever its collider lacks it,
  // so the selection passes over it without asking (most modules fail on the ground or
  // in the air on the first test, and asking each costs more than the test).
  enum Need : uint8_t { kNeedsAir = 1, kNeedsGround = 2, kNeedsSideContact = 4 };
  virtual uint8_t Needs() const { return 0; }

  // Overridable operations, in the order the framework knows them.
  virtual void InitModule(CharacterControllerBase* a_Controller);
  virtual void ResetState() { m_IsActive = false; }
  virtual void StartModuleImpl() {}
  virtual void EndModuleImpl() {}
  virtual void FixedUpdateModule() {}
  // This one does nothing and says so, so the manager stops calling it.
  virtual void InactiveUpdateModule() { m_InactiveUpdateIsIdle = true; }
  virtual void PlaceMovingColPoint() {}
  virtual bool IsApplicable() { return false; }
  virtual bool CanEnd() { return true; }
  virtual std::string GetSpriteState() { return m_ModuleName; }
  virtual Vec2 GetCurrentVisualUp() { return Vec2(0, 1); }

  // Inputs are looked up afresh on every call; null (with an error logged) when the
  // controller or its player input is missing.
  bool DoesInputExist(std::string_view a_Name) const;
  std::shared_ptr<DirectionInput> GetDirInput(std::string_view a_Name) const;
  std::shared_ptr<ButtonInput> GetButtonInput(std::string_view a_Name) const;
  // The character's input for the two lookups above; logs what is missing.
  PlayerInput* InputForLookup() const;

  bool IsLocked() const { return m_IsLocked; }
  // Unlocking resets the module; locking leaves a running module to the next selection.
  void SetLocked(bool a_Locked);
  void StartModule();
  void EndModule();
  bool GetIsActive() const { return m_IsActive; }
  int GetPriority() const { return m_Priority; }
  const std::string& GetName() const { return m_ModuleName; }

  // The fixed-step clock the modules run on.
  float Now() const;
};

// Declares the scene fields every module shares; concrete modules call it first in their
// BW_COMPONENT body (include "abilities/ability_module_fields.h" from the .cpp).
template <class T>
void DescribeAbilityModuleFields(RecordBuilder<T>& t);

}  // namespace bw
