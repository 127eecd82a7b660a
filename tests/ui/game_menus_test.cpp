// The menus around play in the shipped game, through the real runner: the title screen
// the game opens on, continuing at the furthest level after a relaunch, the level choice,
// the settings (volumes, full screen, rebinding kept in the store), the pause menu's way
// out, and the closing screen after the ending. Keyboard, gamepad and mouse all drive them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "app/runner.h"
#include "game_flow/game_manager.h"
#include "game_flow/in_scene_level_manager.h"
#include "platform/io/input.h"
#include "platform/io/prefs.h"
#include "platform/scene/timeline.h"
#include "platform/ui/ui.h"
#include "support/headless_run.h"
#include "ui/game_menus.h"
#include "input/touch_controls.h"
#include "ui/menu_navigator.h"
#include "ui/menu_screen.h"
#include "ui/ui_manager.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

// Builds a path that includes the process id, so test programs running at the same time keep
// separate stores. With no content, only the path is returned and no file exists there, so the
// first session starts without saved values.
std::string TempPrefs(const std::string& name, const std::string& content = "") {
  const fs::path p = fs::temp_directory_path() / ("bw_menus_" + name + "_" + std::to_string(::getpid()) + ".json");
  // Clears a leftover from an earlier process that had the same id. Removing a path that does not
  // exist is not an error.
  fs::remove(p);
  // The stream is a temporary, so it is closed and its content written by the end of this
  // statement, before a session opens the path.
  if (!content.empty()) std::ofstream(p) << content;
  return p.string();
}

// One running game. The constructor opens the session and leaves the result in `ok`; each test
// asserts on `ok` first, because scene() and the helpers built on it need an open session.
struct Game {
  Session s;
  explicit Game(const std::string& prefsPath = "", RunOptions::Title title = RunOptions::Title::On) {
    RunOptions o = test::HeadlessRun();
    o.title = title;
    // Only a given path switches the run from in-memory preferences to a file. Tests that relaunch
    // need that: a second Game on the same path reads what the first one stored.
    if (!prefsPath.empty()) {
      o.memoryPrefs = false;
      o.prefsPath = prefsPath;
    }
    std::string err;
    ok = s.Open(o, err);
    // EXPECT rather than ASSERT, since a fatal assertion returns from its function in a way a
    // constructor does not allow. The error text is reported here and the test stops at its own
    // check of `ok`.
    EXPECT_TRUE(ok) << err;
    // Tests therefore start from the state after three frames, not from the one straight after
    // Open.
    if (ok) s.Frames(3);
  }
  bool ok = false;
  Scene& scene() { return s.scene(); }
  Input& in() { return Input::Of(scene()); }
  GameMenus* menus() { return GameMenus::Get(scene()); }
  // Reached through a static rather than through scene(), like UIManager::instance and
  // GameManager::instance. Tests that relaunch close the first Game's block before they build the
  // second.
  InSceneLevelManager* lm() { return InSceneLevelManager::Get(); }
  // Stays true for a window that is open but hidden under another page, so checks on what the
  // player sees use Shown.
  bool Open(const char* w) { return UIManager::instance && UIManager::instance->IsWindowOpen(w); }
  // Open and in sight (a page opened over another hides it).
  bool Shown(const char* w) {
    GameObject* o = UIManager::instance ? UIManager::instance->GetWindow(w) : nullptr;
    return o && o->activeInHierarchy();
  }
  // One full press: down for a frame, up for the next. The release frame lets a second call with
  // the same key count as a new press, so each call moves the game on by two frames.
  void Key(const char* k) {
    in().SetKey(k, true);
    s.Frame();
    in().SetKey(k, false);
    s.Frame();
  }
  // The gamepad twin of Key, with the same two frames. It sets the button on the input directly,
  // so no controller has to be attached.
  void Pad(const char* b) {
    in().SetPadButton(b, true);
    s.Frame();
    in().SetPadButton(b, false);
    s.Frame();
  }
  MenuNavigator* Top() { return MenuNavigator::Top(scene()); }
  // Gives an empty name when no menu is up or nothing is selected, so a comparison fails with a
  // readable message instead of following a null pointer.
  std::string Selected() {
    MenuNavigator* n = Top();
    return n && n->selected() ? n->selected()->name() : std::string();
  }
  // Every text drawn by a window, joined (what the player reads on it).
  std::string Texts(const char* w) {
    // The bar after each text keeps neighbours apart: "3" followed by "/ 3" becomes "3|/ 3|",
    // which a search for "3 / 3" does not match.
    std::string all;
    if (GameObject* o = UIManager::instance->GetWindow(w))
      for (Text* t : o->GetComponentsInChildren<Text>()) all += t->text + "|";
    return all;
  }
  // Compares the label with the button object's name, not with the text drawn on it. The first
  // match wins; a missing window or button gives null, which ClickOn reports as a failure.
  Button* FindButton(const char* w, const std::string& label) {
    GameObject* o = UIManager::instance->GetWindow(w);
    if (!o) return nullptr;
    for (Button* b : o->GetComponentsInChildren<Button>())
      if (b->gameObject().name() == label) return b;
    return nullptr;
  }
  // Clicks the middle of the button in three frames: pointer there, button down, button up. The
  // assertion on null leaves only this helper, so the calling test carries on after the failure.
  void ClickOn(Button* b) {
    ASSERT_NE(b, nullptr);
    Rect r = b->gameObject().GetComponent<RectTransform>()->ScreenRect();
    const float h = static_cast<float>(UISystem::Of(scene()).screenHeight());
    // The rectangle and the mouse count y from opposite edges, hence the flip. On a screen 720
    // high, a button with y 100 and height 40 has its middle at 120, so the mouse goes to 600.
    in().SetMouse({r.x + r.w / 2, h - (r.y + r.h / 2)});
    // The UI gets one frame with the pointer over the button before the press arrives.
    s.Frame();
    in().SetMouseButton(0, true);
    s.Frame();
    in().SetMouseButton(0, false);
    s.Frame();
  }
};

