// Sampling per rendered frame and publication per fixed step of the player's controls,
// driven through the real platform input's scripted source.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "input/player_input.h"
#include "platform/io/input.h"
#include "platform/base/log.h"
#include "platform/scene/reflect.h"

namespace bw {
namespace {

using OIT = ButtonInput::OstrelInputType;
using OAR = ButtonInput::OstrelAxisRecognition;
using Dir = DirectionInput::Direction;

InputElement ButtonElement(const char* name, OIT source, OAR recog, const char* platformName) {
  InputElement e;
  e.m_Name = name;
  e.m_InputType = InputElement::InputType::Button;
  e.m_OstrelInputType = source;
  e.m_OstrelAxisRecognition = recog;
  e.m_ButtonName = platformName;
  return e;
}

InputElement DirectionElement(const char* name, float threshold) {
  InputElement e;
  e.m_Name = name;
  e.m_InputType = InputElement::InputType::Direction;
  e.m_HorizontalAxisName = "Horizontal";
  e.m_VerticalAxisName = "Vertical";
  e.m_DirectionThreshold = threshold;
  return e;
}

// A player input on its own object, sampled and published by hand so each test decides
// exactly how frames and fixed steps interleave.
struct Rig {
  Scene scene;
  Input& in = Input::Of(scene);
  PlayerInput* pi = nullptr;
  Rig() {
    pi = scene.CreateObject("Core")->AddComponent<PlayerInput>();
    pi->m_Inputs.clear();
  }
  // One rendered frame: the platform shows what arrived since the last one, the
  // elements sample it.
  void Frame() {
    in.BeforeFrame(scene);
    pi->SampleFrame(in);
  }
  void Step() { pi->PublishStep(); }
};

struct Published {
  bool pressed, justPressed, justReleased;
  bool operator==(const Published&) const = default;
};
Published Read(const ButtonInput& b) { return {b.m_IsPressed, b.m_WasJustPressed, b.m_WasJustReleased}; }
std::ostream& operator<<(std::ostream& o, const Published& p) {
  return o << "{pressed " << p.pressed << ", just pressed " << p.justPressed << ", just released " << p.justReleased
           << "}";
}

TEST(PlayerInputButton, TapShorterThanOneStepIsPublishedOverTwoSteps) {
  Rig r;
  r.pi->m_Inputs = {ButtonElement("Jump", OIT::Button, OAR::PositiveOrNegative, "Jump")};
  auto jump = r.pi->GetButton("Jump");
  ASSERT_TRUE(jump);
  r.in.SetButton("Jump", true);
  r.in.SetButton("Jump", false);  // down and up within the same rendered frame
  r.Frame();
  r.Step();
  EXPECT_EQ(Read(*jump), (Published{true, true, false}));
  r.Step();
  EXPECT_EQ(Read(*jump), (Published{false, false, true}));
  r.Step();
  EXPECT_EQ(Read(*jump), (Published{false, false, false}));
}

TEST(PlayerInputButton, PressSurvivesSeveralFramesWithoutAStep) {
  Rig r;
  r.pi->m_Inputs = {ButtonElement("Jump", OIT::Button, OAR::PositiveOrNegative, "Jump")};
  auto jump = r.pi->GetButton("Jump");
  r.in.SetButton("Jump", true);
  r.Frame();
  for (int i = 0; i < 4; ++i) r.Frame();  // no fixed step in between
  int justPressedSteps = 0;
  for (int i = 0; i < 5; ++i) {
    r.Step();
    justPressedSteps += jump->m_WasJustPressed;
    EXPECT_TRUE(jump->m_IsPressed) << "step " << i;
    r.Frame();
  }
  EXPECT_EQ(justPressedSteps, 1);
}

TEST(PlayerInputButton, SeveralStepsBetweenTwoFramesSeeJustPressedOnTheFirstOnly) {
  Rig r;
  r.pi->m_Inputs = {ButtonElement("Jump", OIT::Button, OAR::PositiveOrNegative, "Jump")};
  auto jump = r.pi->GetButton("Jump");
  r.in.SetButton("Jump", true);
  r.Frame();
  std::vector<Published> seen;
  for (int i = 0; i < 3; ++i) {
    r.Step();
    seen.push_back(Read(*jump));
  }
  EXPECT_EQ(seen, (std::vector<Published>{{true, true, false}, {true, false, false}, {true, false, false}}));
}

TEST(PlayerInputButton, ReaderMayConsumeAPress) {
  Rig r;
  r.pi->m_Inputs = {ButtonElement("Jump", OIT::Button, OAR::PositiveOrNegative, "Jump")};
  auto jump = r.pi->GetButton("Jump");
  r.in.SetButton("Jump", true);
  r.Frame();
  r.Step();
  ASSERT_TRUE(jump->m_WasJustPressed);
  jump->m_WasJustPressed = false;  // what the grounded controller does when it caches a jump
  r.Frame();
  r.Step();
  EXPECT_FALSE(jump->m_WasJustPressed);
  EXPECT_TRUE(jump->m_IsPressed);
}

// Axis-fed buttons: one row per frame, the axis value and what the next step publishes.
struct AxisRow {
  float axis;
  bool justPressed, justReleased, pressed;
};

void RunAxisRows(OIT source, OAR recog, const std::vector<AxisRow>& rows) {
  Rig r;
  r.pi->m_Inputs = {ButtonElement("Crouch", source, recog, "Vertical")};
  auto b = r.pi->GetButton("Crouch");
  ASSERT_TRUE(b);
  for (size_t i = 0; i < rows.size(); ++i) {
    r.in.SetAxis("Vertical", rows[i].axis);
    r.Frame();
    r.Step();
    EXPECT_EQ(Read(*b), (Published{rows[i].pressed, rows[i].justPressed, rows[i].justReleased}))
        << "frame " << i << " axis " << rows[i].axis;
  }
}

TEST(PlayerInputButton, PositiveOnlyAxisPressesOnceAndReleasesOnNegative) {
  RunAxisRows(OIT::Axis, OAR::PositiveOnly,
              {
                  {1, true, false, true},    // +1: press
                  {1, false, false, true},   // held: no re-press
                  {1, false, false, true},
                  {-1, false, true, false},  // to -1: release
                  {1, true, false, true},    // straight back to +1: press again
                  {0.3f, false, false, true},
                  {0, false, true, false},
              });
}

TEST(PlayerInputButton, PositiveOrNegativeAxisNeedsToPassThroughZero) {
  RunAxisRows(OIT::Axis, OAR::PositiveOrNegative,
              {
                  {1, true, false, true},
                  {-1, false, false, true},  // +1 to -1 in one frame: no edge
                  {0, false, true, false},
                  {-0.5f, true, false, true},
              });
}

TEST(PlayerInputButton, NegativeOnlyAxis) {
  RunAxisRows(OIT::Axis, OAR::NegativeOnly,
              {
                  {1, false, false, false},
                  {-1, true, false, true},
                  {0, false, true, false},
              });
}

TEST(PlayerInputButton, ButtonAndAxisShareOneSampledState) {
  Rig r;
  r.pi->m_Inputs = {ButtonElement("Jump", OIT::ButtonAndAxis, OAR::PositiveOnly, "Jump")};
  auto b = r.pi->GetButton("Jump");
  // Pressed by the virtual button, released by the axis half.
  r.in.SetAxis("Jump", 1);
  r.in.SetButton("Jump", true);
  r.Frame();
  r.Step();
  EXPECT_EQ(Read(*b), (Published{true, true, false}));
  r.in.SetAxis("Jump", 0);
  r.Frame();
  r.Step();
  EXPECT_EQ(Read(*b), (Published{false, false, true}));
  EXPECT_FALSE(b->m_IsActuallyPressed);
}

TEST(PlayerInputButton, OverriddenButtonIgnoresThePlatform) {
  Rig r;
  r.pi->m_Inputs = {ButtonElement("Jump", OIT::Button, OAR::PositiveOrNegative, "Jump")};
  auto b = r.pi->GetButton("Jump");
  b->SetOverride(true, true);
  r.in.SetButton("Jump", true);
  r.in.SetButton("Jump", false);  // the platform's release must not reach it
  r.Frame();
  r.Step();
  EXPECT_EQ(Read(*b), (Published{true, true, false}));
  r.Frame();
  r.Step();
  EXPECT_EQ(Read(*b), (Published{true, false, false}));
  b->SetOverride(false, false);  // clearing keeps the sampled state
  EXPECT_TRUE(b->m_IsActuallyPressed);
  EXPECT_FALSE(b->GetIsBeingOverridden());
}

TEST(PlayerInputDirection, FourWayReadingWithTieAndClamp) {
  struct Case {
    Vec2 raw;
    Dir expected;
    Vec2 clamped;
  };
  const float d = 1.0f / std::sqrt(2.0f);
  const std::vector<Case> cases = {
      {{0.5f, 0.5f}, Dir::Neutral, {0.5f, 0.5f}},
      {{0.7f, 0.7f}, Dir::Up, {0.7f, 0.7f}},  // a tie reads vertical
      {{1, 1}, Dir::Up, {d, d}},              // clamped to length 1
      {{-1, -1}, Dir::Down, {-d, -d}},
      {{0.61f, 0}, Dir::Right, {0.61f, 0}},
      {{-0.61f, 0.6f}, Dir::Left, {-0.61f, 0.6f}},
      {{0.6f, 0}, Dir::Neutral, {0.6f, 0}},   // the threshold itself is not past it
      {{0, -0.9f}, Dir::Down, {0, -0.9f}},
      {{0, 0}, Dir::Neutral, {0, 0}},
  };
  Rig r;
  r.pi->m_Inputs = {DirectionElement("Move", 0.6f)};
  auto move = r.pi->GetDirectionInput("Move");
  ASSERT_TRUE(move);
  for (const Case& c : cases) {
    r.in.SetAxis("Horizontal", c.raw.x);
    r.in.SetAxis("Vertical", c.raw.y);
    r.Frame();
    EXPECT_EQ(move->m_Direction, c.expected) << c.raw.x << ", " << c.raw.y;
    EXPECT_NEAR(move->m_ClampedInput.x, c.clamped.x, 1e-5f) << c.raw.x << ", " << c.raw.y;
    EXPECT_NEAR(move->m_ClampedInput.y, c.clamped.y, 1e-5f) << c.raw.x << ", " << c.raw.y;
    EXPECT_EQ(move->m_RawInput, c.raw);
  }
}

TEST(PlayerInputDirection, OverrideReplacesTheAxesUntilCleared) {
  Rig r;
  r.pi->m_Inputs = {DirectionElement("Move", 0.5f)};
  auto move = r.pi->GetDirectionInput("Move");
  r.in.SetAxis("Horizontal", -1);
  move->SetOverride(true, {1, 0});
  r.Frame();
  EXPECT_EQ(move->m_Direction, Dir::Right);
  EXPECT_TRUE(move->IsInThisDirection({1, 0}));
  EXPECT_FALSE(move->IsInThisDirection({-1, 0}));
  move->SetOverride(false, {0, 0});
  r.Frame();
  EXPECT_EQ(move->m_Direction, Dir::Left);
  EXPECT_EQ(move->m_OverriddenInput, Vec2(1, 0));  // clearing keeps the stored value
  EXPECT_TRUE(move->HasSurpassedThreshold());
}

TEST(PlayerInputLookup, ErrorsNameTheElementAndTheType) {
  Rig r;
  CapturingLogSink logs;
  r.pi->m_Inputs = {DirectionElement("Jump", 0.5f), ButtonElement("Jump", OIT::Button, OAR::PositiveOrNegative, "Jump"),
                    ButtonElement("Dash", OIT::Button, OAR::PositiveOrNegative, "Dash")};
  // The first element with the name decides, even though a later one would fit.
  EXPECT_EQ(r.pi->GetButton("Jump"), nullptr);
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "Requested input Jump is not of Button type but of Direction type."));
  EXPECT_EQ(r.pi->GetDirectionInput("Dash"), nullptr);
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "Requested input Dash is not of Direction type but of Button type."));
  EXPECT_EQ(r.pi->GetButton("Sprint"), nullptr);
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "Requesting a button input that is not defined: Sprint"));
  EXPECT_EQ(r.pi->GetDirectionInput("Aim"), nullptr);
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "Requesting a Direction input that is not defined: Aim"));
  logs.Clear();
  EXPECT_TRUE(r.pi->DoesInputExist("Dash"));
  EXPECT_FALSE(r.pi->DoesInputExist("dash"));
  EXPECT_TRUE(logs.lines().empty()) << "DoesInputExist never logs";
  // Readers share one runtime object.
  EXPECT_EQ(r.pi->GetButton("Dash"), r.pi->GetButton("Dash"));
}

