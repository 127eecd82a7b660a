/*
 * Turns the slots' template names into live modules, then lets one of them at a time drive the
 * character. InitAllModules must come first, since it fills the list the other methods walk. Each
 * selection looks for the best module that applies and hands it to SetNewModule, and the step
 * calls then go to m_CurrentlyUsedModule. The selection and the inactive updates share m_Glances,
 * a cache checked by module identity; m_GlancesStale asks for its rebuild at the next use.
 */
#include "abilities/ability_module_manager.h"

#include <climits>

#include "abilities/ability_module.h"
#include "character/cc_state.h"
#include "character/character_controller_base.h"
#include "character/controlled_collider.h"
#include "platform/base/log.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

void AbilitySlot::Describe(RecordBuilder<AbilitySlot>& t) {
  t.Field("m_AbilityModuleZendel", &AbilitySlot::m_AbilityModuleZendel).NamesTemplate();
  t.Field("m_IsFoldingOut", &AbilitySlot::m_IsFoldingOut);
}

void AbilityUnlockList::AbilityUnlockItem::Describe(RecordBuilder<AbilityUnlockItem>& t) {
  BW_FIELDS(t, m_AbilityName, m_Lock);
}

void AbilityUnlockList::Describe(RecordBuilder<AbilityUnlockList>& t) { t.Field("m_List", &AbilityUnlockList::m_List); }

// Runs before the controller (100) so its references resolve, though it has no step.
BW_COMPONENT(AbilityModuleManager, order::Modules) { t.Field("m_AbilitySlots", &AbilityModuleManager::m_AbilitySlots); }

void AbilityModuleManager::InitAllModules(CharacterControllerBase* a_Controller) {
  GameObject* parent = scene().CreateObject("Modules", &transform());
  m_ModuleParent.Reset(&parent->transform());
  m_CharacterController.Reset(a_Controller);
  m_AbilityModules.clear();
  size_t count = 0;
  for (const AbilitySlot& s : m_AbilitySlots) count += s.m_AbilityModuleZendel.empty() ? 0 : 1;
  m_AbilityModules.reserve(count);
  // Set before the loop, and each module joins the list before its InitModule, so a lookup by name
  // from there already finds the modules of earlier slots.
  m_Initialised = true;
  for (const AbilitySlot& s : m_AbilitySlots) {
    if (s.m_AbilityModuleZendel.empty()) continue;
    GameObject* copy = scene().InstantiateTemplate(s.m_AbilityModuleZendel, nullptr);
    if (!copy) {
      log::Error("AbilityModuleManager on '" + gameObject().name() + "': field 'm_AbilitySlots': no template named '" +
                 s.m_AbilityModuleZendel + "'");
      continue;
    }
    AbilityModule* module = copy->GetComponent<AbilityModule>();
    // The root's own module wins; only without one are the children searched.
    if (!module) module = copy->GetComponentInChildren<AbilityModule>(true);
    if (!module) {
      log::Error("AbilityModuleManager on '" + gameObject().name() + "': template '" + s.m_AbilityModuleZendel +
                 "' carries no ability module");
      scene().DestroyImmediate(copy);
      continue;
    }
    m_AbilityModules.emplace_back(module);
    module->InitModule(a_Controller);
    copy->transform().SetParent(&parent->transform());
  }
}

void AbilityModuleManager::UpdateGlances() {
  // Each use checks its glance is of the module in its place, and asks for this when not.
  if (m_Glances.size() == m_AbilityModules.size() && !m_GlancesStale) return;
  m_GlancesStale = false;
  m_Glances.assign(m_AbilityModules.size(), Glance{});
  for (size_t i = 0; i < m_AbilityModules.size(); ++i) {
    Glance& g = m_Glances[i];
    g.module = m_AbilityModules[i].identity();
    // A dead module keeps the defaults, so neither shortcut applies and the callers' null check
    // passes over it.
    if (const AbilityModule* m = m_AbilityModules[i].get()) {
      g.collider = m->m_NeedsCollider;
      g.needs = m->m_NeedsAtInit;
      g.inactiveIdle = m->m_InactiveUpdateIsIdle;
    }
  }
}

AbilityModule* AbilityModuleManager::GetBestApplicableModule() {
  AbilityModule* best = nullptr;
  int bestPriority = INT_MIN;
  // The needs the contacts leave unmet now; a module that names one of them cannot apply.
  const CharacterControllerBase* controller = m_CharacterController.get();
  const ControlledCollider* collider = controller ? controller->GetCollider() : nullptr;
  // On the ground with no side hit this becomes 1 | 4 = 5: a module needing air (1) is skipped,
  // one needing ground (2 & 5 = 0) is asked. Without a collider it stays 0 and nothing is skipped.
  uint8_t unmet = 0;
  if (collider) {
    unmet = collider->IsGrounded() ? AbilityModule::kNeedsAir : AbilityModule::kNeedsGround;
    if (!collider->GetSideCastInfo().m_HasHitSide) unmet |= AbilityModule::kNeedsSideContact;
  }
  UpdateGlances();
  for (size_t i = 0; i < m_AbilityModules.size(); ++i) {
    // A module with an unmet need would say no without doing anything; a dead one is
    // passed over all the same. (A glance is trusted only for the module it was taken of:
    // the list may have been changed.)
    if (i < m_Glances.size() && (m_Glances[i].needs & unmet) != 0 && m_Glances[i].collider == collider) {
      if (m_Glances[i].module == m_AbilityModules[i].identity()) continue;
      m_GlancesStale = true;
    }
    AbilityModule* m = m_AbilityModules[i].get();
    if (!m) continue;
    // The strict comparison gives a tie to the earlier slot. IsApplicable comes last, so it runs
    // only for an unlocked module that would win.
    if (m->GetPriority() > bestPriority && !m->IsLocked() && m->IsApplicable()) {
      best = m;
      bestPriority = m->GetPriority();
    }
  }
  return best;
}

