/*
 * Checks that a hint text fades in while something holds its focus and fades out after the last
 * holder leaves and a remain time has passed. The fixture builds one hint with two graphics of
 * different alpha. Each test then alternates focus calls with fixed steps of engine time and
 * compares the shared fade value, the timer and the colours with exact fractions. The last test
 * runs the same focus calls on the top bar.
 */
#include <gtest/gtest.h>

#include "platform/base/log.h"
#include "platform/ui/ui.h"
#include "ui/in_scene_hint_text_controller.h"
#include "ui/top_bar_controller.h"
#include "ui_test_util.h"

namespace bw {
namespace {

constexpr float kDt = 0.125f;  // exact in binary, so timers land on 0

struct HintFixture : ::testing::Test {
  Scene scene;
  CapturingLogSink logs;
  Text* label = nullptr;
  Image* icon = nullptr;
  InSceneHintTextController* hint = nullptr;

  void SetUp() override {
    GameObject* canvas = uitest::MakeCanvas(scene);
    GameObject* o = uitest::MakeRect(scene, "Hint Jump", canvas, {0, 0}, {400, 80});
    // Inactive until every field below is set: activation is what creates the controller, and
    // creation captures the alpha of each listed graphic.
    o->SetActive(false);
    label = uitest::MakeRect(scene, "Label", o, {0, 0}, {400, 40})->AddComponent<Text>();
    label->text = "Press Space to jump";
    icon = uitest::MakeRect(scene, "Icon", o, {-180, 0}, {40, 40})->AddComponent<Image>();
    icon->color.a = 0.5f;  // its own alpha scales the fade
    hint = o->AddComponent<InSceneHintTextController>();
    hint->GraphicItemList = {Ref<Graphic>(label), Ref<Graphic>(icon)};
    hint->showTime = 1;
    hint->hideTime = 1;
    hint->remainTime = 0.5f;
    hint->isShowing = false;
    o->SetActive(true);
  }

