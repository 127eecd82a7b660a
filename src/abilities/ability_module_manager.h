// Owns the character's ability modules (copies of scene templates, under a "Modules"
// child object) and picks, each fixed step, the single module that drives the character.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/core.h"
#include "platform/base/ref.h"

namespace bw {

class AbilityModule;
class CharacterControllerBase;
class ControlledCollider;
template <class T>
class RecordBuilder;

// One slot of the character's module list: the name of a scene template that carries
// the module component, or empty.
struct AbilitySlot {
  std::string m_AbilityModuleZendel;
  bool m_IsFoldingOut = false;  // editor display state only
  static void Describe(RecordBuilder<AbilitySlot>& t);
};

// A list of modules to lock or unlock by name, applied in order.
struct AbilityUnlockList {
  struct AbilityUnlockItem {
    std::string m_AbilityName;
    bool m_Lock = false;
    static void Describe(RecordBuilder<AbilityUnlockItem>& t);
  };
  std::vector<AbilityUnlockItem> m_List;
  static void Describe(RecordBuilder<AbilityUnlockList>& t);
};

class AbilityModuleManager : public Component {
 public:
  std::vector<AbilitySlot> m_AbilitySlots;  // scene-set, in order
  Ref<Transform> m_ModuleParent;            // "Modules", made at initialisation
  // Live modules in slot order without holes; empty (and m_Initialised false) before
  // initialisation.
  std::vector<Ref<AbilityModule>> m_AbilityModules;
  bool m_Initialised = false;
  Ref<AbilityModule> m_CurrentlyUsedModule;
  Ref<CharacterControllerBase> m_CharacterController;

  // Called by the controller when it is created.
  void InitAllModules(CharacterControllerBase* a_Controller);

  // The controller's fixed step, in this order: selection, inactive updates, then the
  // current module's step (or the default movement), then the post-step selection.
  void UpdateBestApplicableModule();
  void UpdateInactiveModules();
  void FixedUpdateCurrentModule();
  void PostFixedUpdateModuleSelection();

  // Respawn or teleport: ends the running module, if any.
  void ForceExitModules();
  bool IsAbilityModuleRunning() const { return m_CurrentlyUsedModule.get() != nullptr; }
  AbilityModule* GetCurrentModule() const { return m_CurrentlyUsedModule.get(); }
  // First module (slot order) with exactly this name; null before initialisation.
  AbilityModule* GetModuleWithName(const std::string& a_Name) const;
  void ApplyAbilityUnlockList(const AbilityUnlockList& a_List);

  void SetNewModule(AbilityModule* a_Module);
  AbilityModule* GetBestApplicableModule();

 private:
  // What the selection and the inactive updates read of every module each step, side by
  // side so that passing over a module touches no memory of its own: its needs (see
  // AbilityModule::Needs) and whether its inactive update does nothing. Rebuilt once the
  // module list is found not to be the one it was taken of.
  struct Glance {
    const AbilityModule* module = nullptr;  // identity only
    const ControlledCollider* collider = nullptr;
    uint8_t needs = 0;
    bool inactiveIdle = false;
  };
  std::vector<Glance> m_Glances;
  bool m_GlancesStale = false;
  void UpdateGlances();
};

}  // namespace bw
