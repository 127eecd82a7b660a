// The game played with a gamepad that SDL reports (its virtual joystick with a standard
// controller's layout): the first level to its goal with the stick and buttons only, the
// pad pulled out and plugged back in on the way, the pause menu from the pad, rumble.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "app/runner.h"
#include "character/character_controller_base.h"
#include "game_flow/game_manager.h"
#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "game_flow/my_death_trigger.h"
#include "light/flower.h"
#include "platform/io/input.h"
#include "platform/io/prefs.h"
#include "ui/game_menus.h"
#include "ui/menu_navigator.h"
#include "ui/ui_manager.h"
#include "support/headless_run.h"
#include "support/route_driver.h"
#include "support/virtual_pad.h"

namespace bw {
namespace {

using test::PadSink;
using test::VirtualPad;

TEST(Gamepad, PlaysTheFirstLevelToItsGoalAndSurvivesAnUnplugOnTheWay) {
  VirtualPad pad;
  PadSink sink(pad);
  // Pulled out on the last run to the goal (past the hop back over the block, about frame
  // 480), the stick held right, and plugged back in half a second later. (Pulled out in a
  // jump, the jump is cut short and this route no longer makes its hops; the release of a
  // held button is the next test's.)
  constexpr int kFrom = 480, kOut = 30;
  sink.UnplugAt(kFrom, kOut);
  test::RouteDriver driver;
  driver.SetInputSink(&sink);
  std::vector<float> horizontal;  // what the game read, frame by frame, in the clean replay
  test::RoutePlay play = driver.Play({0}, [&](Session& s) { horizontal.push_back(Input::Of(s.scene()).GetAxisRaw("Horizontal")); });
  ASSERT_TRUE(play.error.empty()) << play.error;

  // The route ended on the level's goal and the hand-over to the next level.
  bool next = false;
  for (const auto& l : play.lines)
    for (const auto& e : l.value("events", nlohmann::json::array()))
      if (e == "OnCutSceneEnd" && l.value("level", -1) == 1) next = true;
  EXPECT_TRUE(next) << "the first level's goal hands over to the second level";

  // Unplugging let go of the stick; play went on once the pad was back.
  ASSERT_GE(sink.unpluggedAt, kFrom) << "the route runs right after frame " << kFrom;
  EXPECT_FLOAT_EQ(sink.beforeUnplug.horizontal, 1) << "running right on the stick when pulled out";
  EXPECT_FLOAT_EQ(sink.afterUnplug.horizontal, 0);
  EXPECT_TRUE(sink.replugged);
  const size_t out = static_cast<size_t>(sink.unpluggedAt);
  ASSERT_GT(horizontal.size(), out + kOut + 5);
  for (size_t f = out; f < out + kOut; ++f) EXPECT_EQ(horizontal[f], 0) << "frame " << f;
  EXPECT_FLOAT_EQ(horizontal[out + kOut + 2], 1) << "the stick, still held, counts again on the new pad";
}

// Buttons and the stick held on a pad that is pulled out are let go, with their edges, and
// a pad plugged in again starts with nothing held.
TEST(Gamepad, UnpluggingReleasesWhatWasHeld) {
  VirtualPad pad;
  Session s;
  std::string err;
  ASSERT_TRUE(s.Open(test::HeadlessRun(), err)) << err;
  Input& in = Input::Of(s.scene());
  auto frame = [&] {
    pad.Pump(in);
    s.Frame();
  };
  pad.Plug();
  frame();
  pad.Button(SDL_CONTROLLER_BUTTON_A, true);
  pad.Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, -1);
  frame();
  frame();
  ASSERT_TRUE(in.GetButton("Jump"));
  ASSERT_TRUE(in.GetButton("Sprint"));
  ASSERT_FLOAT_EQ(in.GetAxisRaw("Horizontal"), -1);

  pad.Unplug();
  frame();
  EXPECT_FALSE(in.GetButton("Jump"));
  EXPECT_TRUE(in.GetButtonUp("Jump")) << "the game hears Jump let go";
  EXPECT_FALSE(in.GetButton("Sprint"));
  EXPECT_EQ(in.GetAxisRaw("Horizontal"), 0);

  pad.Plug();
  frame();
  EXPECT_FALSE(in.GetButton("Jump")) << "a new pad starts with nothing held";
  EXPECT_EQ(in.GetAxisRaw("Horizontal"), 0);
  pad.Button(SDL_CONTROLLER_BUTTON_A, true);
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, -1);  // up on the stick
  frame();
  EXPECT_TRUE(in.GetButtonDown("Jump")) << "and its buttons count at once";
  EXPECT_FLOAT_EQ(in.GetAxisRaw("Vertical"), 1);
}

