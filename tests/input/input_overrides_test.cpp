// On-screen controls driving the player's input elements: real UI buttons and a joystick
// pressed by scripted touches and the mouse, frames and fixed steps run by the scene.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "input/input_overrides.h"
#include "input/player_input.h"
#include "platform/base/log.h"
#include "platform/io/input.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/ui/fixed_joystick.h"
#include "platform/ui/ui.h"

namespace bw {
namespace {

using Dir = DirectionInput::Direction;

// Writes down what each fixed step published for "Jump" (after the elements published).
struct StepProbe : Component {
  // Null until the test hands over the runtime button. FixedUpdate records nothing before that, so
  // a probe without a button leaves `steps` empty instead of crashing.
  std::shared_ptr<ButtonInput> jump;
  struct Seen {
    bool pressed, justPressed, justReleased;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> steps;
  void FixedUpdate() override {
    if (jump) steps.push_back({jump->m_IsPressed, jump->m_WasJustPressed, jump->m_WasJustReleased});
  }
};
BW_COMPONENT(StepProbe, order::Default) {}

// gtest prints a failed comparison through this operator: {110} reads pressed, just pressed, not
// just released.
std::ostream& operator<<(std::ostream& o, const StepProbe::Seen& s) {
  return o << "{" << s.pressed << s.justPressed << s.justReleased << "}";
}

struct Rig {
  // The scene must stay declared before `in`, whose initialiser uses it. The log sink is in place
  // before the constructor body runs, so messages logged during the set-up are captured too.
  Scene scene;
  Input& in = Input::Of(scene);
  CapturingLogSink logs;
  PlayerInput* pi = nullptr;
  GameObject* canvas = nullptr;
  std::shared_ptr<DirectionInput> move;
  std::shared_ptr<ButtonInput> jump;