TEST(TitleScreen, PlayWaitsBehindTheTitleUntilTheKeyboardStartsIt) {
  Game g;
  ASSERT_TRUE(g.ok);
  ASSERT_NE(g.menus(), nullptr);
  EXPECT_TRUE(g.Open(GameMenus::kTitle));
  EXPECT_FALSE(GameManager::instance->IsGameStarted());
  EXPECT_EQ(g.scene().time().timeScale, 0.0f) << "the level stands still behind the title";
  // The Return sent further down acts on this selection, so a different first row would change
  // what that key does.
  EXPECT_EQ(g.Selected(), "Start") << "a fresh save starts; the first button is selected";
  // The first level's move hint waits for play: it does not sit behind the title.
  EXPECT_TRUE(g.Open("LightHint Move"));
  EXPECT_FALSE(g.Shown("LightHint Move"));
  // Escape on the title neither pauses nor leaves it.
  g.Key("Escape");
  EXPECT_TRUE(g.Open(GameMenus::kTitle));
  EXPECT_FALSE(GameManager::instance->IsGamePausing());
  g.Key("Return");
  EXPECT_FALSE(g.Open(GameMenus::kTitle));
  EXPECT_TRUE(GameManager::instance->IsGameStarted());
  EXPECT_EQ(g.scene().time().timeScale, 1.0f);
  EXPECT_EQ(g.lm()->GetCurrentLevelIndex(), 0);
  EXPECT_TRUE(g.Shown("LightHint Move")) << "the move hint shows once the title has gone";
  // Now Escape pauses, and Escape again goes back to play.
  g.Key("Escape");
  EXPECT_TRUE(GameManager::instance->IsGamePausing());
  g.Key("Escape");
  EXPECT_FALSE(GameManager::instance->IsGamePausing());
}