  // Eight frames make one second, the full showTime or hideTime.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) uitest::Frame(scene, kDt);
  }
};

TEST_F(HintFixture, CapturesEachGraphicsAlphaAtCreationAndFadesThemTogether) {
  ASSERT_EQ(hint->alphaList().size(), 2u);
  EXPECT_FLOAT_EQ(hint->alphaList()[0], 1.0f);
  EXPECT_FLOAT_EQ(hint->alphaList()[1], 0.5f);
  hint->OnGetFocus();
  Frames(4);  // half of showTime
  EXPECT_FLOAT_EQ(hint->colorAlphaValue, 0.5f);
  EXPECT_FLOAT_EQ(label->color.a, 0.5f);
  // The captured alpha times the fade value: 0.5 * 0.5 = 0.25.
  EXPECT_FLOAT_EQ(icon->color.a, 0.25f);
  // 14 frames in all are 1.75 s, past showTime, so this also checks that the fade stops at 1.
  Frames(10);
  EXPECT_FLOAT_EQ(hint->colorAlphaValue, 1.0f);
  EXPECT_FLOAT_EQ(icon->color.a, 0.5f);
}

TEST_F(HintFixture, TwoHoldersKeepItUntilBothLeaveThenRemainThenFade) {
  hint->OnGetFocus();
  hint->OnGetFocus();
  Frames(12);
  EXPECT_EQ(hint->focusCount(), 2);
  hint->OnLostFocus();
  Frames(20);
  EXPECT_TRUE(hint->isShowing);
  EXPECT_FLOAT_EQ(hint->colorAlphaValue, 1.0f);

  hint->OnLostFocus();  // the forced update already takes one frame of the remain time
  EXPECT_EQ(hint->focusCount(), 0);
  EXPECT_FLOAT_EQ(hint->remainTimer(), 0.5f - kDt);
  EXPECT_TRUE(hint->isShowing);
  Frames(2);
  EXPECT_TRUE(hint->isShowing);
  EXPECT_FLOAT_EQ(hint->colorAlphaValue, 1.0f);
  Frames(1);  // the remain time runs out
  EXPECT_FALSE(hint->isShowing);
  // The frame that ends the remain time also takes the first fade step: 1 - 0.125.
  EXPECT_FLOAT_EQ(hint->colorAlphaValue, 0.875f);
  Frames(6);
  EXPECT_FLOAT_EQ(hint->colorAlphaValue, 0.125f);
  Frames(1);
  // Exact comparison holds because eight steps of 0.125 take 1 down to 0 without rounding.
  EXPECT_EQ(hint->colorAlphaValue, 0.0f);
  EXPECT_EQ(label->color.a, 0.0f);
}

TEST_F(HintFixture, RemainTimeZeroHidesAtOnce) {
  hint->remainTime = 0;
  hint->OnGetFocus();
  Frames(10);
  hint->OnLostFocus();
  EXPECT_FALSE(hint->isShowing);
  EXPECT_EQ(hint->remainTimer(), 0.0f);
}

TEST_F(HintFixture, LosingFocusAtCountZeroStaysAtZeroAndRestartsTheRemainTimer) {
  hint->OnGetFocus();
  Frames(10);
  hint->OnLostFocus();
  Frames(2);
  // One frame from the forced update plus the two here: 0.5 - 0.375 leaves 0.125.
  EXPECT_FLOAT_EQ(hint->remainTimer(), 0.5f - 3 * kDt);
  hint->OnLostFocus();
  EXPECT_EQ(hint->focusCount(), 0);
  // Back to 0.5 and down one frame, so 0.375 rather than the 0.125 left before the call.
  EXPECT_FLOAT_EQ(hint->remainTimer(), 0.5f - kDt);
  // A new holder after that still shows it.
  hint->OnGetFocus();
  EXPECT_EQ(hint->focusCount(), 1);
  EXPECT_TRUE(hint->isShowing);
}

TEST_F(HintFixture, ALevelStartClearsFocusAndHidesWithinOneFrame) {
  hint->OnGetFocus();
  hint->OnGetFocus();
  Frames(10);
  // A timed fade step would now take off only about 0.017, so reaching 0 below shows that the
  // level start does not wait for hideTime.
  scene.time().deltaTime = 1.0f / 60.0f;
  hint->OnLevelStart();
  EXPECT_EQ(hint->focusCount(), 0);
  EXPECT_FALSE(hint->isShowing);
  EXPECT_EQ(hint->colorAlphaValue, 0.0f);
  EXPECT_EQ(label->color.a, 0.0f);

  // Without hideOnLevelStart only the focus goes.
  hint->hideOnLevelStart = false;
  hint->OnGetFocus();
  Frames(10);
  hint->OnLevelStart();
  EXPECT_EQ(hint->focusCount(), 0);
  EXPECT_TRUE(hint->isShowing);
  EXPECT_FLOAT_EQ(hint->colorAlphaValue, 1.0f);
}

TEST_F(HintFixture, AGraphicAddedAfterCreationIsLoggedAndLeftAlone) {
  Text* late = uitest::MakeRect(scene, "Late", &hint->gameObject(), {0, -40}, {100, 20})->AddComponent<Text>();
  late->color.a = 0.7f;
  // The list now has three graphics but only two captured alphas, so the new one has no base value
  // to scale.
  hint->GraphicItemList.emplace_back(late);
  hint->OnGetFocus();
  Frames(1);
  EXPECT_TRUE(logs.Contains(LogLevel::Info, "Hint Jump"));
  EXPECT_FLOAT_EQ(late->color.a, 0.7f);
  // The graphics known at creation still fade: one frame of 0.125 s.
  EXPECT_FLOAT_EQ(label->color.a, 0.125f);
}

TEST_F(HintFixture, TheFadedAlphaIsWhatTheUIDraws) {
  hint->OnGetFocus();
  Frames(4);
  // Reads the draw commands instead of the component, so the faded colour is followed to what gets
  // drawn.
  const UIDrawList& dl = UISystem::Of(scene).BuildDrawList();
  auto cmds = dl.From(label);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0]->text, "Press Space to jump");
  EXPECT_FLOAT_EQ(cmds[0]->color.a, 0.5f);
}

TEST(TopBar, IsAHintTextWithTheSameFocusRules) {
  Scene scene;
  GameObject* canvas = uitest::MakeCanvas(scene);
  GameObject* bar = uitest::MakeRect(scene, "TopBar", canvas, {0, 330}, {1280, 60});
  bar->SetActive(false);
  GameObject* retry = uitest::MakeRect(scene, "RetryHint", bar, {0, 0}, {300, 40});
  auto* top = bar->AddComponent<TopBarController>();
  top->retryHint.Reset(retry);
  // No remain time, so the hide can be checked right after the focus is lost, without running a
  // frame.
  top->remainTime = 0;
  bar->SetActive(true);
  top->OnGetFocus();
  EXPECT_TRUE(top->isShowing);
  top->OnLostFocus();
  EXPECT_FALSE(top->isShowing);
  EXPECT_TRUE(retry->activeSelf());  // the level manager decides about the retry hint
}

}  // namespace
}  // namespace bw
