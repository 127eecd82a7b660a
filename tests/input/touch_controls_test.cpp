// The shipped game's on-screen controls: shown for touch play, hidden (and the elements
// handed back) when keys or a pad are used, kept on by the preference, showing only the
// buttons of unlocked abilities and no stick while a level runs by itself.
#include <gtest/gtest.h>

#include "input/input_overrides.h"
#include "input/touch_controls.h"
#include "platform/io/prefs.h"
#include "platform/ui/fixed_joystick.h"
#include "platform/ui/ui.h"
#include "support/character_rig.h"

namespace bw {
namespace {

struct TouchRig : test::CharacterRig {
  TouchControls* tc = nullptr;
  GameObject* controls = nullptr;
  GameObject* stick = nullptr;
  GameObject* dash = nullptr;
  GameObject* jump = nullptr;
  Button* jumpButton = nullptr;
  UIButtonInputOverride* jumpOverride = nullptr;

  TouchRig() {
    Ground(0);
    Module("DashModule", {{"m_ModuleName", "Dash"}, {"m_IsLocked", true}});
    Spawn({0, 1.01f, 0});
    scene.BeginDeferredAwake();
    std::vector<GameObject*> made;
    auto make = [&](const char* name, GameObject* parent) {
      GameObject* o = scene.CreateObject(name, parent ? &parent->transform() : nullptr);
      made.push_back(o);
      return o;
    };
    GameObject* canvas = make("Touch Controls", nullptr);
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>();
    controls = make("Controls", canvas);
    auto* crt = controls->AddComponent<RectTransform>();
    crt->anchorMin = {0, 0};
    crt->anchorMax = {1, 1};
    crt->sizeDelta = {0, 0};
    controls->SetActive(false);
    auto rect = [&](GameObject* o, Vec2 centre) {
      auto* rt = o->AddComponent<RectTransform>();
      rt->anchorMin = rt->anchorMax = {0, 0};
      rt->sizeDelta = {100, 100};
      o->transform().SetLocalPosition({centre.x, centre.y, 0});
    };
    stick = make("Stick", controls);
    rect(stick, {150, 150});
    stick->AddComponent<FixedJoystick>();
    auto* bridge = stick->AddComponent<RunnerMoveOverride>();
    bridge->m_PlayerInput.Reset(c.input);
    bridge->m_InputOverrideName = "Move";
    jump = make("Jump", controls);
    rect(jump, {1100, 150});
    jump->AddComponent<Image>();
    jumpButton = jump->AddComponent<Button>();
    jumpOverride = jump->AddComponent<UIButtonInputOverride>();
    jumpOverride->m_PlayerInput.Reset(c.input);
    jumpOverride->m_InputOverrideName = "Jump";
    UICall down, up;
    down.target.Reset(jumpOverride);
    down.method = "GuiButtonDown";
    up.target.Reset(jumpOverride);
    up.method = "GuiButtonUp";
    jumpButton->m_OnPress.push_back(down);
    jumpButton->m_OnRelease.push_back(up);
    dash = make("Dash", controls);
    rect(dash, {950, 150});
    tc = canvas->AddComponent<TouchControls>();
    tc->m_PlayerInput.Reset(c.input);
    tc->m_ModuleManager.Reset(c.modules);
    tc->m_Controls.Reset(controls);
    tc->m_MoveControls.Reset(stick);
    tc->m_AbilityButtons = {{"Dash", dash}};
    tc->m_Elements = {"Move", "Jump"};
    scene.EndDeferredAwake(made);
  }
  void UIFrame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      Frame();
      scene.RunGUI();
      Input::Of(scene).BeginFrame();
    }
  }
  ButtonInput& JumpElement() { return *c.input->GetButton("Jump"); }
  DirectionInput& MoveElement() { return *c.input->GetDirectionInput("Move"); }
};