TEST(PlayerInputDefaults, EnsureJumpAndMoveAppendsOnlyWhatIsMissing) {
  Rig r;
  r.pi->m_Inputs = {ButtonElement("Jump", OIT::Axis, OAR::PositiveOnly, "Vertical")};
  r.pi->EnsureJumpAndMoveInputsAreSet();
  ASSERT_EQ(r.pi->m_Inputs.size(), 2u);
  EXPECT_EQ(r.pi->m_Inputs[0].m_OstrelInputType, OIT::Axis) << "the existing Jump is kept";
  const InputElement& move = r.pi->m_Inputs[1];
  EXPECT_EQ(move.m_Name, "Move");
  EXPECT_EQ(move.m_InputType, InputElement::InputType::Direction);
  EXPECT_EQ(move.m_HorizontalAxisName, "Horizontal");
  EXPECT_EQ(move.m_VerticalAxisName, "Vertical");
  EXPECT_FLOAT_EQ(move.m_DirectionThreshold, 0.6f);

  r.pi->m_Inputs.clear();
  r.pi->EnsureJumpAndMoveInputsAreSet();
  ASSERT_EQ(r.pi->m_Inputs.size(), 2u);
  EXPECT_EQ(r.pi->m_Inputs[0].m_Name, "Move");
  EXPECT_EQ(r.pi->m_Inputs[1].m_Name, "Jump");
  EXPECT_EQ(r.pi->m_Inputs[1].m_InputType, InputElement::InputType::Button);
  EXPECT_EQ(r.pi->m_Inputs[1].m_ButtonName, "Jump");
  EXPECT_EQ(r.pi->m_Inputs[1].m_OstrelAxisRecognition, OAR::PositiveOrNegative);

  // A "Move" of the wrong type still counts as present.
  r.pi->m_Inputs = {ButtonElement("Move", OIT::Button, OAR::PositiveOrNegative, "Move")};
  r.pi->EnsureJumpAndMoveInputsAreSet();
  ASSERT_EQ(r.pi->m_Inputs.size(), 2u);
  EXPECT_EQ(r.pi->m_Inputs[1].m_Name, "Jump");
}

