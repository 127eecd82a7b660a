// The platform input: virtual buttons and axes over keys, mouse, touches and gamepads,
// bindings as data, and the frame-long visibility of edges.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "platform/io/input.h"

namespace bw {
namespace {

// Checks the input layer by giving each test its own scene and Input, feeding in scripted state or
// hand-built SDL events, and reading back buttons, axes, pointer and touches. Held state and axes
// can be read right after a change, but press and release edges show only once Frame() has started
// a new frame, so the edge checks run in the order change, Frame, check. The scene must stay
// declared before the reference, because members are initialised in declaration order and the
// Input is looked up from that scene.
struct Rig {
  Scene scene;
  Input& in = Input::Of(scene);
  void Frame() { in.BeforeFrame(scene); }
  void Send(const SDL_Event& e) { in.HandleEvent(&e); }
  void Key(SDL_Scancode sc, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    e.key.repeat = repeat ? 1 : 0;
    Send(e);
  }
};

TEST(PlatformInput, EdgesLastOneWholeFrameAndATapShowsBoth) {
  Rig r;
  r.in.SetKey("Space", true);
  // Press and release both arrive before a frame starts, so the next frame must report both edges
  // even though the key is already up.
  r.in.SetKey("Space", false);
  EXPECT_FALSE(r.in.GetButtonDown("Jump")) << "edges become visible when the next frame starts";
  r.Frame();
  EXPECT_TRUE(r.in.GetButtonDown("Jump"));
  EXPECT_TRUE(r.in.GetButtonUp("Jump"));
  EXPECT_FALSE(r.in.GetButton("Jump"));
  EXPECT_TRUE(r.in.GetKeyDown("Space"));
  EXPECT_TRUE(r.in.GetKeyUp("Space"));
  // A frame without new input is what ends the edges.
  r.Frame();
  EXPECT_FALSE(r.in.GetButtonDown("Jump"));
  EXPECT_FALSE(r.in.GetButtonUp("Jump"));
  EXPECT_FALSE(r.in.GetKeyDown("Space"));
}

TEST(PlatformInput, TwoKeysOnOneButtonMakeOneHold) {
  Rig r;
  r.in.SetKey("Space", true);
  r.Frame();
  EXPECT_TRUE(r.in.GetButtonDown("Jump"));
  r.in.SetKey("Z", true);  // also bound to Jump: no second press
  r.Frame();
  EXPECT_FALSE(r.in.GetButtonDown("Jump"));
  EXPECT_TRUE(r.in.GetButton("Jump"));
  // One of the two keys bound to Jump is let go. The release edge belongs to the button, so it
  // must wait until the last key holding it is up.
  r.in.SetKey("Space", false);
  r.Frame();
  EXPECT_FALSE(r.in.GetButtonUp("Jump")) << "Z still holds it";
  EXPECT_TRUE(r.in.GetButton("Jump"));
  r.in.SetKey("Z", false);
  r.Frame();
  EXPECT_TRUE(r.in.GetButtonUp("Jump"));
}

TEST(PlatformInput, DefaultBindings) {
  struct Case {
    const char* key;
    const char* button;  // or null
    const char* axis;    // or null
    // Compared only in rows that name an axis; button-only rows carry 0 as filler.
    float value;
  };
  // A key may appear in two rows because it can feed several bindings: D drives Horizontal and
  // AimHorizontal, and S drives Crouch, Vertical and AimVertical.
  const Case cases[] = {
      {"Left", nullptr, "Horizontal", -1}, {"A", nullptr, "Horizontal", -1}, {"Right", nullptr, "Horizontal", 1},
      {"D", nullptr, "Horizontal", 1},     {"Up", nullptr, "Vertical", 1},   {"W", nullptr, "Vertical", 1},
      {"Z", "Jump", nullptr, 0},
      {"Down", "Crouch", "Vertical", -1},  {"S", "Crouch", "Vertical", -1},  {"Space", "Jump", nullptr, 0},
      {"LeftControl", "Crouch", nullptr, 0}, {"LeftShift", "Sprint", nullptr, 0}, {"K", "Dash", nullptr, 0},
      {"X", "Dash", nullptr, 0},           {"E", "TeleportEnter", nullptr, 0}, {"C", "ClimbRelease", nullptr, 0},
      {"D", nullptr, "AimHorizontal", 1},  {"S", nullptr, "AimVertical", -1},
  };
  for (const Case& c : cases) {
    // A fresh rig for each row keeps earlier keys from leaking in: with Left still held, the Right
    // row would read 0 instead of 1.
    Rig r;
    r.in.SetKey(c.key, true);
    r.Frame();
    if (c.button) {
      EXPECT_TRUE(r.in.HasButton(c.button));
      EXPECT_TRUE(r.in.GetButton(c.button)) << c.key << " -> " << c.button;
      EXPECT_TRUE(r.in.GetButtonDown(c.button)) << c.key << " -> " << c.button;
    }
    if (c.axis) {
      EXPECT_FLOAT_EQ(r.in.GetAxisRaw(c.axis), c.value) << c.key << " -> " << c.axis;
    }
  }
  Rig r;
  r.in.SetKey("A", true);
  r.in.SetKey("D", true);
  EXPECT_FLOAT_EQ(r.in.GetAxisRaw("Horizontal"), 0) << "opposite keys cancel";
  EXPECT_FLOAT_EQ(r.in.GetAxisRaw("NoSuchAxis"), 0);
  EXPECT_FALSE(r.in.GetButton("NoSuchButton"));
}

TEST(PlatformInput, ScriptedButtonsAndAxes) {
  Rig r;
  r.in.SetAxis("Horizontal", 0.4f);
  EXPECT_FLOAT_EQ(r.in.GetAxisRaw("Horizontal"), 0.4f);
  // Sources are not added up: 0.4 from the script and -1 from the key give -1, not -0.6.
  r.in.SetKey("A", true);  // the larger deflection wins
  EXPECT_FLOAT_EQ(r.in.GetAxisRaw("Horizontal"), -1);
  // 3 is cut to 1, which equals the size of the held key's -1, so this also covers the tie.
  r.in.SetAxis("Horizontal", 3);
  EXPECT_FLOAT_EQ(r.in.GetAxisRaw("Horizontal"), 1) << "scripted values are clamped to 1; on a tie the script wins";
  r.in.SetKey("A", false);
  EXPECT_FLOAT_EQ(r.in.GetAxisRaw("Horizontal"), 1);
  // A is already up, so nothing masks the result: a NaN must read as 0 rather than reach the code
  // that uses the axis.
  r.in.SetAxis("Horizontal", std::nanf(""));
  EXPECT_FLOAT_EQ(r.in.GetAxisRaw("Horizontal"), 0);

  r.in.SetButton("Dash", true);
  r.Frame();
  EXPECT_TRUE(r.in.GetButtonDown("Dash"));
  // Dropping the scripted hold counts as a release, so Dash reports an up edge in the next frame
  // instead of just going quiet.
  r.in.ClearScripted();
  r.Frame();
  EXPECT_TRUE(r.in.GetButtonUp("Dash"));
  EXPECT_FALSE(r.in.GetButton("Dash"));
  r.in.SetKey("NotAKey", true);
  EXPECT_FALSE(r.in.GetKey("NotAKey"));
}

TEST(PlatformInput, KeyboardEventsIgnoreRepeatsAndFocusLossReleasesKeys) {
  Rig r;
  r.Key(SDL_SCANCODE_A, true);
  r.Frame();
  EXPECT_TRUE(r.in.GetKeyDown("A"));
  EXPECT_FLOAT_EQ(r.in.GetAxisRaw("Horizontal"), -1);
  // A is still held from the first event, so the repeat must not produce a second down edge.
  r.Key(SDL_SCANCODE_A, true, /*repeat=*/true);
  r.Frame();
  EXPECT_FALSE(r.in.GetKeyDown("A"));
  r.Key(SDL_SCANCODE_LSHIFT, true);
  // No key-up is sent for A or left shift; the focus event alone has to release both, or they
  // would stay held.
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  r.Send(focus);
  r.Frame();
  EXPECT_FALSE(r.in.GetKey("A"));
  EXPECT_FALSE(r.in.GetButton("Sprint"));
  EXPECT_FLOAT_EQ(r.in.GetAxisRaw("Horizontal"), 0);
  r.Key(SDL_SCANCODE_F5, true);
  r.Key(SDL_SCANCODE_0, true);
  EXPECT_TRUE(r.in.GetKey("F5"));
  EXPECT_TRUE(r.in.GetKey("0"));
}

TEST(PlatformInput, MouseAndTouchesUseBottomLeftPixels) {
  Rig r;
  // The size is needed twice below: to flip the mouse y and to scale touch positions to pixels.
  r.in.SetScreenSize(800, 600);
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 10;
  e.button.y = 20;
  r.Send(e);
  r.Frame();
  // SDL counts y from the top, so 20 becomes 600 - 20 = 580.
  EXPECT_EQ(r.in.mousePosition(), Vec2(10, 580));
  EXPECT_TRUE(r.in.GetMouseButtonDown(0));
  EXPECT_TRUE(r.in.GetMouseButton(0));
  e.type = SDL_MOUSEBUTTONUP;
  r.Send(e);
  r.Frame();
  EXPECT_TRUE(r.in.GetMouseButtonUp(0));
  EXPECT_FALSE(r.in.GetMouseButton(0));
  EXPECT_FALSE(r.in.GetMouseButtonDown(7));
  EXPECT_FALSE(r.in.GetMouseButton(-1));

  SDL_Event f{};
  f.type = SDL_FINGERDOWN;
  f.tfinger.fingerId = 3;
  f.tfinger.x = 0.25f;
  f.tfinger.y = 0.25f;
  r.Send(f);
  r.Frame();
  ASSERT_EQ(r.in.touchCount(), 1);
  EXPECT_EQ(r.in.GetTouch(0).fingerId, 3);
  EXPECT_EQ(r.in.GetTouch(0).phase, TouchPhase::Began);
  // Finger positions arrive as fractions of the window: x is 0.25 * 800 = 200, and y is flipped to
  // (1 - 0.25) * 600 = 450.
  EXPECT_EQ(r.in.GetTouch(0).position, Vec2(200, 450));
  r.Frame();
  EXPECT_EQ(r.in.GetTouch(0).phase, TouchPhase::Stationary);
  f.type = SDL_FINGERUP;
  r.Send(f);
  // A lifted finger is still listed for one frame, so that its Ended phase can be seen, and is
  // gone in the frame after.
  r.Frame();
  ASSERT_EQ(r.in.touchCount(), 1);
  EXPECT_EQ(r.in.GetTouch(0).phase, TouchPhase::Ended);
  r.Frame();
  EXPECT_EQ(r.in.touchCount(), 0);
  EXPECT_EQ(r.in.GetTouch(5).fingerId, 0) << "an index out of range reads as an empty touch";

  // Scripted touches follow the same phases.
  r.in.SetTouch(1, TouchPhase::Began, {5, 5});
  // Same id and no frame in between: this updates the one touch, and the later phase is what the
  // frame shows.
  r.in.SetTouch(1, TouchPhase::Moved, {6, 5});
  r.Frame();
  ASSERT_EQ(r.in.touchCount(), 1);
  EXPECT_EQ(r.in.GetTouch(0).phase, TouchPhase::Moved);
  r.in.SetTouch(1, TouchPhase::Ended, {6, 5});
  r.Frame();
  r.Frame();
  EXPECT_EQ(r.in.touchCount(), 0);
}

TEST(PlatformInput, BindingsFromSceneDataReplaceNamedDefaults) {
  Rig r;
  std::string err;
  // Loading merges by name: Jump is replaced as a whole, Pause is added, and Crouch, which is not
  // mentioned, stays.
  ASSERT_TRUE(r.in.LoadBindings(R"({"buttons": {"Jump": {"keys": ["J"], "pad": ["B"]}, "Pause": {"keys": ["P"]}},
                                    "axes": {"Horizontal": {"positive": ["L"], "negative": ["H"], "padAxis": "LeftX"}}})",
                                 err))
      << err;
  r.in.SetKey("Space", true);
  EXPECT_FALSE(r.in.GetButton("Jump")) << "Space no longer jumps";
  r.in.SetKey("J", true);
  EXPECT_TRUE(r.in.GetButton("Jump"));
  r.in.SetKey("P", true);
  EXPECT_TRUE(r.in.GetButton("Pause"));
  r.in.SetKey("L", true);
  EXPECT_FLOAT_EQ(r.in.GetAxisRaw("Horizontal"), 1);
  r.in.SetKey("S", true);
  EXPECT_TRUE(r.in.GetButton("Crouch")) << "names not given keep their defaults";
  EXPECT_TRUE(r.in.LoadBindings("", err)) << "empty keeps what is there";
  EXPECT_TRUE(r.in.GetButton("Pause"));
}