TEST(TitleScreen, ScriptedRunsPlayAtOnceWithoutTheTitle) {
  Game g("", RunOptions::Title::Off);
  ASSERT_TRUE(g.ok);
  EXPECT_FALSE(g.Open(GameMenus::kTitle));
  EXPECT_TRUE(GameManager::instance->IsGameStarted());
  EXPECT_EQ(g.scene().time().timeScale, 1.0f);
}

TEST(TitleScreen, RelaunchContinuesAtTheFurthestUnlockedLevel) {
  const std::string prefs = TempPrefs(
      "continue", R"({"INNER_VERSION": 2024102801, "MAX_LEVEL_INDEX_UNLOCKED": 3, "LEVEL_0_SCORE": 3,
                      "LEVEL_1_SCORE": 2, "LEVEL_2_SCORE": 1})");
  {
    // Level indices count from zero: a stored 3 means the fourth level, and the three scores in
    // the store belong to the levels before it.
    Game g(prefs);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.lm()->GetCurrentLevelIndex(), 3) << "the level behind the title is the one to continue";
    EXPECT_NE(g.Texts(GameMenus::kTitle).find("Continue"), std::string::npos) << g.Texts(GameMenus::kTitle);
    // The gamepad: A takes the selected Continue.
    g.Pad("A");
    EXPECT_FALSE(g.Open(GameMenus::kTitle));
    EXPECT_EQ(g.lm()->GetCurrentLevelIndex(), 3);
    EXPECT_TRUE(GameManager::instance->IsGameStarted());
  }
  // The session has ended with the block above, so it cannot touch the store after the file is
  // deleted.
  fs::remove(prefs);
}

TEST(TitleScreen, LevelChoiceOffersTheLevelsReachedWithTheirFlowers) {
  const std::string prefs =
      TempPrefs("levels", R"({"INNER_VERSION": 2024102801, "MAX_LEVEL_INDEX_UNLOCKED": 2, "LEVEL_0_SCORE": 3, "LEVEL_1_SCORE": 1})");
  {
    Game g(prefs);
    ASSERT_TRUE(g.ok);
    // Down to "Choose a level" by the keyboard, in by the mouse.
    g.Key("Down");
    // Only the selection is checked here. The click below opens the page, so the keyboard and the
    // mouse are both exercised on the same row.
    EXPECT_EQ(g.Selected(), "Choose a level");
    g.ClickOn(g.FindButton(GameMenus::kTitle, "Choose a level"));
    ASSERT_TRUE(g.Open(GameMenus::kLevels));
    EXPECT_FALSE(g.Shown(GameMenus::kTitle)) << "one page at a time";
    GameObject* page = UIManager::instance->GetWindow(GameMenus::kLevels);
    // The page's Back button is left out by name. The stored furthest index of 2 unlocks indices
    // 0, 1 and 2, which makes three buttons.
    int levelButtons = 0;
    for (Button* b : page->GetComponentsInChildren<Button>())
      if (b->gameObject().name() != "Back") ++levelButtons;
    EXPECT_EQ(levelButtons, 3) << "levels 1 to 3 reached, no more";
    const std::string texts = g.Texts(GameMenus::kLevels);
    // The two lines match the store: level index 0 has a score of 3, level index 1 a score of 1.
    EXPECT_NE(texts.find("3 / 3"), std::string::npos) << texts;
    EXPECT_NE(texts.find("1 / 3"), std::string::npos) << texts;
    // Back (B on the gamepad) returns to the title; in again and pick level 2 by mouse.
    g.Pad("B");
    EXPECT_TRUE(g.Shown(GameMenus::kTitle));
    EXPECT_FALSE(g.Open(GameMenus::kLevels));
    // Opens the page directly this time, as the way there through the title was covered above.
    g.menus()->OpenLevels();
    g.s.Frame();
    // The names count from one, so the button that starts with "2." leads to level index 1. rfind
    // with position 0 is a test for a prefix.
    Button* second = nullptr;
    for (Button* b : UIManager::instance->GetWindow(GameMenus::kLevels)->GetComponentsInChildren<Button>())
      if (b->gameObject().name().rfind("2.", 0) == 0) second = b;
    g.ClickOn(second);
    EXPECT_FALSE(g.Open(GameMenus::kLevels));
    EXPECT_EQ(g.lm()->GetCurrentLevelIndex(), 1);
    EXPECT_TRUE(GameManager::instance->IsGameStarted());
  }
  fs::remove(prefs);
}

