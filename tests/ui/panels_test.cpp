// Panels and hints that work with the level manager: the phone buttons, the hidden
// four-tap switch, and hint sets switched off.
#include <gtest/gtest.h>

#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "light/flower_set_contorller.h"
#include "platform/ui/ui.h"
#include "platform/io/prefs.h"
#include "ui/in_scene_hint_text_controller.h"
#include "ui/level_control_button.h"
#include "ui/volume_sliders.h"
#include "ui/top_bar_controller.h"
#include "ui/ui_phone_panel.h"
#include "support/level_rig.h"
#include "ui_test_util.h"

namespace bw {
namespace {

// A rig of three levels, built in SetUp but not woken. Tests add their objects and set fields
// first, then call Play, so that those objects wake together with the manager.
struct LevelsFixture : ::testing::Test {
  // Must stay declared before scene, which is a reference into it: members are initialised in
  // declaration order.
  test::LevelRig r{[] {
    test::LevelSpec s;
    s.core = test::LevelSpec::Core::None;
    s.underRoot = true;
    return s;
  }()};
  Scene& scene = r.scene;
  GameObject* root = nullptr;
  InSceneLevelManager* manager = nullptr;

  // Everything the test adds under `root` before Play() wakes with the levels.
  void SetUp() override {
    // Only level 1 can split, and level 2, the last, serves as the final one. The second callback
    // puts a canvas under the root, where the slider test looks it up by name.
    r.Build(3, [](int i, GameObject*, InSceneLevel* l) { l->canSplit = (i == 1); },
            [&](test::LevelRig& r) { uitest::MakeCanvas(scene)->transform().SetParent(&r.root->transform()); });
    root = r.root;
    manager = r.manager;
  }
  // The frame after waking lets start-up work finish before a test looks at the result.
  void Play() {
    r.Wake();
    uitest::Frame(scene);
  }
};

TEST_F(LevelsFixture, PhonePanelShowsSplitInSplitLevelsAndLostLightInTheFinalOne) {
  GameObject* po = scene.CreateObject("PhonePanel", &root->transform());
  GameObject* split = scene.CreateObject("Split", &po->transform());
  GameObject* lost = scene.CreateObject("ShowLostLight", &po->transform());
  auto* phone = po->AddComponent<UIPhonePanel>();
  // The panel reaches its buttons through these references, so they have to be set before Play.
  phone->splitButton.Reset(split);
  phone->showLostLightButton.Reset(lost);
  Play();
  EXPECT_FALSE(split->activeSelf());
  EXPECT_FALSE(lost->activeSelf());
  manager->StartLevel(1, false);
  EXPECT_TRUE(split->activeSelf());
  // Called by name, the way a button's click entry names its method.
  phone->Invoke("OnSplit");
  EXPECT_FALSE(split->activeSelf());
  manager->StartLevel(1, false);
  EXPECT_TRUE(split->activeSelf()) << "every start of a split level offers the split again";
  manager->StartLevel(2, false);
  EXPECT_FALSE(split->activeSelf());
  EXPECT_TRUE(lost->activeSelf()) << "the final level's load shows it";
  manager->StartLevel(0, false);
  EXPECT_FALSE(lost->activeSelf());
  // A disabled panel no longer follows level starts.
  phone->SetEnabled(false);
  manager->StartLevel(1, false);
  // The split button was hidden by the start of level 2, and level 1 would have shown it again if
  // the panel were still listening.
  EXPECT_FALSE(split->activeSelf());
}

TEST_F(LevelsFixture, ShowLostLightFlipsTheFlowerSets) {
  GameObject* po = scene.CreateObject("PhonePanel", &root->transform());
  auto* phone = po->AddComponent<UIPhonePanel>();
  std::vector<FlowerSetContorller*> sets;
  // Both sets share a name on purpose; the panel is given no reference to them and still has to
  // reach each one.
  for (int i = 0; i < 2; ++i) sets.push_back(scene.CreateObject("Set", &root->transform())->AddComponent<FlowerSetContorller>());
  Play();
  // Flower sets hide themselves at start; the scene shows them (the final level does).
  for (auto* s : sets) s->gameObject().SetActive(true);
  phone->OnShowLostLight();
  EXPECT_TRUE(phone->isLostLightShowed());
  for (auto* s : sets) {
    // The first press takes the light away and brings the text up; the second, below, puts back
    // 0.3 and hides the text.
    EXPECT_EQ(s->targetIntensity, 0.0f);
    EXPECT_TRUE(s->showText);
  }
  phone->OnShowLostLight();
  for (auto* s : sets) {
    EXPECT_FLOAT_EQ(s->targetIntensity, 0.3f);
    EXPECT_FALSE(s->showText);
  }
}

TEST_F(LevelsFixture, FourTapsWithinASecondToggleTheLevelButtons) {
  GameObject* mo = scene.CreateObject("MenuSwitch", &root->transform());
  auto* menu = mo->AddComponent<UIMenuButton>();
  Play();
  ASSERT_TRUE(manager->useONGUI);
  auto tapAt = [&](float t) {
    // Frames of 0.05 s up to engine time t, then one tap.
    while (scene.time().time + 1e-4f < t) uitest::Frame(scene, 0.05f);
    menu->OnFastClick();
  };
  float t0 = scene.time().time;
  // Five taps over two seconds: never four within one second.
  for (float dt : {0.0f, 0.5f, 1.1f, 1.6f, 2.2f}) tapAt(t0 + dt);
  uitest::Frame(scene, 0.05f);
  EXPECT_TRUE(manager->useONGUI);
  // Three more quick ones: with the one at 2.2 s, four fall within the last second.
  for (float dt : {2.4f, 2.6f, 2.8f}) tapAt(t0 + dt);
  uitest::Frame(scene, 0.05f);
  EXPECT_FALSE(manager->useONGUI);
  // The toggle uses up its taps. Were they kept, the tap at 3.0 s would make four with those at
  // 2.4, 2.6 and 2.8 and toggle too early.
  EXPECT_TRUE(menu->clickTimes().empty());
  for (float dt : {3.0f, 3.1f, 3.2f, 3.3f}) tapAt(t0 + dt);
  uitest::Frame(scene, 0.05f);
  EXPECT_TRUE(manager->useONGUI);
}

TEST_F(LevelsFixture, HintsOfASwitchedOffSetStayInactiveUntilTheSetIsOn) {
  // Switched off before Play, so the hint has to find its set off when it wakes.
  manager->HintSetStatus[2] = false;
  GameObject* ho = scene.CreateObject("Hint Split", &root->transform());
  ho->AddComponent<RectTransform>();
  auto* hint = ho->AddComponent<InSceneHintTextController>();
  hint->setNum = 2;
  GameObject* other = scene.CreateObject("Hint Move", &root->transform());
  other->AddComponent<RectTransform>();
  other->AddComponent<InSceneHintTextController>()->setNum = 1;
  Play();
  EXPECT_FALSE(ho->activeSelf());
  EXPECT_TRUE(other->activeSelf());
  manager->StartLevel(1, false);
  // Starting a level does not bring the hint back; only the change of its set's status does.
  EXPECT_FALSE(ho->activeSelf());
  manager->SetHintSetStatus(2, true);
  EXPECT_TRUE(ho->activeSelf());
  EXPECT_TRUE(other->activeSelf());
  // Once on, it follows level starts like any hint.
  hint->OnGetFocus();
  EXPECT_EQ(hint->focusCount(), 1);
  manager->StartLevel(0, false);
  // The level start reaches the hint although it was inactive when the levels woke.
  EXPECT_EQ(hint->focusCount(), 0);
}

TEST_F(LevelsFixture, TopBarHidesItsRestartButtonInTheFinalLevel) {
  GameObject* bar = scene.CreateObject("TopBar", &root->transform());
  bar->AddComponent<RectTransform>();
  GameObject* restart = scene.CreateObject("Restart", &bar->transform());
  auto* top = bar->AddComponent<TopBarController>();
  top->RestartButton.Reset(restart);
  top->setNum = 0;
  Play();
  EXPECT_TRUE(restart->activeSelf());
  // Index 2 is the last of the three levels. Going back to level 1 must show the button again, so
  // the hiding is not permanent.
  manager->StartLevel(2, false);
  EXPECT_FALSE(restart->activeSelf());
  manager->StartLevel(1, false);
  EXPECT_TRUE(restart->activeSelf());
}

TEST_F(LevelsFixture, VolumeSlidersStartAtTheManagersValueAndPassTheirValueOn) {
  GameObject* so = uitest::MakeRect(scene, "Music", nullptr, {0, 0}, {428, 28});
  so->transform().SetParent(&root->transform().Find("Canvas")->gameObject().transform(), false);
  // Kept inactive through Play, so the slider takes up the manager's value only when it is
  // activated further down.
  so->SetActive(false);
  auto* slider = so->AddComponent<Slider>();
  so->AddComponent<BGMConSlider>();
  // The value travels from the slider through its change list to this component and on to the
  // manager. The entry is built by hand here, with a target component and a method name.
  UICall call;
  call.target.Reset(so->GetComponent<BGMConSlider>());
  call.method = "SetBGMVolume";
  slider->m_OnValueChanged.push_back(call);
  // Set before the slider object wakes, and different from both ends of the track, so neither 0
  // nor 1 could pass for it.
  manager->BGMValue = 0.25f;
  Play();
  so->SetActive(true);
  EXPECT_FLOAT_EQ(slider->value(), 0.25f);
  // Dragged to the right end (the track runs 440 .. 840 on screen).
  Input& in = Input::Of(scene);
  // The right end of the track gives 1: (840 - 440) / 400. The button is held for one frame and
  // released in the next, so the slider sees both the press and the release.
  in.SetMouse({840, 360});
  in.SetMouseButton(0, true);
  uitest::Frame(scene);
  in.SetMouseButton(0, false);
  uitest::Frame(scene);
  EXPECT_FLOAT_EQ(slider->value(), 1.0f);
  EXPECT_FLOAT_EQ(manager->BGMValue, 1.0f);
}

TEST_F(LevelsFixture, LevelButtonsShowLockedAndFirstVariants) {
  GameObject* bo = scene.CreateObject("Levels", &root->transform());
  auto make = [&](const char* n) { return scene.CreateObject(n, &bo->transform()); };
  // Two pairs, one object of each shown at a time: next is unlocked or locked, previous is the
  // first-level variant or the normal one.
  GameObject *nu = make("Next"), *nl = make("Next Locked"), *pf = make("Prev First"), *pn = make("Prev");
  auto* b = bo->AddComponent<LevelControlButton>();
  b->NextLevelUI_Unlocked.Reset(nu);
  b->NextLevelUI_Locked.Reset(nl);
  b->PrevLevelUI_First.Reset(pf);
  b->PrevLevelUI_Normal.Reset(pn);
  Play();
  b->RefreshView();
  EXPECT_TRUE(nl->activeSelf() && !nu->activeSelf()) << "nothing unlocked yet";
  EXPECT_TRUE(pf->activeSelf() && !pn->activeSelf());
  b->JumpNext();  // locked: only a refresh
  EXPECT_EQ(manager->GetCurrentLevelIndex(), 0);
  // Written straight to the preferences, so the view does not change until RefreshView reads it.
  // The value is the highest index allowed: from level 0 the player may go on to 1 and then 2.
  Prefs::Of(scene).SetInt("MAX_LEVEL_INDEX_UNLOCKED", 2);
  b->RefreshView();
  EXPECT_TRUE(nu->activeSelf() && !nl->activeSelf());
  EXPECT_TRUE(b->Invoke("JumpNext"));
  EXPECT_EQ(manager->GetCurrentLevelIndex(), 1);
  // The jump refreshes the view by itself; no RefreshView call comes between.
  EXPECT_TRUE(pn->activeSelf() && !pf->activeSelf());
  b->JumpNext();
  EXPECT_EQ(manager->GetCurrentLevelIndex(), 2);
  EXPECT_TRUE(nl->activeSelf()) << "at the highest unlocked level";
  b->JumpPrev();
  b->JumpPrev();
  EXPECT_EQ(manager->GetCurrentLevelIndex(), 0);
  EXPECT_TRUE(pf->activeSelf());
  // Going back to level 0 must not lower the stored progress.
  EXPECT_EQ(Prefs::Of(scene).GetInt("MAX_LEVEL_INDEX_UNLOCKED"), 2);
}

}  // namespace
}  // namespace bw