TEST(TouchControls, ATouchShowsThemAndAKeyHidesThemAndHandsTheControlsBack) {
  TouchRig r;
  r.UIFrame(2);
  EXPECT_FALSE(r.controls->activeSelf());
  Input& in = Input::Of(r.scene);
  // The first touch lands on nothing yet: it shows the controls.
  in.SetTouch(0, TouchPhase::Began, {640, 500});
  r.UIFrame();
  in.SetTouch(0, TouchPhase::Ended, {640, 500});
  r.UIFrame();
  EXPECT_TRUE(r.controls->activeSelf());
  EXPECT_TRUE(r.tc->touchMode());
  // Holding Jump on screen and the stick to the right.
  in.SetTouch(1, TouchPhase::Began, {1100, 150});
  in.SetTouch(2, TouchPhase::Began, {200, 150});
  r.UIFrame();
  EXPECT_TRUE(r.JumpElement().m_IsActuallyPressed);
  EXPECT_TRUE(r.JumpElement().GetIsBeingOverridden());
  EXPECT_TRUE(r.MoveElement().GetIsBeingOverridden());
  EXPECT_GT(r.MoveElement().m_RawInput.x, 0.9f);
  // A key: hidden, the held button let go, the stick handed back.
  in.SetKey("A", true);
  r.UIFrame();
  EXPECT_FALSE(r.controls->activeSelf());
  EXPECT_FALSE(r.tc->touchMode());
  EXPECT_FALSE(r.JumpElement().GetIsBeingOverridden());
  EXPECT_FALSE(r.JumpElement().m_IsActuallyPressed);
  EXPECT_FALSE(r.MoveElement().GetIsBeingOverridden());
  EXPECT_EQ(r.MoveElement().m_RawInput.x, -1);  // the key, read in the same frame
  // The fingers lift later; that does not take the controls back.
  in.SetTouch(1, TouchPhase::Ended, {1100, 150});
  in.SetTouch(2, TouchPhase::Ended, {200, 150});
  r.UIFrame(2);
  EXPECT_FALSE(r.JumpElement().GetIsBeingOverridden());
  EXPECT_FALSE(r.MoveElement().GetIsBeingOverridden());
  in.SetKey("A", false);
  in.SetButton("Jump", true);
  r.UIFrame();
  EXPECT_TRUE(r.JumpElement().m_IsActuallyPressed);  // the keyboard drives Jump again
}

TEST(TouchControls, ThePreferenceKeepsThemOnAndOnlyUnlockedAbilitiesShow) {
  TouchRig r;
  r.UIFrame();
  EXPECT_FALSE(r.tc->AlwaysShow());
  r.tc->ToggleAlwaysShow();
  EXPECT_EQ(Prefs::Of(r.scene).GetInt(TouchControls::kAlwaysShowKey, 0), 1);
  r.UIFrame();
  EXPECT_TRUE(r.controls->activeSelf());
  EXPECT_FALSE(r.dash->activeSelf());  // locked
  r.ModuleNamed("Dash")->m_IsLocked = false;
  r.UIFrame();
  EXPECT_TRUE(r.dash->activeSelf());
  Input::Of(r.scene).SetButton("Jump", true);
  r.UIFrame();
  EXPECT_TRUE(r.controls->activeSelf());  // kept on by the setting
  EXPECT_TRUE(r.tc->InvokeFloat("SetAlwaysShow", 0));  // as a menu toggle binds it
  r.UIFrame();
  EXPECT_FALSE(r.controls->activeSelf());
}

TEST(TouchControls, TheStickHidesWhileALevelRunsByItself) {
  TouchRig r;
  r.tc->SetAlwaysShow(true);
  r.UIFrame();
  EXPECT_TRUE(r.stick->activeSelf());
  GameObject* level = r.scene.CreateObject("Runner Level");
  auto* run = level->AddComponent<AutoRunnerInputOverride>();
  run->m_PlayerInput.Reset(r.c.input);
  run->m_InputOverrideName = "Move";
  run->m_Direction = {1, 0};
  run->m_HoldWhileEnabled = true;
  r.UIFrame(20);
  EXPECT_FALSE(r.stick->activeSelf());
  // Keys put the controls away, but the level still runs by itself.
  r.tc->SetAlwaysShow(false);
  Input::Of(r.scene).SetKey("Space", true);
  r.UIFrame(3);
  EXPECT_FALSE(r.controls->activeSelf());
  EXPECT_TRUE(r.MoveElement().GetIsBeingOverridden());
  EXPECT_EQ(r.MoveElement().m_Direction, DirectionInput::Direction::Right);
  r.tc->SetAlwaysShow(true);
  level->SetActive(false);
  r.UIFrame(20);
  EXPECT_TRUE(r.stick->activeSelf());
}

}  // namespace
}  // namespace bw