TEST(SettingsMenu, VolumesAndFullScreenAreKeptInTheStore) {
  const std::string prefs = TempPrefs("settings");
  {
    Game g(prefs);
    ASSERT_TRUE(g.ok);
    g.menus()->OpenSettings();
    g.s.Frame();
    ASSERT_TRUE(g.Open(GameMenus::kSettings));
    EXPECT_EQ(g.Selected(), "Slider") << "the music slider comes first";
    // Read from the game rather than written down, so the test does not depend on the default
    // volume. Each press of Right adds 0.1, and two make the 0.2 expected below.
    const float before = g.lm()->BGMValue;
    g.Key("Right");
    g.Key("Right");
    EXPECT_NEAR(g.lm()->BGMValue, before + 0.2f, 1e-4f);
    // The store holds the volume as whole thousandths: 0.7 is kept as 700. The fallback of -1
    // tells a missing key from a stored volume of zero.
    EXPECT_EQ(Prefs::Of(g.scene()).GetInt("BGM_VOLUME", -1), static_cast<int>(std::lround(g.lm()->BGMValue * 1000)));
    // The effects slider, turned down with the d-pad.
    g.Key("Down");
    const float sfx = g.lm()->SFXValue;
    g.Pad("DPadLeft");
    EXPECT_NEAR(g.lm()->SFXValue, sfx - 0.1f, 1e-4f);
    // Full screen: the button, then F11 and Alt+Enter.
    g.Key("Down");
    EXPECT_EQ(g.Selected(), "Full screen");
    EXPECT_NE(g.Texts(GameMenus::kSettings).find("Full screen: off"), std::string::npos);
    g.Key("Return");
    EXPECT_TRUE(g.scene().app.fullscreenWanted);
    EXPECT_NE(g.Texts(GameMenus::kSettings).find("Full screen: on"), std::string::npos);
    EXPECT_EQ(Prefs::Of(g.scene()).GetInt(GameMenus::kFullscreenKey, -1), 1);
    // F11 and Alt+Enter flip the same wish as the button: on by the button, off here, on again
    // below. Ending on matters, because the relaunch could not tell a stored "off" from the
    // initial state.
    g.Key("F11");
    EXPECT_FALSE(g.scene().app.fullscreenWanted);
    // Alt stays down for both frames of the Return. "Full screen" is still the selected row, so
    // the Return must not press it as well: two flips would end at off.
    g.in().SetKey("LeftAlt", true);
    g.Key("Return");
    g.in().SetKey("LeftAlt", false);
    EXPECT_TRUE(g.scene().app.fullscreenWanted);
    // Back to the title with Escape.
    g.Key("Escape");
    EXPECT_FALSE(g.Open(GameMenus::kSettings));
    EXPECT_TRUE(g.Shown(GameMenus::kTitle));
  }
  {
    Game again(prefs);
    ASSERT_TRUE(again.ok);
    EXPECT_TRUE(again.scene().app.fullscreenWanted) << "the window mode comes back at start";
  }
  fs::remove(prefs);
}

