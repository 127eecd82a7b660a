// The level manager's controls: hint sets, volumes, the top bar, the store wipe, the
// debug keys and the on-screen level buttons.
#include <gtest/gtest.h>

#include "support/level_rig.h"
#include "platform/io/audio.h"
#include "platform/ui/ui.h"
#include "ui/in_scene_hint_text_controller.h"
#include "ui/top_bar_controller.h"

namespace bw {
namespace {

// The level flow's rig: the real character and the three scene lights.
struct Rig : test::LevelRig {
  Rig() : test::LevelRig(test::LevelSpec::Flow()) {}
};

struct HintRig : Rig {
  std::vector<InSceneHintTextController*> hints;  // one per set 0..4, then a second of set 1
  HintRig() {
    Build(3, nullptr, [&](test::LevelRig& r) {
      // Set 1 appears twice, at positions 1 and 5, so hiding it must flip two entries of Shown().
      // That is how the tests tell a walk over the whole list from one that stops at the first
      // match.
      for (int set : {0, 1, 2, 3, 4, 1}) {
        auto* h = r.scene.CreateObject("Hint " + std::to_string(set))->AddComponent<InSceneHintTextController>();
        h->setNum = set;
        hints.push_back(h);
      }
    });
    Frame();
  }
  std::vector<bool> Shown() const {
    std::vector<bool> s;
    for (auto* h : hints) s.push_back(h->gameObject().activeSelf());
    return s;
  }
};

TEST(LevelControls, HintTextsJoinTheManagerAndSetFiveIsIgnored) {
  HintRig r;
  EXPECT_EQ(r.manager->HintTextList.size(), r.hints.size());
  r.manager->SetHintSetStatus(5, false);
  r.manager->SetHintSetStatus(-1, false);
  EXPECT_EQ(r.Shown(), std::vector<bool>(6, true));
  for (bool s : r.manager->HintSetStatus) EXPECT_TRUE(s);
  r.manager->SetHintSetStatus(3, false);
  EXPECT_EQ(r.Shown(), (std::vector<bool>{true, true, true, false, true, true}));
  EXPECT_FALSE(r.manager->HintSetStatus[3]);
}

TEST(LevelControls, HTwiceRestoresSetsOneAndTwo) {
  HintRig r;
  r.scene.debugControls = true;
  Input& in = Input::Of(r.scene);
  in.SetKey("H", true);
  r.Frame();
  EXPECT_EQ(r.Shown(), (std::vector<bool>{true, false, false, true, true, false}));
  // The key has to be seen up for a frame before a second press counts as going down again. Until
  // then sets 1 and 2, at positions 1, 2 and 5, stay hidden.
  in.SetKey("H", false);
  r.Frame();
  EXPECT_EQ(r.Shown(), (std::vector<bool>{true, false, false, true, true, false})) << "only a key going down counts";
  in.SetKey("H", true);
  r.Frame();
  EXPECT_EQ(r.Shown(), std::vector<bool>(6, true));
  for (bool s : r.manager->HintSetStatus) EXPECT_TRUE(s);
}

TEST(LevelControls, DestroyedHintTextsAreDropped) {
  HintRig r;
  // After this r.hints[1] points at a destroyed object, so Shown() must not be called any more in
  // this test. The manager's list drops from 6 entries to 5, and the other hint of set 1, at
  // position 5, is still hidden.
  r.scene.DestroyImmediate(&r.hints[1]->gameObject());
  r.manager->SetHintSetStatus(1, false);
  EXPECT_EQ(r.manager->HintTextList.size(), r.hints.size() - 1);
  EXPECT_FALSE(r.hints[5]->gameObject().activeSelf()) << "the walk goes on past the removed entry";
}

TEST(LevelControls, VolumesAreWrittenInDecibels) {
  struct Case {
    float value, dB;
  };
  // Each halving of the value takes 10 dB off, so the rows fit 10 * log2(value): 0.125 is 2 to the
  // power of -3 and gives -30. Full volume is 0 dB, which leaves the sound as it is.
  const Case cases[] = {{1, 0}, {0.5f, -10}, {0.25f, -20}, {0.125f, -30}};
  Rig r;
  r.Build(2);
  r.Frame();
  Audio& audio = Audio::Of(r.scene);
  for (const Case& c : cases) {
    r.manager->SetBGMVolume(c.value);
    r.manager->SetSFXVolume(c.value);
    float bgm = 99, sfx = 99;
    ASSERT_TRUE(audio.GetFloat("BGMVolume", bgm));
    ASSERT_TRUE(audio.GetFloat("SFXVolume", sfx));
    EXPECT_NEAR(bgm, c.dB, 1e-4f) << c.value;
    EXPECT_NEAR(sfx, c.dB, 1e-4f) << c.value;
    EXPECT_FLOAT_EQ(r.manager->BGMValue, c.value);
    EXPECT_FLOAT_EQ(r.manager->SFXValue, c.value);
  }
  // The logarithm of 0 has no finite value, so this input needs an answer of its own: a finite
  // level whose gain is exactly 0.
  r.manager->SetBGMVolume(0);
  float bgm = 0;
  ASSERT_TRUE(audio.GetFloat("BGMVolume", bgm));
  EXPECT_EQ(Audio::DecibelsToGain(bgm), 0) << "zero is silence";
  EXPECT_TRUE(std::isfinite(bgm));
  // InvokeFloat finds the method by its name and reports whether it did. The loop left the effects
  // volume at -30 dB, so the -10 read below is this call's doing.
  EXPECT_TRUE(r.manager->InvokeFloat("SetSFXVolume", 0.5f));
  float sfx = 0;
  audio.GetFloat("SFXVolume", sfx);
  EXPECT_NEAR(sfx, -10, 1e-4f);
  EXPECT_FALSE(r.prefs().HasKey("BGMVolume")) << "volumes are not stored";
}

TEST(LevelControls, TopBarAndDataWipe) {
  Rig r;
  TopBarController* bar = nullptr;
  r.Build(3, nullptr, [&](test::LevelRig& r) {
    bar = r.scene.CreateObject("Top Bar")->AddComponent<TopBarController>();
    r.manager->topBarController.Reset(bar);
  });
  r.Frame();
  r.manager->HideTopBar();
  EXPECT_FALSE(bar->gameObject().activeSelf());
  r.manager->ShowTopBar();
  EXPECT_TRUE(bar->gameObject().activeSelf());
  // The bar is hidden again first, so that it is StartLevel that shows it. With three levels,
  // index 2 is the last one.
  r.manager->HideTopBar();
  r.manager->StartLevel(2, false);
  EXPECT_TRUE(bar->gameObject().activeSelf()) << "the final level shows the top bar";

  r.manager->StartLevel(1, false);
  // Written by hand so that the store holds an unlocked level to lose. After the wipe the unlocked
  // index reads 0, while the current index is kept by the manager itself and stays 1.
  r.prefs().SetInt("MAX_LEVEL_INDEX_UNLOCKED", 2);
  ASSERT_TRUE(r.manager->Invoke("ResetData"));
  EXPECT_TRUE(r.prefs().values().empty());
  EXPECT_EQ(r.manager->GetCurrentLevelIndex(), 1) << "the current level keeps running";
  EXPECT_EQ(r.manager->GetUnlockedLevelIndex(), 0);
  r.manager->StartLevel(0, false);
  EXPECT_EQ(r.prefs().GetInt("Hint Move"), 1) << "the move hint shows again at level 0";
}

TEST(LevelControls, AFallenFlowerShowsTheRetryHintUntilTheNextLevelStart) {
  Rig r;
  TopBarController* bar = nullptr;
  GameObject* hint = nullptr;
  r.Build(3, nullptr, [&](test::LevelRig& r) {
    bar = r.scene.CreateObject("Top Bar")->AddComponent<TopBarController>();
    hint = r.scene.CreateObject("Retry Hint", &bar->transform());
    hint->SetActive(false);
    bar->retryHint.Reset(hint);
    r.manager->topBarController.Reset(bar);
  });
  r.Frame();
  // The focus is compared with its value before the fall, so the test does not depend on what else
  // holds it: one more after the fall, and the same as before once level 1 starts.
  const int focusBefore = bar->focusCount();
  r.manager->OnFlowerFall(nullptr);
  EXPECT_EQ(r.prefs().GetInt("RetryHint"), 1);
  EXPECT_TRUE(hint->activeSelf());
  EXPECT_EQ(bar->focusCount(), focusBefore + 1);
  r.manager->StartLevel(1, false);
  EXPECT_FALSE(hint->activeSelf()) << "from now on every level start hides it";
  EXPECT_EQ(bar->focusCount(), focusBefore) << "and releases the top bar";
}

TEST(LevelControls, DebugKeysRestartAndStepThroughLevels) {
  Rig r;
  r.Build(3);
  r.scene.debugControls = true;
  r.Frame();
  Input& in = Input::Of(r.scene);
  auto press = [&](const char* key) {
    in.SetKey(key, true);
    r.Frame();
    in.SetKey(key, false);
    r.Frame();
  };
  // Take empties the log of what the first frame recorded, so the list below holds just the two
  // steps: E finishes level 0 and starts 1, Q finishes 1 and starts 0, with no cut scene events
  // between them.
  r.events.Take();
  press("E");
  EXPECT_EQ(r.manager->GetCurrentLevelIndex(), 1);
  EXPECT_EQ(r.manager->GetUnlockedLevelIndex(), 1) << "E unlocks";
  EXPECT_FALSE(r.manager->isCuttingScene);
  press("Q");
  EXPECT_EQ(r.manager->GetCurrentLevelIndex(), 0);
  EXPECT_EQ(r.events.Take(), (std::vector<std::string>{"OnLevelFinished", "OnLevelStart", "OnLevelFinished",
                                                       "OnLevelStart"}));
  r.core->transform().SetPosition({30, 30, 0});
  press("R");
  EXPECT_EQ(r.manager->RespawnCounter, 1);
  EXPECT_NEAR(r.CorePos().x, r.StartOf(0).x, 1e-3f);
}

// A player's game: R restarts, the developer's keys do nothing (E would skip levels on a
// fresh save, and E is also the teleport key).
TEST(LevelControls, WithoutDebugControlsOnlyRestartWorks) {
  Rig r;
  r.Build(3);
  r.Frame();
  Input& in = Input::Of(r.scene);
  auto press = [&](const char* key) {
    in.SetKey(key, true);
    r.Frame();
    in.SetKey(key, false);
    r.Frame();
  };
  // HintSetStatus is a plain array, which == would not compare by content, so it is copied into
  // vectors before and after the key presses.
  const std::vector<bool> hints(std::begin(r.manager->HintSetStatus), std::end(r.manager->HintSetStatus));
  for (const char* key : {"E", "Q", "H"}) {
    press(key);
    EXPECT_EQ(r.manager->GetCurrentLevelIndex(), 0) << key;
    EXPECT_EQ(r.manager->GetUnlockedLevelIndex(), 0) << key;
  }
  EXPECT_EQ(std::vector<bool>(std::begin(r.manager->HintSetStatus), std::end(r.manager->HintSetStatus)), hints);
  r.core->transform().SetPosition({30, 30, 0});
  press("R");
  EXPECT_EQ(r.manager->RespawnCounter, 1);
  EXPECT_NEAR(r.CorePos().x, r.StartOf(0).x, 1e-3f);
}

TEST(LevelControls, LevelButtonLayoutIsRightAlignedRows) {
  auto rects = LevelButtonLayout(5, 3, 100, 1000);
  ASSERT_EQ(rects.size(), 5u);
  // Rows of 3 in a width of 1000 have their left edge at 1000 - 3 * 100 = 700. Button 5 is index
  // 4, so row 1 and column 1, at 800, 100. A short last row keeps the same left edge and leaves
  // its gap on the right.
  const float xs[] = {700, 800, 900, 700, 800}, ys[] = {0, 0, 0, 100, 100};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(rects[i].x, xs[i]) << "button " << i + 1;
    EXPECT_FLOAT_EQ(rects[i].y, ys[i]) << "button " << i + 1;
    EXPECT_FLOAT_EQ(rects[i].w, 100);
    EXPECT_FLOAT_EQ(rects[i].h, 100);
  }
  EXPECT_TRUE(LevelButtonLayout(5, 0, 100, 1000).empty()) << "no row length: no buttons rather than a division by 0";
  EXPECT_TRUE(LevelButtonLayout(0, 3, 100, 1000).empty());
}

TEST(LevelControls, LevelButtonRowFillsItsAreaFromTheLeft) {
  struct Case {
    const char* what;
    int count;
    LevelButtonRect area;
    float gap;
    float size;  // expected; 0: no buttons
  };
  // The square's side is the smaller of the area's height and (width - gaps) / count. Ten buttons
  // in 255 with nine gaps of 5 give (255 - 45) / 10 = 21; three in 400 could be 130 and are cut to
  // 50. Three in a width of 8 leave nothing after 10 of gaps, so there are no buttons.
  const Case cases[] = {
      {"room to spare: as tall as the area", 3, {100, 10, 400, 50}, 5, 50},
      {"too many for the width: narrower, still square", 10, {0, 0, 255, 50}, 5, 21},
      {"exactly filled", 4, {0, 0, 215, 50}, 5, 50},
      {"no buttons", 0, {0, 0, 400, 50}, 5, 0},
      {"an empty area", 3, {0, 0, 0, 50}, 5, 0},
      {"gaps alone fill the width", 3, {0, 0, 8, 50}, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto rects = LevelButtonRow(c.count, c.area, c.gap);
    if (c.size == 0) {
      EXPECT_TRUE(rects.empty());
      continue;
    }
    ASSERT_EQ(static_cast<int>(rects.size()), c.count);
    for (size_t i = 0; i < rects.size(); ++i) {
      const LevelButtonRect& r = rects[i];
      EXPECT_FLOAT_EQ(r.w, c.size);
      EXPECT_FLOAT_EQ(r.h, c.size);
      EXPECT_FLOAT_EQ(r.x, c.area.x + static_cast<float>(i) * (c.size + c.gap));
      EXPECT_FLOAT_EQ(r.y + r.h / 2, c.area.y + c.area.h / 2) << "centred in the area's height";
      EXPECT_LE(r.x + r.w, c.area.x + c.area.w + 1e-3f) << "button " << i + 1 << " inside the area";
    }
  }
}

TEST(LevelControls, OnScreenLevelButtonsStartTheirLevel) {
  Rig r;
  r.Build(5, nullptr, [](test::LevelRig& r) {
    r.manager->m_ButtonSize = 100;
    r.manager->m_ButtonsPerRow = 3;
  });
  r.Frame();
  Input& in = Input::Of(r.scene);
  UISystem& ui = UISystem::Of(r.scene);
  const float w = static_cast<float>(ui.screenWidth()), h = static_cast<float>(ui.screenHeight());
  // Takes a position from the top left, as the buttons are laid out, and flips it for the mouse,
  // which counts from the bottom. It uses the height read above, so a later change of the screen's
  // height would need a new h.
  auto click = [&](Vec2 topLeftPixels) {
    in.SetMouse({topLeftPixels.x, h - topLeftPixels.y});
    in.SetMouseButton(0, true);
    r.Frame();
    r.scene.RunGUI();
    in.SetMouseButton(0, false);
    r.Frame();
    r.scene.RunGUI();
  };
  // A player is offered the levels reached so far: 1 and 2 after unlocking index 1.
  r.prefs().SetInt("MAX_LEVEL_INDEX_UNLOCKED", 1);
  click({w - 300 + 150, 150});  // button 5: not reached yet
  EXPECT_EQ(r.manager->GetCurrentLevelIndex(), 0);
  click({w - 300 + 150, 50});  // button 2
  EXPECT_EQ(r.manager->GetCurrentLevelIndex(), 1);
  r.scene.debugControls = true;  // the developer: every level
  click({w - 300 + 150, 150});  // button 5: row 1, column 1
  EXPECT_EQ(r.manager->GetCurrentLevelIndex(), 4);
  r.manager->useONGUI = false;
  click({w - 300 + 50, 50});  // button 1, hidden
  EXPECT_EQ(r.manager->GetCurrentLevelIndex(), 4);
  r.manager->useONGUI = true;
  // The same click as before, now with useONGUI on again, shows that the flag alone kept the
  // button from working.
  click({w - 300 + 50, 50});
  EXPECT_EQ(r.manager->GetCurrentLevelIndex(), 0);
  // The buttons follow the screen and their own settings from one frame to the next.
  ui.SetScreenSize(1000, 720);
  click({1000 - 300 + 150, 50});  // button 2 at the new right edge
  EXPECT_EQ(r.manager->GetCurrentLevelIndex(), 1);
  r.manager->m_ButtonsPerRow = 5;
  click({1000 - 500 + 450, 50});  // button 5, now in the first row
  EXPECT_EQ(r.manager->GetCurrentLevelIndex(), 4);
}

}  // namespace
}  // namespace bw