// Rumble on a death and on a flower falling, on a pad with motors, unless the player
// turned it off; a pad without motors and a game without a pad go on as ever.
TEST(Gamepad, RumblesOnADeathAndOnAFallingFlowerUnlessTurnedOff) {
  struct Case {
    const char* what;
    bool pad, motors;
    int pref;  // "RUMBLE", -1: not set
    bool rumbles;
  };
  const Case cases[] = {
      {"a pad with motors", true, true, -1, true},
      {"rumble turned on", true, true, 1, true},
      {"rumble turned off", true, true, 0, false},
      {"a pad without motors", true, false, -1, false},
      {"no pad", false, false, -1, false},
  };
  const Uint16 death = 58982, fall = 16384;  // 0.9 and 0.25 of the low-frequency motor
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualPad pad;
    Session s;
    std::string err;
    ASSERT_TRUE(s.Open(test::HeadlessRun(), err)) << err;
    Input& in = Input::Of(s.scene());
    if (c.pad) pad.Plug(c.motors);
    auto frames = [&](int n, const std::function<bool()>& done = nullptr) {
      for (int i = 0; i < n; ++i) {
        pad.Pump(in);
        s.Frame();
        if (done && done()) return true;
      }
      return false;
    };
    frames(30);
    EXPECT_TRUE(pad.rumbles().empty()) << "nothing rumbles as the level starts";
    // As the player sets it in a menu (a fresh store is emptied when the game first starts).
    if (c.pref >= 0) Prefs::Of(s.scene()).SetInt(Input::kRumblePref, c.pref);
    InSceneLevelManager* lm = InSceneLevelManager::Get();
    ASSERT_TRUE(lm && lm->character);
    const Vec3 start = lm->GetCurrentLevel()->m_StartPoint->position();

    // Into the first level's thorns: the level restarts, and the pad rumbles once.
    std::vector<MyDeathTrigger*> thorns = s.scene().FindObjectsOfType<MyDeathTrigger>();
    ASSERT_FALSE(thorns.empty());
    lm->character->SpawnAndResetAtPosition(thorns.front()->transform().position());
    const bool restarted = frames(60, [&] {
      return (lm->character->transform().position() - start).Magnitude() < 0.5f;
    });
    EXPECT_TRUE(restarted) << "the thorns send the character back to the start";
    ASSERT_EQ(pad.rumbles().size(), c.rumbles ? 1u : 0u);
    if (c.rumbles) { EXPECT_EQ(pad.rumbles()[0].low, death); }
    pad.ClearRumbles();

    // A bloomed flower far from the character's light fades and falls: a lighter rumble.
    Flower* far = nullptr;
    for (Flower* f : s.scene().FindObjectsOfType<Flower>())
      if (!far || (f->transform().position() - start).Magnitude() > (far->transform().position() - start).Magnitude()) far = f;
    ASSERT_NE(far, nullptr);
    far->SetStatus(FlowerStatus::Active, true);
    far->OnShaded();
    ASSERT_EQ(far->GetStatus(), FlowerStatus::Falling);
    EXPECT_TRUE(frames(600, [&] { return far->GetStatus() == FlowerStatus::Fall; })) << "the flower falls";
    ASSERT_EQ(pad.rumbles().size(), c.rumbles ? 1u : 0u);
    if (c.rumbles) { EXPECT_EQ(pad.rumbles()[0].low, fall); }
  }
}

// The pause menu from the pad alone: Start pauses, the d-pad moves the visible selection,
// A takes it, B goes back a page; Resume lets play go on.
TEST(Gamepad, PausesAndNavigatesThePauseMenuWithTheDPad) {
  VirtualPad pad;
  Session s;
  std::string err;
  ASSERT_TRUE(s.Open(test::HeadlessRun(), err)) << err;
  Input& in = Input::Of(s.scene());
  pad.Plug();
  auto frame = [&] {
    pad.Pump(in);
    s.Frame();
  };
  auto press = [&](SDL_GameControllerButton b) {
    pad.Button(b, true);
    frame();
    pad.Button(b, false);
    frame();
  };
  auto selected = [&] {
    MenuNavigator* n = MenuNavigator::Top(s.scene());
    return n && n->selected() ? n->selected()->name() : std::string();
  };
  auto shown = [&](const std::string& w) {
    GameObject* o = UIManager::instance ? UIManager::instance->GetWindow(w) : nullptr;
    return o && o->activeInHierarchy();
  };
  for (int i = 0; i < 10; ++i) frame();
  GameManager* gm = GameManager::instance;
  InSceneLevelManager* lm = InSceneLevelManager::Get();
  ASSERT_TRUE(gm && lm && lm->character);
  const std::string pause(gm->PauseWindowName());

  pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 1);
  for (int i = 0; i < 30; ++i) frame();
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
  frame();
  press(SDL_CONTROLLER_BUTTON_START);
  ASSERT_TRUE(gm->IsGamePausing()) << "Start pauses";
  EXPECT_TRUE(shown(pause));
  EXPECT_EQ(selected(), "Resume");
  const float pausedAt = lm->character->transform().position().x;

  // Down the d-pad to Settings; A opens it over the pause menu, B comes back.
  for (int i = 0; i < 8 && selected() != "Settings"; ++i) press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  ASSERT_EQ(selected(), "Settings");
  press(SDL_CONTROLLER_BUTTON_A);
  EXPECT_TRUE(shown(GameMenus::kSettings));
  EXPECT_FALSE(shown(pause));
  press(SDL_CONTROLLER_BUTTON_B);
  EXPECT_FALSE(shown(GameMenus::kSettings));
  EXPECT_TRUE(shown(pause));
  EXPECT_TRUE(gm->IsGamePausing());

  // Back up to Resume and take it: play goes on from where it stood, on the stick.
  for (int i = 0; i < 8 && selected() != "Resume"; ++i) press(SDL_CONTROLLER_BUTTON_DPAD_UP);
  ASSERT_EQ(selected(), "Resume");
  EXPECT_NEAR(lm->character->transform().position().x, pausedAt, 1e-3) << "nothing moves under the pause";
  const float standY = lm->character->transform().position().y;
  press(SDL_CONTROLLER_BUTTON_A);
  EXPECT_FALSE(gm->IsGamePausing());
  EXPECT_FALSE(shown(pause));
  // A is also Jump: the press that took Resume stays in the menu.
  for (int i = 0; i < 20; ++i) {
    frame();
    EXPECT_NEAR(lm->character->transform().position().y, standY, 0.01f) << "frame " << i << " after Resume";
  }
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 1);
  for (int i = 0; i < 40; ++i) frame();
  EXPECT_GT(lm->character->transform().position().x, pausedAt + 0.5f) << "the stick moves the character again";
}

}  // namespace
}  // namespace bw