TEST(SettingsMenu, RumbleAndTheTouchButtonsAreSwitchedAndKept) {
  const std::string prefs = TempPrefs("toggles");
  {
    Game g(prefs);
    ASSERT_TRUE(g.ok);
    TouchControls* touch = g.scene().FindObjectOfType<TouchControls>(true);
    ASSERT_NE(touch, nullptr);
    // The starting state, so that the later check proves a change made by the menu.
    EXPECT_FALSE(touch->AlwaysShow());
    g.menus()->OpenSettings();
    g.s.Frame();
    // Three rows down from the music slider: effects slider, full screen, rumble. A new row above
    // Rumble changes this count.
    for (int i = 0; i < 3; ++i) g.Key("Down");
    EXPECT_EQ(g.Selected(), "Rumble");
    EXPECT_NE(g.Texts(GameMenus::kSettings).find("Rumble: on"), std::string::npos);
    g.Key("Return");
    // The fallback of -1 shows that a 0 was really written, not just that the key is absent.
    EXPECT_EQ(Prefs::Of(g.scene()).GetInt(Input::kRumblePref, -1), 0);
    EXPECT_NE(g.Texts(GameMenus::kSettings).find("Rumble: off"), std::string::npos);
    g.Key("Down");
    EXPECT_EQ(g.Selected(), "Touch buttons");
    EXPECT_NE(g.Texts(GameMenus::kSettings).find("Touch buttons: on touch"), std::string::npos);
    g.Key("Return");
    EXPECT_TRUE(touch->AlwaysShow()) << "the controls read the same preference";
    EXPECT_NE(g.Texts(GameMenus::kSettings).find("Touch buttons: always"), std::string::npos);
  }
  {
    Game again(prefs);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(Prefs::Of(again.scene()).GetInt(Input::kRumblePref, -1), 0);
    // Looked up again because the earlier pointer belonged to the session that has ended.
    TouchControls* touch = again.scene().FindObjectOfType<TouchControls>(true);
    ASSERT_NE(touch, nullptr);
    EXPECT_TRUE(touch->AlwaysShow());
  }
  fs::remove(prefs);
}

TEST(SettingsMenu, RebindingAKeyOrAGamepadButtonIsKeptAndTakesItFromItsOldAction) {
  const std::string prefs = TempPrefs("rebind");
  {
    Game g(prefs);
    ASSERT_TRUE(g.ok);
    g.menus()->OpenSettings();
    g.s.Frame();
    g.menus()->OpenControls();
    g.s.Frame();
    ASSERT_TRUE(g.Open(GameMenus::kControls));
    EXPECT_FALSE(g.Shown(GameMenus::kSettings)) << "hidden under the controls page";
    EXPECT_EQ(g.Selected(), "Jump");
    EXPECT_NE(g.Texts(GameMenus::kControls).find("Space, Z"), std::string::npos) << "the keyboard's names";
    g.Key("Return");  // waits for a key; the Return that chose the row is not it
    // This pointer is used until the end of the block, so the controls page has to stay open; the
    // checks on kControls below confirm that it does.
    auto* screen = UIManager::instance->GetWindow(GameMenus::kControls)->GetComponent<MenuScreen>();
    EXPECT_EQ(screen->listeningFor(), "Jump");
    g.Key("J");
    // An empty name means the page no longer waits for a key.
    EXPECT_EQ(screen->listeningFor(), "");
    // The new key replaces the whole list: Space and Z are both gone, not joined by J.
    EXPECT_EQ(g.in().ButtonKeys("Jump"), std::vector<std::string>{"J"});
    EXPECT_EQ(Prefs::Of(g.scene()).GetString("KEYS_Jump"), "J");
    EXPECT_TRUE(g.Open(GameMenus::kControls)) << "Escape was not pressed: the page stays";
    // The gamepad's Y, taken from Enter a teleport for Jump. The page now names pad buttons.
    g.Pad("A");
    EXPECT_EQ(screen->listeningFor(), "Jump");
    g.Pad("Y");
    EXPECT_EQ(g.in().ButtonPadButtons("Jump"), std::vector<std::string>{"Y"});
    // A pad button serves one action at a time. Giving Y to Jump leaves the teleport action with
    // no pad button at all.
    EXPECT_TRUE(g.in().ButtonPadButtons("TeleportEnter").empty());
    EXPECT_NE(g.Texts(GameMenus::kControls).find("B  back"), std::string::npos) << "gamepad names after gamepad use";
    // Escape while waiting keeps the binding and does not leave the page.
    g.Key("Return");
    EXPECT_EQ(screen->listeningFor(), "Jump");
    g.Key("Escape");
    EXPECT_EQ(screen->listeningFor(), "");
    EXPECT_TRUE(g.Open(GameMenus::kControls));
    // Keys and pad buttons are separate lists: choosing Y for the pad did not disturb J, and
    // neither did the cancelled wait.
    EXPECT_EQ(g.in().ButtonKeys("Jump"), std::vector<std::string>{"J"});
  }
  {
    Game again(prefs);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.in().ButtonKeys("Jump"), std::vector<std::string>{"J"}) << "kept over a relaunch";
    EXPECT_EQ(again.in().ButtonPadButtons("Jump"), std::vector<std::string>{"Y"});
    // Restore the defaults.
    again.menus()->OpenSettings();
    again.s.Frame();
    again.menus()->OpenControls();
    again.s.Frame();
    again.ClickOn(again.FindButton(GameMenus::kControls, "Restore the defaults"));
    EXPECT_EQ(again.in().ButtonKeys("Jump"), (std::vector<std::string>{"Space", "Z"}));
    EXPECT_EQ(again.in().ButtonPadButtons("TeleportEnter"), std::vector<std::string>{"Y"});
    // Restoring removes the stored entry instead of writing the default keys into it.
    EXPECT_FALSE(Prefs::Of(again.scene()).HasKey("KEYS_Jump"));
  }
  fs::remove(prefs);
}