TEST(PlatformInput, BadBindingsAreRefusedWithTheField) {
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {"[1, 2]", "the input bindings must be a JSON object"},
      {"{\"buttons\": {\"Jump\": {\"keys\": [\"Spcae\"]}}}", "buttons.Jump.keys[0]: unknown key \"Spcae\""},
      {"{\"buttons\": {\"Jump\": {\"pad\": [\"Z\"]}}}", "buttons.Jump.pad[0]: unknown gamepad button \"Z\""},
      {"{\"buttons\": {\"Jump\": {\"key\": [\"J\"]}}}", "buttons.Jump.key: unknown field"},
      {"{\"axes\": {\"Horizontal\": {\"deadZone\": 1.5}}}", "axes.Horizontal.deadZone: expected a number"},
      {"{\"axes\": {\"Horizontal\": {\"padAxis\": \"Wheel\"}}}", "axes.Horizontal.padAxis: expected a gamepad axis name"},
      {"{\"axis\": {}}", "axis: unknown section"},
      {"{\"buttons\": {\"Jump\": [\"J\"]}}", "buttons.Jump: expected an object"},
  };
  for (const Case& c : cases) {
    Rig r;
    std::string err;
    EXPECT_FALSE(r.in.LoadBindings(c.json, err)) << c.json;
    EXPECT_NE(err.find(c.error), std::string::npos) << c.json << " gave: " << err;
    // Several rows redefine Jump, so Space still working shows that nothing was applied before the
    // error was found.
    r.in.SetKey("Space", true);
    EXPECT_TRUE(r.in.GetButton("Jump")) << "a refused file leaves the bindings as they were: " << c.json;
  }
}

