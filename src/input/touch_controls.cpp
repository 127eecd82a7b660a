#include "input/touch_controls.h"

#include "abilities/ability_module.h"
#include "abilities/ability_module_manager.h"
#include "input/input_overrides.h"
#include "input/player_input.h"
#include "platform/io/input.h"
#include "platform/io/prefs.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/ui/ui.h"

namespace bw {

void TouchAbilityButton::Describe(RecordBuilder<TouchAbilityButton>& t) {
  BW_FIELDS(t, m_ModuleName, m_Button);
}

// Before the overrides and the elements: a key pressed this frame hands the elements back
// in time for them to sample it.
BW_COMPONENT(TouchControls, order::Input - 20) {
  BW_FIELDS(t, m_PlayerInput, m_ModuleManager, m_Controls, m_MoveControls, m_AbilityButtons, m_Elements);
  t.Operation("ToggleAlwaysShow", &TouchControls::ToggleAlwaysShow);
  t.Operation("SetAlwaysShow", [](TouchControls& c, float on) { c.SetAlwaysShow(on != 0); });
}

namespace {
void Show(GameObject* o, bool a_On) {
  if (o && o->activeSelf() != a_On) o->SetActive(a_On);
}
}  // namespace

bool TouchControls::AlwaysShow() const { return Prefs::Of(scene()).GetInt(kAlwaysShowKey, 0) != 0; }
void TouchControls::SetAlwaysShow(bool a_On) { Prefs::Of(scene()).SetInt(kAlwaysShowKey, a_On ? 1 : 0); }
void TouchControls::ToggleAlwaysShow() { SetAlwaysShow(!AlwaysShow()); }

void TouchControls::LookForAutoRunner() {
  m_SinceAutoRunLook = 0;
  m_AutoRunning = false;
  for (AutoRunnerInputOverride* run : scene().FindObjectsOfType<AutoRunnerInputOverride>())
    m_AutoRunning = m_AutoRunning || run->m_InputOverrideName == "Move";
}

void TouchControls::HandBack() {
  PlayerInput* input = m_PlayerInput.get();
  if (!input) return;
  for (const std::string& name : m_Elements) {
    if (m_AutoRunning && name == "Move") continue;  // the level steers it, not the controls
    for (InputElement& e : input->m_Inputs) {
      if (e.m_Name != name) continue;
      if (e.m_InputType == InputElement::InputType::Button) {
        auto b = e.GetButtonInput();
        if (b->GetIsBeingOverridden()) {
          // A button held on screen when the keys took over is let go, not left stuck.
          b->HandleButtonUpdate(false);
          b->m_IsBeingOverridden = false;
        }
      } else if (e.m_InputType == InputElement::InputType::Direction) {
        auto d = e.GetDirectionInput();
        if (d->GetIsBeingOverridden()) d->SetOverride(false, {});
      }
      break;  // the first element with a name is the one readers get
    }
  }
}

void TouchControls::Update() {
  const Input& in = Input::Of(scene());
  // A finger going down is touch play; one lifting after the keys took over is not.
  bool touched = false;
  for (int i = 0; i < in.touchCount() && !touched; ++i) touched = in.GetTouch(i).phase == TouchPhase::Began;
  if (in.KeysOrPadUsedThisFrame())
    m_TouchMode = false;
  else if (touched)
    m_TouchMode = true;
  const bool show = m_TouchMode || AlwaysShow();
  if (m_Shown && !show) {
    // Put away while held: let go of what the fingers hold, then give the elements back.
    if (UISystem* ui = UISystem::Find(scene())) ui->ReleaseContacts();
    for (UIDirectionInputOverride* arrows : scene().FindObjectsOfType<UIDirectionInputOverride>(true))
      arrows->m_CurrentInput = {};
    LookForAutoRunner();
    HandBack();
  }
  const bool appeared = show && !m_Shown;
  m_Shown = show;
  Show(m_Controls.get(), show);
  if (!show) return;

  // Whether a level runs by itself changes only with the level: a look now and then will do.
  m_SinceAutoRunLook += time().unscaledDeltaTime;
  if (appeared || m_SinceAutoRunLook >= 0.25f) LookForAutoRunner();
  Show(m_MoveControls.get(), !m_AutoRunning);
  const AbilityModuleManager* manager = m_ModuleManager.get();
  for (const TouchAbilityButton& b : m_AbilityButtons) {
    const AbilityModule* m = manager ? manager->GetModuleWithName(b.m_ModuleName) : nullptr;
    Show(b.m_Button.get(), m && !m->IsLocked());
  }
}

}  // namespace bw