TEST(PauseMenu, SettingsOverThePauseMenuAndTheWaysOut) {
  Game g;
  ASSERT_TRUE(g.ok);
  g.menus()->Continue();
  g.s.Frame();
  g.Pad("Start");
  ASSERT_TRUE(GameManager::instance->IsGamePausing());
  // The copy owns the characters that `pause` points to, so it has to live as long as the pointer
  // is used.
  const std::string pauseName(GameManager::instance->PauseWindowName());
  const char* pause = pauseName.c_str();
  EXPECT_EQ(g.Selected(), "Resume");
  // Settings from the pause menu hides it; Escape there comes back to it, not to play.
  g.ClickOn(g.FindButton(pause, "Settings"));
  EXPECT_TRUE(g.Open(GameMenus::kSettings));
  // activeSelf looks at the window's own switch, so this shows that the pause window itself was
  // turned off and not just something above it.
  EXPECT_FALSE(UIManager::instance->GetWindow(pause)->activeSelf());
  g.Key("Escape");
  EXPECT_FALSE(g.Open(GameMenus::kSettings));
  EXPECT_TRUE(UIManager::instance->GetWindow(pause)->activeSelf());
  EXPECT_TRUE(GameManager::instance->IsGamePausing());
  // Down through the menu to its last row: Quit to title, then Quit game beside it.
  for (int i = 0; i < 12 && g.Selected().rfind("Quit", 0) != 0; ++i) g.Key("Down");
  // The loop stops at the first row whose name starts with "Quit", or after 12 presses. If there
  // is no such row, the test fails here instead of running on forever.
  ASSERT_EQ(g.Selected().rfind("Quit", 0), 0u) << g.Selected();
  // Left gives the same result whichever of the two buttons the loop stopped on: it moves from
  // "Quit game" and stays put on "Quit to title".
  g.Key("Left");
  EXPECT_EQ(g.Selected(), "Quit to title");
  g.Key("Right");
  EXPECT_EQ(g.Selected(), "Quit game");
  g.Key("Left");
  g.Key("Return");
  EXPECT_TRUE(g.Open(GameMenus::kTitle));
  EXPECT_FALSE(GameManager::instance->IsGamePausing());
  EXPECT_FALSE(GameManager::instance->IsGameStarted());
  EXPECT_FALSE(g.Open(pause));
  // Quit on the title ends the run.
  for (int i = 0; i < 3; ++i) g.Key("Down");
  EXPECT_EQ(g.Selected(), "Quit");
  // Key() is not used, because it would run another frame after the run has ended and would drop
  // the result of Frame that is checked next.
  g.in().SetKey("Return", true);
  EXPECT_FALSE(g.s.Frame()) << "the run ends with the frame that asks";
  EXPECT_TRUE(g.scene().app.quit);
}