// A running module that no longer applies, or was locked, ends first if CanEnd agrees. The best
// module then takes over, unless the current one refuses to end, which holds even against a higher
// priority. IsApplicable of the running module can be called in both stages, so it must bear
// repeated calls within a step.
void AbilityModuleManager::UpdateBestApplicableModule() {
  if (AbilityModule* current = m_CurrentlyUsedModule.get()) {
    bool applicable = current->IsApplicable();
    if ((!applicable || current->IsLocked()) && current->CanEnd()) {
      current->EndModule();
      m_CurrentlyUsedModule.Reset();
    }
  }
  AbilityModule* best = GetBestApplicableModule();
  AbilityModule* current = m_CurrentlyUsedModule.get();
  if (!current || best == current || current->CanEnd()) SetNewModule(best);
}

// Ends the old module before starting the new one; m_CurrentlyUsedModule still names the old one
// while StartModule runs. Null ends the current module and leaves none.
void AbilityModuleManager::SetNewModule(AbilityModule* a_Module) {
  AbilityModule* current = m_CurrentlyUsedModule.get();
  if (a_Module == current) return;
  if (current) current->EndModule();
  if (a_Module) a_Module->StartModule();
  m_CurrentlyUsedModule.Reset(a_Module);
}

void AbilityModuleManager::UpdateInactiveModules() {
  UpdateGlances();
  for (size_t i = 0; i < m_AbilityModules.size(); ++i) {
    if (i < m_Glances.size() && m_Glances[i].inactiveIdle) {
      if (m_Glances[i].module == m_AbilityModules[i].identity()) continue;
      m_GlancesStale = true;
    }
    AbilityModule* m = m_AbilityModules[i].get();
    if (m && !m->GetIsActive()) {
      m->InactiveUpdateModule();
      // The base InactiveUpdateModule sets the flag on its first call and is skipped from then on.
      // An override that calls the base version is skipped in the same way, so one with work to do
      // each step must not.
      if (i < m_Glances.size() && m_Glances[i].module == m) m_Glances[i].inactiveIdle = m->m_InactiveUpdateIsIdle;
    }
  }
}

void AbilityModuleManager::FixedUpdateCurrentModule() {
  if (AbilityModule* m = m_CurrentlyUsedModule.get()) {
    m->FixedUpdateModule();
    // The step may have destroyed or replaced it.
    if (AbilityModule* still = m_CurrentlyUsedModule.get(); still == m) m->PlaceMovingColPoint();
  }
}

void AbilityModuleManager::PostFixedUpdateModuleSelection() {
  AbilityModule* before = m_CurrentlyUsedModule.get();
  UpdateBestApplicableModule();
  AbilityModule* after = m_CurrentlyUsedModule.get();
  // A newly chosen module has not had its step yet, so the points left by the previous one are
  // cleared before it places its own.
  if (after && after != before) {
    CharacterControllerBase* c = m_CharacterController.get();
    if (ControlledCollider* col = c ? c->GetCollider() : nullptr) col->ClearColPoints();
    after->PlaceMovingColPoint();
  }
}

// Does not ask CanEnd, so even a module that would refuse to end is stopped.
void AbilityModuleManager::ForceExitModules() {
  if (AbilityModule* m = m_CurrentlyUsedModule.get()) {
    m->EndModule();
    m_CurrentlyUsedModule.Reset();
  }
}

AbilityModule* AbilityModuleManager::GetModuleWithName(const std::string& a_Name) const {
  if (!m_Initialised) return nullptr;
  for (const Ref<AbilityModule>& r : m_AbilityModules)
    if (AbilityModule* m = r.get(); m && m->GetName() == a_Name) return m;
  return nullptr;
}

void AbilityModuleManager::ApplyAbilityUnlockList(const AbilityUnlockList& a_List) {
  for (const AbilityUnlockList::AbilityUnlockItem& item : a_List.m_List) {
    AbilityModule* m = GetModuleWithName(item.m_AbilityName);
    if (!m) {
      log::Info("Trying to unlock module with name " + item.m_AbilityName + " but this ability cannot be found on the character");
      continue;
    }
    // Locking does not end a running module here; the next UpdateBestApplicableModule does, once
    // CanEnd allows it. If a name is listed twice, the later entry decides.
    m->m_IsLocked = item.m_Lock;
    if (!item.m_Lock) m->ResetState();
  }
}

}  // namespace bw
