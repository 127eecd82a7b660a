// Test helper: a gamepad that SDL itself reports. SDL's virtual joystick, described as a
// game controller with the standard layout (the south button A, the d-pad, two sticks and
// triggers, rumble motors), is plugged and unplugged like a real one; its events go
// through the same Input::HandleEvent as a player's pad. A route played through PadSink
// steers with the stick and presses the pad's buttons only.
#pragma once

#include <SDL.h>

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/runner.h"
#include "platform/io/input.h"
#include "support/route_driver.h"

namespace bw::test {

class VirtualPad {
 public:
  struct RumbleCall {
    Uint16 low, high;
  };

  VirtualPad() {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0)
      throw std::runtime_error(std::string("no game controller system: ") + SDL_GetError());
  }
  ~VirtualPad() {
    Unplug();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
  }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  // `withRumble` false: a controller without motors.
  void Plug(bool withRumble = true) {
    if (m_Joystick) return;
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    d.name = "Bloomwick Test Pad";
    d.userdata = this;
    if (withRumble) d.Rumble = &VirtualPad::OnRumble;
    m_Index = SDL_JoystickAttachVirtualEx(&d);
    if (m_Index < 0) throw std::runtime_error(std::string("cannot attach a virtual pad: ") + SDL_GetError());
    m_Joystick = SDL_JoystickOpen(m_Index);
    if (!m_Joystick) throw std::runtime_error(std::string("cannot open the virtual pad: ") + SDL_GetError());
  }
  void Unplug() {
    if (!m_Joystick) return;
    SDL_JoystickClose(m_Joystick);
    m_Joystick = nullptr;
    SDL_JoystickDetachVirtual(m_Index);
    m_Index = -1;
  }
  bool plugged() const { return m_Joystick != nullptr; }

  void Button(SDL_GameControllerButton b, bool down) {
    if (m_Joystick) SDL_JoystickSetVirtualButton(m_Joystick, b, down ? 1 : 0);
  }
  // A stick axis from -1 to 1 (SDL's Y grows downwards).
  void Axis(SDL_GameControllerAxis a, float v) {
    if (!m_Joystick) return;
    const float c = std::fmax(-1.0f, std::fmin(1.0f, v));
    SDL_JoystickSetVirtualAxis(m_Joystick, a, static_cast<Sint16>(std::lround(c * 32767.0f)));
  }

  // Delivers what SDL reported since the last call to the game's input.
  void Pump(Input& in) {
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PollEvent(&e)) in.HandleEvent(&e);
  }

  const std::vector<RumbleCall>& rumbles() const { return m_Rumbles; }
  void ClearRumbles() { m_Rumbles.clear(); }

 private:
  static int SDLCALL OnRumble(void* self, Uint16 low, Uint16 high) {
    // SDL stops a rumble itself once its length has passed on the wall clock, so how many
    // stops arrive depends on the machine's speed: only the rumbles the game asked for count.
    if (low == 0 && high == 0) return 0;
    static_cast<VirtualPad*>(self)->m_Rumbles.push_back({low, high});
    return 0;
  }
  int m_Index = -1;
  SDL_Joystick* m_Joystick = nullptr;
  std::vector<RumbleCall> m_Rumbles;
};

// Route input played on a VirtualPad, by the game's default gamepad bindings: Horizontal
// and Vertical on the left stick (past its dead zone of 0.2, so the game reads the value
// the route asks for), the buttons on A, B, X, Y, the shoulders, Start and Back. A route
// that taps keys cannot be played on a pad and fails.
class PadSink : public RouteDriver::InputSink {
 public:
  using json = nlohmann::json;

  explicit PadSink(VirtualPad& pad) : m_Pad(pad) {}

  // Unplugs the pad for `frames` frames at the first frame from `at` on (of every
  // session) when the stick is held sideways, and with `whileJumping` A too.
  void UnplugAt(int at, int frames, bool whileJumping = false) {
    m_UnplugFrom = at;
    m_Out = frames;
    m_WhileJumping = whileJumping;
  }
  // What the game held just before and just after the unplug (of the last session).
  struct Held {
    bool jump = false, crouch = false, sprint = false;
    float horizontal = 0;
  };
  Held beforeUnplug, afterUnplug;
  int unpluggedAt = -1;  // session frame
  bool replugged = false;
  int sessionFrame() const { return m_Frame; }