TEST(ClosingScreen, AfterTheEndingRelightsItShowsTheScoreAndTimeThenTheTitle) {
  const std::string prefs = TempPrefs(
      "closing", R"({"INNER_VERSION": 2024102801, "MAX_LEVEL_INDEX_UNLOCKED": 99, "LEVEL_0_SCORE": 3, "LEVEL_1_SCORE": 2,
                     "TIME_PLAYED": 754})");
  {
    Game g(prefs);
    ASSERT_TRUE(g.ok);
    // The frame counts below are matched to this delay: still closed after 60 frames, open after
    // 140 in all. Change them together.
    g.menus()->closingDelay = 2;
    g.menus()->Continue();
    g.s.Frames(30);
    // The stored index of 99 lies beyond the last level, and Continue ends up at the final one.
    ASSERT_TRUE(g.lm()->IsFinalLevel());
    g.lm()->PlayEnd();  // what the final goal's animation ends with
    g.s.Frames(60);
    EXPECT_FALSE(g.Open(GameMenus::kClosing)) << "the lights grow back first";
    g.s.Frames(80);
    ASSERT_TRUE(g.Open(GameMenus::kClosing));
    EXPECT_FALSE(GameManager::instance->IsGameStarted());
    const std::string texts = g.Texts(GameMenus::kClosing);
    // The 5 is the sum of the two stored scores, 3 and 2; the full score is asked from the game,
    // so adding levels does not break the check.
    const std::string score = "Flowers in bloom: 5 of " + std::to_string(g.lm()->GetFullScore());
    EXPECT_NE(texts.find(score), std::string::npos) << texts;
    // 754 seconds are 12 minutes and 34 seconds. The last digit is left open because the frames
    // played here may add to the time.
    EXPECT_NE(texts.find("Time played: 12 min 3"), std::string::npos) << texts;
    g.Key("Return");
    EXPECT_FALSE(g.Open(GameMenus::kClosing));
    EXPECT_TRUE(g.Open(GameMenus::kTitle));
    // Longer than the 140 frames the screen needed to appear the first time, so a second showing
    // would be caught.
    g.s.Frames(200);
    EXPECT_FALSE(g.Open(GameMenus::kClosing)) << "shown once per ending";
  }
  fs::remove(prefs);
}