  Rig() {
    GameObject* core = scene.CreateObject("Core");
    pi = core->AddComponent<PlayerInput>();
    // Emptying the list first makes the next call append a fresh "Move" and "Jump", so every test
    // starts from the same two elements. The runtime objects are fetched only afterwards, as they
    // must belong to those new elements.
    pi->m_Inputs.clear();
    pi->EnsureJumpAndMoveInputsAreSet();
    move = pi->GetDirectionInput("Move");
    jump = pi->GetButton("Jump");
    canvas = scene.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>();
  }
  // A 100x100 rect whose centre is `centre` in screen pixels (origin bottom-left).
  GameObject* Rect100(const char* name, Vec2 centre) {
    GameObject* o = scene.CreateObject(name, &canvas->transform());
    auto* rt = o->AddComponent<RectTransform>();
    rt->sizeDelta = {100, 100};
    // Both anchors sit on the canvas's bottom-left corner, so the local position set below is the
    // pixel position itself. A centre of (250, 100) covers x 200 to 300 and y 50 to 150, clear of
    // a neighbour centred at (100, 100).
    rt->anchorMin = rt->anchorMax = {0, 0};
    o->transform().SetLocalPosition({centre.x, centre.y, 0});
    return o;
  }
  // Wires one call for press and one for release. The handlers are given by name, so the string
  // must match a method of `target` exactly; a typo here still compiles.
  Button* MakeButton(const char* name, Vec2 centre, Component* target, const char* down, const char* up) {
    GameObject* o = Rect100(name, centre);
    o->AddComponent<Image>();
    auto* b = o->AddComponent<Button>();
    UICall d, u;
    d.target.Reset(target);
    d.method = down;
    u.target.Reset(target);
    u.method = up;
    b->m_OnPress.push_back(d);
    b->m_OnRelease.push_back(u);
    return b;
  }
  // BeginFrame comes last, so input scripted between two calls is there for both the scene loop
  // and the GUI of the next call. The default frame (16.7 ms) is shorter than a 20 ms fixed step,
  // so a single call may run no step; tests that count steps pass their own length.
  void Frame(float dt = 1.0f / 60) {
    scene.RunFrame(dt);
    scene.RunGUI();
    in.BeginFrame();
  }
};

// Each arrow adds its own side while held: Right alone gives 1, both give 1 - 1 = 0, and letting
// go of Right leaves -1. An override that simply wrote zero on any release would lose the Left
// finger that is still down.
TEST(UIDirectionInputOverride, LeftPressedWhileRightHeldThenRightReleased) {
  Rig r;
  auto* dir = r.scene.CreateObject("Arrows")->AddComponent<UIDirectionInputOverride>();
  dir->m_PlayerInput.Reset(r.pi);
  dir->m_InputOverrideName = "Move";
  r.MakeButton("Left", {100, 100}, dir, "LeftGuiButtonDown", "LeftGuiButtonUp");
  r.MakeButton("Right", {250, 100}, dir, "RightGuiButtonDown", "RightGuiButtonUp");
  r.Frame();

  // Two fingers at once: the UI holds each button for its own finger.
  r.in.SetTouch(1, TouchPhase::Began, {250, 100});
  r.Frame();
  EXPECT_EQ(r.move->m_RawInput.x, 1);
  EXPECT_EQ(r.move->m_Direction, Dir::Right);
  r.in.SetTouch(2, TouchPhase::Began, {100, 100});
  r.Frame();
  EXPECT_EQ(r.move->m_RawInput.x, 0);
  EXPECT_EQ(r.move->m_Direction, Dir::Neutral);
  r.in.SetTouch(1, TouchPhase::Ended, {250, 100});
  r.Frame();
  EXPECT_EQ(r.move->m_RawInput.x, -1);
  EXPECT_EQ(r.move->m_RawInput.y, 0);
  EXPECT_EQ(r.move->m_Direction, Dir::Left);
  r.in.SetTouch(2, TouchPhase::Ended, {100, 100});
  r.Frame();
  EXPECT_EQ(r.move->m_RawInput.x, 0);
  // The override is never switched off: the keyboard no longer steers.
  EXPECT_TRUE(r.move->GetIsBeingOverridden());
  r.in.SetAxis("Horizontal", 1);
  r.Frame();
  EXPECT_EQ(r.move->m_RawInput.x, 0);
}

// Both halves of the tap arrive before the next fixed step, so the button must remember the press
// although it is already up again when the step comes. The release is held back one step,
// otherwise a reader in FixedUpdate would see both edges at once or neither.
TEST(UIButtonInputOverride, TapsShorterThanAFixedStepArePublishedOverTwoSteps) {
  using Seen = StepProbe::Seen;
  struct Case {
    const char* what;
    bool sameFrame;  // down and up within one rendered frame
  } cases[] = {{"down and up in consecutive frames without a step between", false},
               {"down and up within one frame", true}};
  for (const Case& c : cases) {
    Rig r;
    auto* jb = r.scene.CreateObject("JumpButton")->AddComponent<UIButtonInputOverride>();
    jb->m_PlayerInput.Reset(r.pi);
    jb->m_InputOverrideName = "Jump";
    r.MakeButton("Jump", {1100, 100}, jb, "GuiButtonDown", "GuiButtonUp");
    auto* probe = r.scene.CreateObject("Probe")->AddComponent<StepProbe>();
    probe->jump = r.jump;
    r.Frame(0.02f);  // one step, nothing pressed
    // Drops the warm-up step, so index 0 below is the first step after the tap.
    probe->steps.clear();
    // Frames of 5 ms against 20 ms steps: the tap falls between two steps.
    r.in.SetTouch(0, TouchPhase::Began, {1100, 100});
    if (c.sameFrame) r.in.SetTouch(0, TouchPhase::Ended, {1100, 100});
    r.Frame(0.005f);
    if (!c.sameFrame) {
      r.in.SetTouch(0, TouchPhase::Ended, {1100, 100});
      r.Frame(0.005f);
    }
    // Only 5 or 10 ms have passed since the last step, so none may have run yet; otherwise the tap
    // would not lie between two steps and the case would prove nothing.
    EXPECT_TRUE(probe->steps.empty()) << c.what;
    // With the 5 or 10 ms left over, 60 ms more makes 65 or 70 ms, which is three steps of 20 ms:
    // press, release, rest.
    for (int i = 0; i < 3; ++i) r.Frame(0.02f);
    ASSERT_GE(probe->steps.size(), 3u) << c.what;
    EXPECT_EQ(probe->steps[0], (Seen{true, true, false})) << c.what;
    EXPECT_EQ(probe->steps[1], (Seen{false, false, true})) << c.what;
    EXPECT_EQ(probe->steps[2], (Seen{false, false, false})) << c.what;
  }
}

TEST(UIButtonInputOverride, OnceUsedThePlatformButtonIsIgnored) {
  Rig r;
  auto* jb = r.scene.CreateObject("JumpButton")->AddComponent<UIButtonInputOverride>();
  jb->m_PlayerInput.Reset(r.pi);
  jb->m_InputOverrideName = "Jump";
  r.in.SetButton("Jump", true);
  r.Frame();
  EXPECT_TRUE(r.jump->m_IsActuallyPressed);  // the keyboard drives it until the screen does
  // The platform button goes up before the screen takes over, so the state starts unpressed and
  // the last check can only fail if the second key press gets through.
  r.in.SetButton("Jump", false);
  r.Frame();
  jb->GuiButtonDown();
  // Letting go of the on-screen button ends the press but not the override, which is why the key
  // press that follows has no effect.
  jb->GuiButtonUp();
  EXPECT_TRUE(r.jump->GetIsBeingOverridden());
  r.in.SetButton("Jump", true);
  r.Frame();
  EXPECT_FALSE(r.jump->m_IsActuallyPressed);
}

TEST(UIButtonInputOverride, AMissingOrMistypedElementLogsAndWritesNothing) {
  Rig r;
  auto* o = r.scene.CreateObject("Bad")->AddComponent<UIButtonInputOverride>();
  o->m_PlayerInput.Reset(r.pi);
  o->m_InputOverrideName = "Move";  // a direction
  o->GuiButtonDown();
  // The element is looked up by name at each press, so changing the name between two calls is
  // enough to reach the other error: "Move" exists with the wrong type, "Fly" does not exist at
  // all.
  o->m_InputOverrideName = "Fly";
  o->GuiButtonDown();
  EXPECT_TRUE(r.logs.Contains("Requested input Move is not of Button type but of Direction type."));
  EXPECT_TRUE(r.logs.Contains("Requesting a button input that is not defined: Fly"));
  EXPECT_FALSE(r.move->GetIsBeingOverridden());
}

// The bridge is given neither a player input nor a joystick, so these tests also cover it finding
// both by itself.
struct JoystickRig : Rig {
  FixedJoystick* stick = nullptr;
  RunnerMoveOverride* bridge = nullptr;
  // Base of 100 pixels (radius 50) centred at (200, 200).
  JoystickRig() {
    GameObject* o = Rect100("Stick", {200, 200});
    stick = o->AddComponent<FixedJoystick>();
    stick->deadZone = 0.1f;
    bridge = o->AddComponent<RunnerMoveOverride>();
    bridge->m_InputOverrideName = "Move";
  }
};

TEST(RunnerMoveOverride, JoystickOnThenZeroThenOffHandsBackToTheKeyboard) {
  JoystickRig r;
  r.in.SetAxis("Horizontal", -1);  // the keyboard holds left all along
  r.Frame();
  EXPECT_EQ(r.bridge->m_PlayerInput.get(), r.pi);  // found in the scene
  EXPECT_EQ(r.move->m_RawInput.x, -1);

  r.in.SetTouch(0, TouchPhase::Began, {215, 200});  // 0.3 of the radius to the right
  r.Frame();
  EXPECT_TRUE(r.move->GetIsBeingOverridden());
  EXPECT_NEAR(r.move->m_RawInput.x, 0.3f, 1e-5);
  EXPECT_EQ(r.move->m_RawInput.y, 0);

  r.in.SetTouch(0, TouchPhase::Ended, {215, 200});
  r.Frame();
  EXPECT_TRUE(r.move->GetIsBeingOverridden());  // one frame of (0, 0)
  EXPECT_EQ(r.move->m_RawInput.x, 0);

  // Letting go takes two frames: the first still overrides with (0, 0), the second clears the
  // override and samples the keyboard in the same frame, so the held left shows at once.
  r.Frame();
  EXPECT_FALSE(r.move->GetIsBeingOverridden());
  EXPECT_EQ(r.move->m_RawInput.x, -1);
}

TEST(RunnerMoveOverride, TheMouseDrivesTheJoystickToo) {
  JoystickRig r;
  r.Frame();
  r.in.SetMouse({200, 240});  // pressed inside the base, 0.8 up
  r.in.SetMouseButton(0, true);
  r.Frame();
  EXPECT_NEAR(r.move->m_RawInput.y, 0.8f, 1e-5);
  r.in.SetMouse({200, 260});  // dragged past its rim: clamped to length 1
  r.Frame();
  EXPECT_TRUE(r.stick->isHeld());
  EXPECT_NEAR(r.move->m_RawInput.y, 1, 1e-5);
  EXPECT_EQ(r.move->m_Direction, Dir::Up);
  // 100 pixels left of the centre is twice the radius, so -2 is clamped to -1. Once pressed, the
  // stick follows its pointer anywhere; only the press itself has to land on the base.
  r.in.SetMouse({100, 200});  // far outside the base, still held by the mouse
  r.Frame();
  EXPECT_NEAR(r.move->m_RawInput.x, -1, 1e-5);
  r.in.SetMouseButton(0, false);
  r.Frame();
  EXPECT_FALSE(r.stick->isHeld());
  EXPECT_EQ(r.stick->Direction().x, 0);
}

// Uses a bare scene because Rig would add a PlayerInput. Both messages are expected from one
// frame, so the first missing reference must not cut the second check short.
TEST(RunnerMoveOverride, WithoutPlayerInputOrJoystickItLogsAndSwitchesOff) {
  Scene scene;
  CapturingLogSink logs;
  auto* o = scene.CreateObject("Lonely")->AddComponent<RunnerMoveOverride>();
  scene.RunFrame(1.0f / 60);
  EXPECT_TRUE(logs.Contains("RunnerMoveOverride Need Player Input In Scene"));
  EXPECT_TRUE(logs.Contains("RunnerMoveOverride Need Joystick ref"));
  EXPECT_FALSE(o->enabled());
}

TEST(FixedJoystick, DeadZoneAxisOptionsAndSnapping) {
  struct Case {
    const char* what;
    // Offsets are taken from the centre (50, 50) and divided by the radius 50, with y flipped:
    // {61, 50} gives 11 / 50 = 0.22 and {50, 80} gives -0.6.
    Vec2 at;  // pointer, top-left pixels; the base is 100 wide at (0, 0)
    float deadZone;
    JoystickAxisOptions axes;
    // Snapping turns what is left of each axis into a full step: (0.4, 0.2) becomes (1, 1), while
    // (0.6, 0.1) becomes (1, 0).
    bool snap;
    Vec2 expect;
  } cases[] = {
      {"inside the dead zone", {55, 50}, 0.2f, JoystickAxisOptions::Both, false, {0, 0}},
      {"just past it", {61, 50}, 0.2f, JoystickAxisOptions::Both, false, {0.22f, 0}},
      {"screen down is direction down", {50, 80}, 0.2f, JoystickAxisOptions::Both, false, {0, -0.6f}},
      {"beyond the rim: length 1", {150, 50}, 0.2f, JoystickAxisOptions::Both, false, {1, 0}},
      {"diagonal beyond the rim", {100, 0}, 0, JoystickAxisOptions::Both, false, {0.70711f, 0.70711f}},
      {"horizontal only", {70, 10}, 0.2f, JoystickAxisOptions::Horizontal, false, {0.4f, 0}},
      {"vertical only", {70, 10}, 0.2f, JoystickAxisOptions::Vertical, false, {0, 0.8f}},
      {"vertical only, sideways push reads zero", {90, 50}, 0.2f, JoystickAxisOptions::Vertical, false, {0, 0}},
      {"snapped", {70, 40}, 0.2f, JoystickAxisOptions::Both, true, {1, 1}},
      {"snapped, small axis under the dead zone", {80, 45}, 0.2f, JoystickAxisOptions::Both, true, {1, 0}},
  };
  Scene scene;
  auto* j = scene.CreateObject("Stick")->AddComponent<FixedJoystick>();
  const Rect base{0, 0, 100, 100};
  for (const Case& c : cases) {
    j->deadZone = c.deadZone;
    j->axisOptions = c.axes;
    j->snapX = j->snapY = c.snap;
    j->PointerDown(base, c.at);
    EXPECT_NEAR(j->Direction().x, c.expect.x, 1e-4) << c.what;
    EXPECT_NEAR(j->Direction().y, c.expect.y, 1e-4) << c.what;
    // One joystick serves all the cases, so the release has to bring it back to zero before the
    // next row.
    j->PointerUp();
    EXPECT_EQ(j->Direction().x, 0) << c.what;
    EXPECT_EQ(j->Direction().y, 0) << c.what;
  }
  // Released, a drag does nothing.
  j->PointerDrag(base, {100, 50});
  // The same point read while held would give 1.
  EXPECT_EQ(j->Direction().x, 0);
}

TEST(FixedJoystick, DrawsABaseADeadZoneRingAndAHandleThatFollows) {
  Scene scene;
  auto* j = scene.CreateObject("Stick")->AddComponent<FixedJoystick>();
  const Rect base{0, 0, 100, 100};
  j->PointerDown(base, {100, 50});
  UIDrawList out;
  j->Draw(out, base, 1, 1);
  ASSERT_EQ(out.cmds.size(), 3u);
  EXPECT_FLOAT_EQ(out.cmds[0].radius, 50);
  const UIDrawCmd& handle = out.cmds[2];
  // The rect's corner plus the radius is the handle's centre: 50 + 1 * 50 = 100. Half of the
  // handle therefore reaches past the base.
  EXPECT_FLOAT_EQ(handle.rect.x + handle.radius, 100);  // at the rim on the right
  EXPECT_FLOAT_EQ(handle.rect.y + handle.radius, 50);
}

TEST(AutoRunnerInputOverride, RightForGoodWhateverTheKeyboardDoes) {
  Rig r;
  auto* run = r.scene.CreateObject("Run")->AddComponent<AutoRunnerInputOverride>();
  run->m_PlayerInput.Reset(r.pi);
  run->m_InputOverrideName = "Move";
  run->m_Direction = {1, 0};
  for (float axis : {0.0f, -1.0f, 1.0f, -1.0f}) {
    r.in.SetAxis("Horizontal", axis);
    for (int i = 0; i < 20; ++i) r.Frame();
    EXPECT_EQ(r.move->m_Direction, Dir::Right) << axis;
    EXPECT_EQ(r.move->m_RawInput.x, 1) << axis;
  }
  // Switched off, it stays: nothing restores the player's axis.
  run->SetEnabled(false);
  r.Frame();
  EXPECT_EQ(r.move->m_Direction, Dir::Right);
}

TEST(AutoRunnerInputOverride, ALevelThatRunsByItselfGivesTheDirectionBackWhenLeft) {
  Rig r;
  r.in.SetAxis("Horizontal", -1);
  GameObject* level = r.scene.CreateObject("Level");
  auto* run = r.scene.CreateObject("Run", &level->transform())->AddComponent<AutoRunnerInputOverride>();
  run->m_PlayerInput.Reset(r.pi);
  run->m_InputOverrideName = "Move";
  run->m_Direction = {1, 0};
  // With this flag the override lasts only as long as the component is enabled. Deactivating the
  // parent level is enough to end it, and activating the level takes the direction again.
  run->m_HoldWhileEnabled = true;
  r.Frame();
  EXPECT_EQ(r.move->m_Direction, Dir::Right);
  level->SetActive(false);
  r.Frame();
  EXPECT_EQ(r.move->m_Direction, Dir::Left);
  level->SetActive(true);
  r.Frame();
  EXPECT_EQ(r.move->m_Direction, Dir::Right);
}

TEST(AutoRunnerJumpOverride, AClickPressesOnceThenThePlatformButtonDrivesAgain) {
  Rig r;
  auto* jo = r.scene.CreateObject("Jump")->AddComponent<AutoRunnerJumpOverride>();
  jo->m_PlayerInput.Reset(r.pi);
  jo->m_InputOverrideName = "Jump";
  r.Frame();
  jo->OnButtonClick();
  r.Frame();
  EXPECT_TRUE(r.jump->m_IsActuallyPressed);
  EXPECT_TRUE(r.jump->m_IsActuallyJustPressed);
  EXPECT_TRUE(r.jump->GetIsBeingOverridden());
  r.Frame();
  // No release came with the click: still held, but the keyboard drives it again.
  EXPECT_FALSE(r.jump->GetIsBeingOverridden());
  EXPECT_TRUE(r.jump->m_IsActuallyPressed);
  // The key has to go down before it can come up: it was up all along, yet the jump stayed
  // pressed, so only a real release ends it.
  r.in.SetButton("Jump", true);
  r.Frame();
  r.in.SetButton("Jump", false);
  r.Frame();
  EXPECT_FALSE(r.jump->m_IsActuallyPressed);
  // Down and up from held on-screen buttons go straight through.
  jo->GuiButtonDown();
  // No frame has run since the call, so the handler itself writes the sampled state.
  EXPECT_TRUE(r.jump->m_IsActuallyPressed);
  jo->GuiButtonUp();
  EXPECT_FALSE(r.jump->m_IsActuallyPressed);
}

}  // namespace
}  // namespace bw