// Watches the published jump from a fixed step that runs after PlayerInput's.
class JumpWatcher : public Component {
 public:
  std::shared_ptr<ButtonInput> jump;
  int justPressedSteps = 0, justReleasedSteps = 0, pressedSteps = 0, steps = 0;
  void FixedUpdate() override {
    ++steps;
    justReleasedSteps += jump->m_WasJustReleased;
    justPressedSteps += jump->m_WasJustPressed;
    pressedSteps += jump->m_IsPressed;
  }
};
BW_COMPONENT(JumpWatcher, 50) {}

TEST(PlayerInputLoop, TheSceneLoopSamplesPerFrameAndPublishesPerStep) {
  Scene scene;
  GameObject* core = scene.CreateObject("Core");
  auto* pi = core->AddComponent<PlayerInput>();  // "Move" and "Jump" from its reset
  auto* w = core->AddComponent<JumpWatcher>();
  w->jump = pi->GetButton("Jump");
  ASSERT_TRUE(w->jump);
  Input& in = Input::Of(scene);
  // 90 Hz frames over 50 Hz steps: some frames run no step at all.
  for (int f = 0; f < 10; ++f) scene.RunFrame(1.0f / 90.0f);
  in.SetKey("Space", true);
  in.SetKey("Space", false);  // a tap within one frame
  for (int f = 0; f < 20; ++f) scene.RunFrame(1.0f / 90.0f);
  EXPECT_EQ(w->justPressedSteps, 1);
  EXPECT_EQ(w->pressedSteps, 1) << "the tap is pressed for exactly one step";

  // Disabled (a cut-scene): nothing is sampled or published; the values stay.
  in.SetKey("Space", true);
  scene.RunFrame(1.0f / 30.0f);
  scene.RunFrame(1.0f / 30.0f);
  ASSERT_TRUE(w->jump->m_IsPressed);
  pi->SetEnabled(false);
  in.SetKey("Space", false);
  for (int f = 0; f < 5; ++f) scene.RunFrame(1.0f / 30.0f);
  EXPECT_TRUE(w->jump->m_IsPressed);
  // Enabled again: the release that happened meanwhile is caught up, once.
  const int releasedBefore = w->justReleasedSteps;
  pi->SetEnabled(true);
  for (int f = 0; f < 5; ++f) scene.RunFrame(1.0f / 30.0f);
  EXPECT_FALSE(w->jump->m_IsPressed);
  EXPECT_EQ(w->justReleasedSteps - releasedBefore, 1);
}

}  // namespace
}  // namespace bw
