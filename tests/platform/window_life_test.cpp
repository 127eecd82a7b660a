// The window's life: losing the focus lets go of everything held (touches too) and pauses
// the game with its pause menu; a minimised or hidden window stops the game and its
// drawing until it is back; a gamepad whose mapping changes lets go of what it held.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "app/runner.h"
#include "game_flow/game_manager.h"
#include "platform/io/input.h"
#include "platform/render/window.h"
#include "support/headless_run.h"

namespace bw {
namespace {

SDL_Event WindowEvent(SDL_WindowEventID id) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = static_cast<Uint8>(id);
  return e;
}

TEST(WindowLife, LosingFocusLetsGoOfKeysMouseAndTouchesForOneFrame) {
  Scene scene;
  Input& in = Input::Of(scene);
  in.SetKey("Right", true);
  in.SetMouseButton(0, true);
  in.SetTouch(3, TouchPhase::Began, {100, 200});
  in.BeforeFrame(scene);
  ASSERT_EQ(in.touchCount(), 1);
  ASSERT_TRUE(in.GetKey("Right"));
  EXPECT_TRUE(in.hasFocus());

  SDL_Event lost = WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  in.HandleEvent(&lost);
  EXPECT_FALSE(in.hasFocus());
  in.BeforeFrame(scene);
  EXPECT_TRUE(in.FocusLostThisFrame());
  EXPECT_FALSE(in.GetKey("Right"));
  EXPECT_TRUE(in.GetKeyUp("Right"));
  EXPECT_FALSE(in.GetMouseButton(0));
  ASSERT_EQ(in.touchCount(), 1);
  EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Canceled) << "the finger is let go, not left down";
  in.BeforeFrame(scene);
  EXPECT_FALSE(in.FocusLostThisFrame()) << "an edge lasts one frame";
  EXPECT_EQ(in.touchCount(), 0);

  SDL_Event gained = WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  in.HandleEvent(&gained);
  EXPECT_TRUE(in.hasFocus());
  in.HandleEvent(&gained);  // gaining it twice is no loss
  in.BeforeFrame(scene);
  EXPECT_FALSE(in.FocusLostThisFrame());
}

TEST(WindowLife, AGamepadWhoseMappingChangesLetsGoOfItsButtons) {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) GTEST_SKIP() << SDL_GetError();
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "Remap Pad";
  int device = SDL_JoystickAttachVirtualEx(&desc);
  if (device < 0) {
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
    GTEST_SKIP() << "no virtual joystick: " << SDL_GetError();
  }
  Scene scene;
  Input& in = Input::Of(scene);
  auto pump = [&] {
    SDL_GameControllerUpdate();
    SDL_Event e;
    while (SDL_PollEvent(&e)) in.HandleEvent(&e);
    in.BeforeFrame(scene);
  };
  pump();
  SDL_Joystick* joy = SDL_JoystickOpen(device);
  ASSERT_NE(joy, nullptr);
  SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  pump();
  ASSERT_TRUE(in.GetButton("Jump"));
  ASSERT_FLOAT_EQ(in.GetAxisRaw("Horizontal"), 1);
  // The player remaps the pad (SDL tells it with this event; a virtual pad keeps SDL's
  // own mapping, so the notice is sent here as SDL would send it).
  SDL_Event remapped{};
  remapped.type = SDL_CONTROLLERDEVICEREMAPPED;
  remapped.cdevice.which = SDL_JoystickInstanceID(joy);
  in.HandleEvent(&remapped);
  in.BeforeFrame(scene);
  EXPECT_FALSE(in.GetButton("Jump")) << "what was held under the old mapping is let go";
  EXPECT_TRUE(in.GetButtonUp("Jump"));
  EXPECT_FLOAT_EQ(in.GetAxisRaw("Horizontal"), 0);
  SDL_JoystickClose(joy);
  SDL_JoystickDetachVirtual(device);
  pump();
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
}