  void Opened(Session& s) override {
    m_Frame = 0;
    m_Stick.clear();
    m_Buttons.clear();
    replugged = false;
    unpluggedAt = -1;
    // A new session's input knows no pad yet: plug it in afresh.
    m_Pad.Unplug();
    m_Pad.Plug();
    m_Pad.Pump(Input::Of(s.scene()));
  }

  void Apply(Session&, const json& a) override {
    if (a.contains("axis")) {
      const std::string name = a["axis"].get<std::string>();
      const float v = a["value"].get<float>();
      if (name == "Horizontal" || name == "AimHorizontal") m_Stick[SDL_CONTROLLER_AXIS_LEFTX] = StickFor(v);
      else if (name == "Vertical" || name == "AimVertical") m_Stick[SDL_CONTROLLER_AXIS_LEFTY] = -StickFor(v);
      else throw RouteFailed("no stick for the axis \"" + name + "\"");
    } else if (a.contains("button")) {
      m_Buttons[PadButton(a["button"].get<std::string>())] = a["down"].get<bool>();
    } else {
      throw RouteFailed("a gamepad has no keys: " + a.dump());
    }
    Send();
  }

  void BeforeFrame(Session& s) override {
    Input& in = Input::Of(s.scene());
    if (unpluggedAt < 0 && m_UnplugFrom >= 0 && m_Frame >= m_UnplugFrom &&
        m_Stick[SDL_CONTROLLER_AXIS_LEFTX] != 0 && (!m_WhileJumping || m_Buttons[SDL_CONTROLLER_BUTTON_A])) {
      beforeUnplug = Sample(in);
      m_Pad.Unplug();
      m_Pad.Pump(in);
      afterUnplug = Sample(in);
      unpluggedAt = m_Frame;
    } else if (unpluggedAt >= 0 && !replugged && m_Frame == unpluggedAt + m_Out) {
      m_Pad.Plug();
      m_Pad.Pump(in);  // the game opens the new pad first ...
      Send();          // ... then hears what the player holds on it now
      replugged = true;
    }
    m_Pad.Pump(in);
    ++m_Frame;
  }

  static Held Sample(const Input& in) {
    return {in.GetButton("Jump"), in.GetButton("Crouch"), in.GetButton("Sprint"), in.GetAxisRaw("Horizontal")};
  }

 private:
  static float StickFor(float v) {
    if (v == 0) return 0;
    return std::copysign(0.2f + 0.8f * std::fabs(v), v);
  }
  static SDL_GameControllerButton PadButton(const std::string& name) {
    static const std::map<std::string, SDL_GameControllerButton> byName = {
        {"Jump", SDL_CONTROLLER_BUTTON_A},           {"Crouch", SDL_CONTROLLER_BUTTON_B},
        {"Sprint", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER}, {"Dash", SDL_CONTROLLER_BUTTON_X},
        {"ClimbRelease", SDL_CONTROLLER_BUTTON_LEFTSHOULDER}, {"TeleportEnter", SDL_CONTROLLER_BUTTON_Y},
        {"Submit", SDL_CONTROLLER_BUTTON_START},     {"Cancel", SDL_CONTROLLER_BUTTON_BACK},
    };
    auto it = byName.find(name);
    if (it == byName.end()) throw RouteFailed("no gamepad button for \"" + name + "\"");
    return it->second;
  }
  void Send() {
    for (auto& [axis, v] : m_Stick) m_Pad.Axis(axis, v);
    for (auto& [b, down] : m_Buttons) m_Pad.Button(b, down);
  }

  VirtualPad& m_Pad;
  std::map<SDL_GameControllerAxis, float> m_Stick;
  std::map<SDL_GameControllerButton, bool> m_Buttons;
  int m_Frame = 0;
  int m_UnplugFrom = -1, m_Out = 0;
  bool m_WhileJumping = false;
};

}  // namespace bw::test
