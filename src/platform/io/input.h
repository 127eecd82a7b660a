// Player-facing input: keyboard, mouse, touches and game controllers, mapped to named
// virtual buttons ("Jump", ...) and raw named axes ("Horizontal", "Vertical", ...).
// Bindings are data (scene settings "input") with defaults for arrows/WASD, Space and a
// gamepad's stick and south button. Headless runs feed it from an input script.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/core.h"

namespace bw {

enum class TouchPhase : int { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
  int fingerId = 0;
  Vec2 position;  // screen pixels, origin bottom-left (like the mouse position)
  TouchPhase phase = TouchPhase::Began;
};

class Input : public SceneService {
 public:
  static Input& Of(Scene& scene);
  ~Input() override;

  // Virtual buttons: held, went down this frame, went up this frame.
  bool GetButton(std::string_view name) const;
  bool GetButtonDown(std::string_view name) const;
  bool GetButtonUp(std::string_view name) const;
  // Raw axis value in [-1, 1] (no smoothing); 0 for an unknown axis.
  float GetAxisRaw(std::string_view name) const;
  bool HasButton(std::string_view name) const;
  bool HasAxis(std::string_view name) const;

  // Keys by name: "A".."Z", "0".."9", "Space", "Escape", "Return", "LeftControl",
  // "LeftShift", "Left", "Right", "Up", "Down", "F1".."F12", "Tab", "Backspace".
  bool GetKey(std::string_view key) const;
  // True for the key names above (input scripts and bindings are checked against it).
  static bool IsKeyName(std::string_view key);
  bool GetKeyDown(std::string_view key) const;
  bool GetKeyUp(std::string_view key) const;

  Vec2 mousePosition() const;  // screen pixels, origin bottom-left
  // False until a mouse has reported a position or a button (a headless run without
  // mouse actions has no pointer at all).
  bool hasMousePointer() const;
  bool GetMouseButton(int button) const;
  bool GetMouseButtonDown(int button) const;
  bool GetMouseButtonUp(int button) const;
  int touchCount() const;
  Touch GetTouch(int index) const;
  // The game window has the keyboard focus; it lost it since the previous frame. Losing
  // focus releases every key, button, axis and touch (they would stay stuck otherwise).
  bool hasFocus() const;
  bool FocusLostThisFrame() const;
  // A key, a pad button or a stick pushed past half way (scripted buttons and axes count
  // as these) this frame: on-screen controls shown for touch play hide again.
  bool KeysOrPadUsedThisFrame() const;

  // Rumbles the gamepad played last (every open one before any was used) for `ms`
  // milliseconds, motor strengths 0..1, where the pad has motors and the player has not
  // turned rumble off (the preference "RUMBLE" = 0 in `scene`'s store). True when a pad
  // took it.
  bool Rumble(Scene& scene, float low, float high, int ms);
  static constexpr const char* kRumblePref = "RUMBLE";

  // --- feeding ---
  // Bindings from the scene file's "settings.input" (JSON text); empty keeps the defaults.
  // Returns false and fills `error` on a malformed bindings object.
  bool LoadBindings(const std::string& json, std::string& error);
  // Edges ("went down / up this frame") collect between two frames and are shown for the
  // whole next frame: the scene frame's start (BeforeFrame) makes what arrived since the
  // previous one visible, so the frame update, the late update and the GUI pass after it
  // all agree. BeginFrame is kept for the runner and does nothing more.
  void BeginFrame();
  void BeforeFrame(Scene& scene) override;
  // A platform event (SDL_Event*), from the window's event pump.
  void HandleEvent(const void* sdlEvent);
  // Scripted sources (input scripts, tests). Names as above.
  void SetKey(std::string_view key, bool down);
  void SetButton(std::string_view button, bool down);  // overrides the button directly
  void SetAxis(std::string_view axis, float value);    // overrides the axis directly
  void SetMouse(Vec2 position);
  void SetMouseButton(int button, bool down);
  void SetTouch(int fingerId, TouchPhase phase, Vec2 position);
  void SetFocus(bool focused);
  void ClearScripted();
  // Screen height, so SDL's top-left pixel coordinates turn into bottom-left ones.
  void SetScreenSize(int w, int h);
  // A scripted gamepad (tests): a button by its binding name ("A", "DPadDown", ...).
  void SetPadButton(std::string_view button, bool down);

  // --- what the player last used, and rebinding ---
  enum class Device : int { Keyboard = 0, Gamepad = 1, Pointer = 2 };
  // The device of the last key, gamepad button (or stick push) or mouse click; menus
  // name their buttons after it.
  Device lastDevice() const;
  // The first named key / gamepad button that went down this frame ("" if none).
  std::string KeyPressedThisFrame() const;
  std::string PadButtonPressedThisFrame() const;
  bool GetPadButtonDown(std::string_view padButton) const;
  static bool IsPadButtonName(std::string_view name);
  // A virtual button's keys and gamepad buttons, by name; empty for an unknown button.
  std::vector<std::string> ButtonKeys(std::string_view button) const;
  std::vector<std::string> ButtonPadButtons(std::string_view button) const;
  // Replace them (unknown names are dropped); false for an unknown virtual button.
  bool SetButtonKeys(std::string_view button, const std::vector<std::string>& keys);
  bool SetButtonPadButtons(std::string_view button, const std::vector<std::string>& pads);
  // The binding the scene (or the defaults) gave this button, before any rebinding.
  std::vector<std::string> DefaultButtonKeys(std::string_view button) const;
  std::vector<std::string> DefaultButtonPadButtons(std::string_view button) const;

  struct Impl;

 private:
  Input();
  Impl* m_Impl;
};

}  // namespace bw