// The shipped game in a window of SDL's dummy video driver, fed window events.
struct WindowedGame {
  Session s;
  bool Open() {
    RunOptions o = test::HeadlessRun();
    o.headless = false;
    o.windowWithoutDisplay = true;
    o.traceInMemory = false;
    std::string err;
    if (!s.Open(o, err)) {
      ADD_FAILURE() << err;
      return false;
    }
    return s.windowed();
  }
  void Push(SDL_WindowEventID id) {
    SDL_Event e = WindowEvent(id);
    e.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(s.window()->sdlWindow()));
    // As the system's own events would, ahead of the end marker SDL left from the last poll.
    SDL_FlushEvent(SDL_POLLSENTINEL);
    SDL_PushEvent(&e);
  }
};

TEST(WindowLife, AMinimisedOrHiddenWindowStopsTheGameUntilItIsBack) {
  WindowedGame g;
  if (!g.Open()) GTEST_SKIP() << "no window with the dummy video driver here";
  g.s.Frames(3);
  for (SDL_WindowEventID away : {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_HIDDEN}) {
    SCOPED_TRACE(away == SDL_WINDOWEVENT_MINIMIZED ? "minimised" : "hidden");
    const uint64_t steps = g.s.scene().time().frameCount;
    const int frames = g.s.frame();
    g.Push(away);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(g.s.Frame());
    EXPECT_FALSE(g.s.window()->shown());
    EXPECT_EQ(g.s.scene().time().frameCount, steps) << "no scene frame ran";
    EXPECT_EQ(g.s.frame(), frames) << "nothing was drawn";
    g.Push(away == SDL_WINDOWEVENT_MINIMIZED ? SDL_WINDOWEVENT_RESTORED : SDL_WINDOWEVENT_SHOWN);
    ASSERT_TRUE(g.s.Frame());
    EXPECT_TRUE(g.s.window()->shown());
    EXPECT_EQ(g.s.scene().time().frameCount, steps + 1) << "back: the game goes on";
    EXPECT_EQ(g.s.frame(), frames + 1);
  }
}

TEST(WindowLife, LosingFocusOpensThePauseMenu) {
  WindowedGame g;
  if (!g.Open()) GTEST_SKIP() << "no window with the dummy video driver here";
  g.s.Frames(5);
  ASSERT_NE(GameManager::instance, nullptr);
  ASSERT_FALSE(GameManager::instance->IsGamePausing());
  g.Push(SDL_WINDOWEVENT_FOCUS_LOST);
  g.s.Frames(2);
  EXPECT_TRUE(GameManager::instance->IsGamePausing());
  EXPECT_EQ(g.s.scene().time().timeScale, 0.0f);
  EXPECT_NE(g.s.scene().Find(GameManager::instance->PauseWindowName()), nullptr) << "the pause menu is open";
  // Coming back leaves the menu up for the player to close.
  g.Push(SDL_WINDOWEVENT_FOCUS_GAINED);
  g.s.Frames(2);
  EXPECT_TRUE(GameManager::instance->IsGamePausing());
}

TEST(WindowLife, AnInputScriptCanTakeTheFocusAway) {
  RunOptions o = test::HeadlessRun();
  o.inputText = R"([{"frame": 0, "axis": "Horizontal", "value": 1}, {"frame": 0, "key": "Right", "down": true},
                    {"frame": 20, "focus": false}, {"frame": 40, "focus": true}])";
  Session s;
  std::string err;
  ASSERT_TRUE(s.Open(o, err)) << err;
  s.Frames(20);
  ASSERT_NE(GameManager::instance, nullptr);
  EXPECT_FALSE(GameManager::instance->IsGamePausing());
  EXPECT_TRUE(Input::Of(s.scene()).GetKey("Right"));
  s.Frames(1);
  EXPECT_TRUE(GameManager::instance->IsGamePausing());
  EXPECT_FALSE(Input::Of(s.scene()).GetKey("Right")) << "held keys are let go";
  s.Frames(30);
  EXPECT_TRUE(Input::Of(s.scene()).hasFocus());
  EXPECT_TRUE(GameManager::instance->IsGamePausing());
}

}  // namespace
}  // namespace bw