// The level buttons are drawn over everything and take the pointer first: over a menu a
// click on one would start a level under it. And once play is over, no Menu button.
TEST(TitleScreen, NoLevelButtonReachesThroughAMenuAndNoMenuButtonOverTheClosingScreen) {
  Game g;
  ASSERT_TRUE(g.ok);
  g.scene().debugControls = true;  // every level's button
  InSceneLevelManager* lm = g.lm();
  ASSERT_NE(lm, nullptr);
  const float h = static_cast<float>(UISystem::Of(g.scene()).screenHeight());
  // A failed assertion in here ends only the lambda, not the test. The rectangles are expected
  // even while a menu is up, since the test needs to know where a button would be to click there.
  auto clickLevel = [&](int index) {
    g.s.Frame();  // the immediate-mode pass lays the buttons out
    const std::vector<LevelButtonRect> rects = lm->LevelButtons(static_cast<float>(UISystem::Of(g.scene()).screenWidth()));
    ASSERT_GT(rects.size(), static_cast<size_t>(index));
    const LevelButtonRect& r = rects[static_cast<size_t>(index)];
    // The same flip of y as in ClickOn.
    g.in().SetMouse({r.x + r.w / 2, h - (r.y + r.h / 2)});
    g.s.Frame();
    g.in().SetMouseButton(0, true);
    g.s.Frame();
    g.in().SetMouseButton(0, false);
    g.s.Frames(2);
  };
  auto levelButtonsDrawn = [&] {
    g.s.Frame();
    const std::vector<LevelButtonRect> rects = lm->LevelButtons(static_cast<float>(UISystem::Of(g.scene()).screenWidth()));
    // Counts draw commands, not buttons: a rounded rectangle without a source whose x, y and width
    // equal those of a level button. In play the total must equal the level count, so each button
    // may contribute only one.
    int n = 0;
    // What the screen shows, not only what this pass drew: a stale overlay is as bad.
    for (const UIDrawCmd& c : UISystem::Of(g.scene()).BuildDrawList().cmds)
      for (const LevelButtonRect& r : rects)
        if (c.kind == UIDrawCmd::Kind::RoundedRect && c.source == nullptr && c.rect.x == r.x && c.rect.y == r.y &&
            c.rect.w == r.w)
          ++n;
    return n;
  };
  // The clicks below aim at start + 2, start + 1 and start + 3, three different levels, so a wrong
  // level index shows which click got through.
  const int start = lm->GetCurrentLevelIndex();
  ASSERT_TRUE(g.Open(GameMenus::kTitle));
  EXPECT_EQ(levelButtonsDrawn(), 0) << "none over the title";
  clickLevel(start + 2);
  EXPECT_EQ(lm->GetCurrentLevelIndex(), start) << "a click over the title started a level under it";
  EXPECT_TRUE(g.Open(GameMenus::kTitle));

  g.menus()->Continue();
  g.s.Frames(5);
  EXPECT_EQ(levelButtonsDrawn(), lm->GetTotalLevelCount()) << "in play, every level's button";
  clickLevel(start + 1);
  EXPECT_EQ(lm->GetCurrentLevelIndex(), start + 1) << "in play the button starts its level";

  GameManager::instance->PauseGame();
  g.s.Frames(5);
  EXPECT_EQ(levelButtonsDrawn(), 0) << "none over the pause menu";
  clickLevel(start + 3);
  EXPECT_EQ(lm->GetCurrentLevelIndex(), start + 1) << "a click over the pause menu started a level under it";
  // Back in play before the Menu button is checked, since that check is about play and not about
  // the pause menu.
  GameManager::instance->ResumeGame();
  g.s.Frames(5);

  GameObject* menuButton = GameManager::instance->menuButton.get();
  ASSERT_NE(menuButton, nullptr);
  EXPECT_TRUE(menuButton->activeSelf()) << "in play the Menu button shows";
  // Brings up the closing screen directly, without playing the ending and waiting for its delay.
  g.menus()->ShowClosing();
  g.s.Frames(10);
  ASSERT_TRUE(g.Open(GameMenus::kClosing));
  EXPECT_FALSE(menuButton->activeSelf()) << "no pause menu over the closing screen";
  EXPECT_EQ(levelButtonsDrawn(), 0) << "none over the closing screen";
}

TEST(FlowerCounter, TheTopBarCountsTheLitFlowersOfTheLevel) {
  Game g("", RunOptions::Title::Off);
  ASSERT_TRUE(g.ok);
  // Found by the object's name among all texts of the scene. The loop does not stop at a match, so
  // the last one named "Flowers" would be used.
  GameObject* counter = nullptr;
  for (Text* t : g.scene().FindObjectsOfType<Text>())
    if (t->gameObject().name() == "Flowers") counter = &t->gameObject();
  ASSERT_NE(counter, nullptr);
  // The same component is read after both level changes below, so the counter is expected to be
  // switched on and off, not rebuilt for each level.
  const Text* text = counter->GetComponent<Text>();
  EXPECT_EQ(text->text, "Flowers  0 / 3");
  EXPECT_TRUE(text->enabled());
  // The final level's flowers open its veils; its ending shows the whole score instead.
  InSceneLevelManager* lm = g.lm();
  // Indices count from zero, so the final level is the total minus one.
  lm->StartLevel(lm->GetTotalLevelCount() - 1, false);
  g.s.Frames(5);
  ASSERT_TRUE(lm->IsFinalLevel());
  EXPECT_FALSE(text->enabled()) << "no per-level count in the final level: " << text->text;
  lm->StartLevel(0, false);
  g.s.Frames(5);
  EXPECT_TRUE(text->enabled()) << "back in a level with its own flowers";
}

}  // namespace
}  // namespace bw