// A gamepad through SDL's virtual joystick: hot-plug, stick and south button.
TEST(PlatformInput, GamepadHotPlugStickAndSouthButton) {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) GTEST_SKIP() << SDL_GetError();
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  // Declaring the full set of controller axes and buttons lets the test drive the device with the
  // SDL_CONTROLLER constants as indices.
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "Test Pad";
  int device = SDL_JoystickAttachVirtualEx(&desc);
  if (device < 0) {
    // GTEST_SKIP returns from the test, so the subsystem has to be shut down first.
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
    GTEST_SKIP() << "no virtual joystick: " << SDL_GetError();
  }
  Rig r;
  auto pump = [&] {
    // The order matters: the update turns device state into queued events, the loop hands them to
    // the input, and only then does the frame make their edges visible.
    SDL_GameControllerUpdate();
    SDL_Event e;
    while (SDL_PollEvent(&e)) r.Send(e);
    r.Frame();
  };
  pump();  // SDL_CONTROLLERDEVICEADDED opens it
  // This finds only a joystick that is already open, as it is once the added event has been
  // handled; otherwise the test opens the device itself.
  SDL_Joystick* joy = SDL_JoystickFromPlayerIndex(0);
  if (!joy) joy = SDL_JoystickOpen(device);
  ASSERT_NE(joy, nullptr);
  SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  // SDL's stick y grows downwards, so the lowest raw value is full up and has to come out as +1.
  SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // up on the stick
  SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 1);
  pump();
  EXPECT_FLOAT_EQ(r.in.GetAxisRaw("Horizontal"), 1);
  EXPECT_FLOAT_EQ(r.in.GetAxisRaw("Vertical"), 1) << "stick up is +Vertical";
  EXPECT_TRUE(r.in.GetButtonDown("Jump"));
  // 3000 of 32767 is about 0.09 of full travel, and it must read as exactly 0.
  SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, 3000);  // inside the dead zone
  pump();
  EXPECT_FLOAT_EQ(r.in.GetAxisRaw("Horizontal"), 0);
  SDL_JoystickClose(joy);
  SDL_JoystickDetachVirtual(device);
  // The south button and the raised stick were never let go, so the removal itself must release
  // Jump, with an up edge, and return Vertical to 0.
  pump();  // SDL_CONTROLLERDEVICEREMOVED: the held button lets go
  EXPECT_FALSE(r.in.GetButton("Jump"));
  EXPECT_TRUE(r.in.GetButtonUp("Jump"));
  EXPECT_FLOAT_EQ(r.in.GetAxisRaw("Vertical"), 0);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
}

}  // namespace
}  // namespace bw
