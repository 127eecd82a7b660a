/*
 * Registers the on-screen and automatic controls and turns their events and frame updates into
 * override writes. The writes go through two helpers that look the element up by name and call
 * SetOverride, except in the jump's Update, which works on the button itself. An override lasts
 * until something writes it again, so the components differ mainly in when they let go.
 */
#include "input/input_overrides.h"

#include "input/player_input.h"
#include "platform/base/log.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/ui/fixed_joystick.h"

namespace bw {

namespace {

// Registers the two fields that all five components declare under the same names, which is why a
// template serves without a common base class.
template <class T>
void DescribeTarget(RecordBuilder<T>& t) {
  BW_FIELDS(t, m_PlayerInput, m_InputOverrideName);
}

// A missing PlayerInput is passed over silently, while a wrong name or type is logged by the
// lookup on each call.
void WriteButton(PlayerInput* a_Input, const std::string& a_Name, bool a_Override, bool a_Pressed) {
  if (!a_Input) return;
  if (auto b = a_Input->GetButton(a_Name)) b->SetOverride(a_Override, a_Pressed);
}

void WriteDirection(PlayerInput* a_Input, const std::string& a_Name, bool a_Override, Vec2 a_Value) {
  if (!a_Input) return;
  if (auto d = a_Input->GetDirectionInput(a_Name)) d->SetOverride(a_Override, a_Value);
}

}  // namespace

// Just ahead of the input elements, so a write made in this frame's update is what the
// elements sample in the same frame.
BW_COMPONENT(UIButtonInputOverride, order::Input - 10) {
  DescribeTarget(t);
  t.Operation("GuiButtonDown", &UIButtonInputOverride::GuiButtonDown);
  t.Operation("GuiButtonUp", &UIButtonInputOverride::GuiButtonUp);
}

BW_COMPONENT(UIDirectionInputOverride, order::Input - 10) {
  DescribeTarget(t);
  t.Operation("LeftGuiButtonDown", &UIDirectionInputOverride::LeftGuiButtonDown);
  t.Operation("LeftGuiButtonUp", &UIDirectionInputOverride::LeftGuiButtonUp);
  t.Operation("RightGuiButtonDown", &UIDirectionInputOverride::RightGuiButtonDown);
  t.Operation("RightGuiButtonUp", &UIDirectionInputOverride::RightGuiButtonUp);
}

BW_COMPONENT(AutoRunnerInputOverride, order::Input - 10) {
  DescribeTarget(t);
  BW_FIELDS(t, m_Direction, m_HoldWhileEnabled);
}

BW_COMPONENT(AutoRunnerJumpOverride, order::Input - 10) {
  DescribeTarget(t);
  t.Operation("GuiButtonDown", &AutoRunnerJumpOverride::GuiButtonDown);
  t.Operation("GuiButtonUp", &AutoRunnerJumpOverride::GuiButtonUp);
  t.Operation("OnButtonClick", &AutoRunnerJumpOverride::OnButtonClick);
}

BW_COMPONENT(RunnerMoveOverride, order::Input - 10) {
  DescribeTarget(t);
  t.Field("m_joystick", &RunnerMoveOverride::m_joystick);
}

// ------------------------------------------------------------------ UIButtonInputOverride

void UIButtonInputOverride::GuiButtonDown() { WriteButton(m_PlayerInput.get(), m_InputOverrideName, true, true); }
// The override stays on with the button up, so letting go reads as a release and does not return
// the element to the platform button.
void UIButtonInputOverride::GuiButtonUp() { WriteButton(m_PlayerInput.get(), m_InputOverrideName, true, false); }

// ------------------------------------------------------------------ UIDirectionInputOverride

void UIDirectionInputOverride::LeftGuiButtonDown() {
  // Presses add and releases subtract, so each Down needs its Up. Left down gives -1, right down
  // as well gives 0, and left up then leaves 1.
  m_CurrentInput.x -= 1;
  Apply();
}
void UIDirectionInputOverride::LeftGuiButtonUp() {
  m_CurrentInput.x += 1;
  Apply();
}
void UIDirectionInputOverride::RightGuiButtonDown() {
  m_CurrentInput.x += 1;
  Apply();
}
void UIDirectionInputOverride::RightGuiButtonUp() {
  m_CurrentInput.x -= 1;
  Apply();
}
void UIDirectionInputOverride::Apply() { WriteDirection(m_PlayerInput.get(), m_InputOverrideName, true, m_CurrentInput); }

// ------------------------------------------------------------------ AutoRunnerInputOverride

void AutoRunnerInputOverride::Write(bool a_Override) {
  WriteDirection(m_PlayerInput.get(), m_InputOverrideName, a_Override, m_Direction);
}

void AutoRunnerInputOverride::Start() {
  m_Started = true;
  Write(true);
}

void AutoRunnerInputOverride::Update() {
  if (m_HoldWhileEnabled) Write(true);
}

// An enable before Start writes nothing, because Start makes the first write itself; later enables
// take the direction back at once.
void AutoRunnerInputOverride::OnEnable() {
  if (m_Started && m_HoldWhileEnabled) Write(true);
}

void AutoRunnerInputOverride::OnDisable() {
  // The direction passed along is ignored on release, since SetOverride stores a value only when
  // the override is switched on.
  if (m_Started && m_HoldWhileEnabled) Write(false);
}

// ------------------------------------------------------------------ AutoRunnerJumpOverride

void AutoRunnerJumpOverride::GuiButtonDown() { WriteButton(m_PlayerInput.get(), m_InputOverrideName, true, true); }
void AutoRunnerJumpOverride::GuiButtonUp() { WriteButton(m_PlayerInput.get(), m_InputOverrideName, true, false); }
void AutoRunnerJumpOverride::OnButtonClick() { m_clicked = true; }

void AutoRunnerJumpOverride::Update() {
  PlayerInput* input = m_PlayerInput.get();
  if (!input) return;
  auto b = input->GetButton(m_InputOverrideName);
  if (!b) return;
  // The flag is cleared only past both checks above, so a click made while the input or the button
  // is missing waits for them.
  if (m_clicked) {
    m_clicked = false;
    b->SetOverride(true, true);
  } else {
    b->m_IsBeingOverridden = false;
  }
}

// ------------------------------------------------------------------ RunnerMoveOverride

void RunnerMoveOverride::Start() {
  bool ok = true;
  // References set beforehand are kept and only empty ones are searched for. Both are checked
  // before the component switches itself off, so one start can log both errors.
  if (!m_PlayerInput) m_PlayerInput.Reset(scene().FindObjectOfType<PlayerInput>());
  if (!m_PlayerInput) {
    log::Error("RunnerMoveOverride Need Player Input In Scene");
    ok = false;
  }
  if (!m_joystick) m_joystick.Reset(gameObject().GetComponent<FixedJoystick>());
  if (!m_joystick) {
    log::Error("RunnerMoveOverride Need Joystick ref");
    ok = false;
  }
  if (!ok) SetEnabled(false);
}

void RunnerMoveOverride::Update() {
  const FixedJoystick* stick = m_joystick.get();
  if (!stick) return;
  const Vec2 d = stick->Direction();
  constexpr float kSame = 1e-10f;
  // Needs two centred frames in a row. When the stick goes from (0.8, 0) to (0, 0), the first
  // frame still overrides with zero and the second releases. The release is repeated on every idle
  // frame, so it also drops a direction override that another component wrote to this element
  // earlier.
  const bool off = m_lastDir.SqrMagnitude() <= kSame && d.SqrMagnitude() <= kSame;
  WriteDirection(m_PlayerInput.get(), m_InputOverrideName, !off, d);
  m_lastDir = d;
}

}  // namespace bw
