/*
 * Turns SDL events and scripted calls into held state for keys, mouse, touches and gamepads, and
 * answers the game through named virtual buttons and axes. HandleEvent and the setters write the
 * held state at once and collect presses and releases as pending edges. BeforeFrame then makes
 * those edges visible for one frame, so it has to run once per frame before the game asks about
 * presses. Held queries and axes read the live state, while the Down and Up queries and the
 * touches read the frame's snapshot. Bindings map the names to keys and pad buttons; they start
 * from built-in defaults, can be replaced from JSON and can be changed again at run time.
 */
#include "platform/io/input.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/io/prefs.h"

namespace bw {

namespace {

// Key names the game and input scripts use, and the SDL scancodes behind them. Scancodes
// keep WASD on the same physical keys whatever the keyboard layout.
struct KeyName {
  const char* name;
  SDL_Scancode code;
};

// ScancodeName and KeyNameKnown both search this table, so a new entry here can be reported by the
// keyboard and accepted in bindings alike.
const KeyName kNamedKeys[] = {
    {"Space", SDL_SCANCODE_SPACE},          {"Escape", SDL_SCANCODE_ESCAPE},
    {"Return", SDL_SCANCODE_RETURN},        {"Tab", SDL_SCANCODE_TAB},
    {"Backspace", SDL_SCANCODE_BACKSPACE},  {"Delete", SDL_SCANCODE_DELETE},
    {"Insert", SDL_SCANCODE_INSERT},        {"Home", SDL_SCANCODE_HOME},
    {"End", SDL_SCANCODE_END},              {"PageUp", SDL_SCANCODE_PAGEUP},
    {"PageDown", SDL_SCANCODE_PAGEDOWN},    {"LeftControl", SDL_SCANCODE_LCTRL},
    {"RightControl", SDL_SCANCODE_RCTRL},   {"LeftShift", SDL_SCANCODE_LSHIFT},
    {"RightShift", SDL_SCANCODE_RSHIFT},    {"LeftAlt", SDL_SCANCODE_LALT},
    {"RightAlt", SDL_SCANCODE_RALT},        {"Left", SDL_SCANCODE_LEFT},
    {"Right", SDL_SCANCODE_RIGHT},          {"Up", SDL_SCANCODE_UP},
    {"Down", SDL_SCANCODE_DOWN},            {"Minus", SDL_SCANCODE_MINUS},
    {"Equals", SDL_SCANCODE_EQUALS},        {"Comma", SDL_SCANCODE_COMMA},
    {"Period", SDL_SCANCODE_PERIOD},        {"Slash", SDL_SCANCODE_SLASH},
};

// Canonical key name of a scancode; "" for keys the game has no name for.
std::string ScancodeName(SDL_Scancode sc) {
  // SDL numbers the letter scancodes consecutively, so the offset from A gives the letter: D is 3
  // past A and yields "D".
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return std::string(1, static_cast<char>('A' + (sc - SDL_SCANCODE_A)));
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return std::string(1, static_cast<char>('1' + (sc - SDL_SCANCODE_1)));
  // SDL places 0 after 9, not before 1, so the digit arithmetic above cannot cover it.
  if (sc == SDL_SCANCODE_0) return "0";
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return "F" + std::to_string(1 + (sc - SDL_SCANCODE_F1));
  for (auto& k : kNamedKeys)
    if (k.code == sc) return k.name;
  // HandleEvent drops a key whose name comes back empty.
  return {};
}

// Decides which names may enter bindings or be pressed by a script. Matching is case-sensitive:
// "Space" and "A" pass, "space" and "a" do not.
bool KeyNameKnown(std::string_view k) {
  if (k.size() == 1 && ((k[0] >= 'A' && k[0] <= 'Z') || (k[0] >= '0' && k[0] <= '9'))) return true;
  // Function keys have one or two digits after the F. "F12" gives 1 * 10 + 2 = 12 and passes,
  // "F13" fails the range; a plain "F" was already accepted as a letter.
  if (k.size() >= 2 && k.size() <= 3 && k[0] == 'F') {
    int n = 0;
    for (size_t i = 1; i < k.size(); ++i) {
      // This rejects before the table is searched, so a two- or three-character name starting with
      // F could not be added to kNamedKeys without changing this branch.
      if (k[i] < '0' || k[i] > '9') return false;
      n = n * 10 + (k[i] - '0');
    }
    return n >= 1 && n <= 12;
  }
  for (auto& n : kNamedKeys)
    if (k == n.name) return true;
  return false;
}

// Gamepad buttons and axes by the names bindings use (SDL game-controller layout).
const std::pair<const char*, SDL_GameControllerButton> kPadButtons[] = {
    {"A", SDL_CONTROLLER_BUTTON_A},
    {"B", SDL_CONTROLLER_BUTTON_B},
    {"X", SDL_CONTROLLER_BUTTON_X},
    {"Y", SDL_CONTROLLER_BUTTON_Y},
    {"Back", SDL_CONTROLLER_BUTTON_BACK},
    {"Start", SDL_CONTROLLER_BUTTON_START},
    {"LeftStick", SDL_CONTROLLER_BUTTON_LEFTSTICK},
    {"RightStick", SDL_CONTROLLER_BUTTON_RIGHTSTICK},
    {"LeftShoulder", SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
    {"RightShoulder", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
    {"DPadUp", SDL_CONTROLLER_BUTTON_DPAD_UP},
    {"DPadDown", SDL_CONTROLLER_BUTTON_DPAD_DOWN},
    {"DPadLeft", SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {"DPadRight", SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
};
// SDL reports sticks on both sides of zero, but triggers only from zero upwards, so an axis bound
// to a trigger moves one way.
const std::pair<const char*, SDL_GameControllerAxis> kPadAxes[] = {
    {"LeftX", SDL_CONTROLLER_AXIS_LEFTX},
    {"LeftY", SDL_CONTROLLER_AXIS_LEFTY},
    {"RightX", SDL_CONTROLLER_AXIS_RIGHTX},
    {"RightY", SDL_CONTROLLER_AXIS_RIGHTY},
    {"LeftTrigger", SDL_CONTROLLER_AXIS_TRIGGERLEFT},
    {"RightTrigger", SDL_CONTROLLER_AXIS_TRIGGERRIGHT},
};

// Returns SDL's enum value, which doubles as the index into the held-button arrays, or -1 for an
// unknown name.
int PadButtonIndex(std::string_view n) {
  for (auto& b : kPadButtons)
    if (n == b.first) return b.second;
  return -1;
}
// Returns the index into a pad's axis array. The -1 for an unknown name is also the value
// AxisBinding uses for having no pad axis.
int PadAxisIndex(std::string_view n) {
  for (auto& a : kPadAxes)
    if (n == a.first) return a.second;
  return -1;
}

// The sources are alternatives: ComputeButton reports the button held as soon as one key, pad
// button or mouse button in these lists is held.
struct ButtonBinding {
  std::vector<std::string> keys;
  std::vector<int> padButtons;
  std::vector<int> mouseButtons;
};

// Keys, d-pad buttons and stick are evaluated separately in Axis, and the strongest of them
// decides the value.
struct AxisBinding {
  std::vector<std::string> positive, negative;        // keys
  std::vector<int> padPositive, padNegative;           // gamepad buttons (the d-pad)
  int padAxis = -1;
  bool invert = false;  // SDL's stick Y grows downwards; "Vertical" grows upwards
  float deadZone = 0.2f;
};

// The transparent comparer std::less<> lets the maps be searched with a string_view without
// building a std::string.
struct Bindings {
  std::map<std::string, ButtonBinding, std::less<>> buttons;
  std::map<std::string, AxisBinding, std::less<>> axes;
};

// A misspelt name gives -1, which PadButtonHeld treats as a button that is not held.
int Pad(std::string_view n) { return PadButtonIndex(n); }

// Builds a fresh set on each call. It serves as the starting state and as the base that
// LoadBindings overlays.
Bindings DefaultBindings() {
  Bindings b;
  auto button = [&](const char* name, std::vector<std::string> keys, std::vector<int> pad) {
    ButtonBinding bb;
    bb.keys = std::move(keys);
    bb.padButtons = std::move(pad);
    b.buttons[name] = std::move(bb);
  };
  // Up and W climb ladders and nets; as jump keys too they would throw the character off
  // every ladder it climbs.
  button("Jump", {"Space", "Z"}, {Pad("A")});
  button("Crouch", {"S", "Down", "LeftControl"}, {Pad("B")});
  button("Sprint", {"LeftShift"}, {Pad("RightShoulder")});
  button("Dash", {"K", "X"}, {Pad("X")});
  button("ClimbRelease", {"C"}, {Pad("LeftShoulder")});
  button("TeleportEnter", {"E"}, {Pad("Y")});
  // The same "use" button as the portals: a door and a portal never share a place.
  button("Interact", {"E"}, {Pad("Y")});
  button("Submit", {"Return"}, {Pad("Start")});
  button("Cancel", {"Escape"}, {Pad("Back")});
  // Menus: choose and go back; pausing from play.
  button("MenuAccept", {"Return", "Space"}, {Pad("A")});
  button("MenuBack", {"Escape", "Backspace"}, {Pad("B")});
  // Escape also drives Cancel and MenuBack, and the pad's Start also drives Submit. One press sets
  // the edges of all the buttons bound to it, so the caller must ask for the one that fits the
  // situation.
  button("Pause", {"Escape"}, {Pad("Start"), Pad("Back")});

  auto axis = [&](const char* name, std::vector<std::string> pos, std::vector<std::string> neg, const char* padAxis,
                  bool invert, std::vector<int> padPos, std::vector<int> padNeg) {
    AxisBinding ab;
    ab.positive = std::move(pos);
    ab.negative = std::move(neg);
    // A null name means the axis has no stick and is moved by keys and d-pad alone.
    ab.padAxis = padAxis ? PadAxisIndex(padAxis) : -1;
    ab.invert = invert;
    ab.padPositive = std::move(padPos);
    ab.padNegative = std::move(padNeg);
    b.axes[name] = std::move(ab);
  };
  axis("Horizontal", {"D", "Right"}, {"A", "Left"}, "LeftX", false, {Pad("DPadRight")}, {Pad("DPadLeft")});
  axis("Vertical", {"W", "Up"}, {"S", "Down"}, "LeftY", true, {Pad("DPadUp")}, {Pad("DPadDown")});
  // The dash aims where the player steers: the same keys, stick and d-pad as moving.
  axis("AimHorizontal", {"D", "Right"}, {"A", "Left"}, "LeftX", false, {Pad("DPadRight")}, {Pad("DPadLeft")});
  axis("AimVertical", {"W", "Up"}, {"S", "Down"}, "LeftY", true, {Pad("DPadUp")}, {Pad("DPadDown")});
  return b;
}

// The flag tells StartFrame whether the finger had an event since the previous frame, which
// decides between keeping the phase, turning it stationary and dropping the touch.
struct TouchState {
  Touch t;
  bool eventThisFrame = false;
};

}  // namespace

bool Input::IsKeyName(std::string_view key) { return KeyNameKnown(key); }

struct Input::Impl {
  // The mapping in force, which the queries read and SetButtonKeys and SetButtonPadButtons change.
  Bindings bindings = DefaultBindings();
  Bindings loaded = DefaultBindings();  // before rebinding
  Device last = Device::Keyboard;
  // Kept apart from the real pads because scripted presses have no joystick instance id;
  // PadButtonHeld merges the two.
  std::array<bool, SDL_CONTROLLER_BUTTON_MAX> scriptedPad{};

  // Held state of every source, updated as events arrive.
  std::set<std::string, std::less<>> keysHeld;
  // An entry exists for as long as its pad is open. HandleEvent ignores button and axis events
  // whose id has no entry here.
  std::map<int, std::array<bool, SDL_CONTROLLER_BUTTON_MAX>> padButtons;  // by joystick instance id
  std::map<int, std::array<float, SDL_CONTROLLER_AXIS_MAX>> padAxes;
  // Open SDL handles owned by this object; ClosePad or the Input destructor closes them.
  std::map<int, SDL_GameController*> pads;
  // While this is -1, Rumble addresses all open pads instead of one.
  int lastPad = -1;  // instance id of the pad a button or a stick moved last
  std::map<std::string, bool, std::less<>> scriptedButtons;
  std::map<std::string, float, std::less<>> scriptedAxes;
  std::array<bool, 8> mouseHeld{};
  Vec2 mouse;
  bool pointerSeen = false;  // a mouse position or button has been reported
  // Needed to flip SDL's downward y and to scale finger positions to pixels; SetScreenSize keeps
  // both at 1 or more.
  int screenW = 1280, screenH = 720;

  // Edges: collected since the last frame began ("pending"), shown for a whole frame
  // ("visible") so that the frame update, the late update and the GUI pass agree.
  struct Edges {
    // Down and up are separate sets, so a key tapped and released between two frames shows both
    // edges in the next one.
    std::set<std::string, std::less<>> keyDown, keyUp, buttonDown, buttonUp;
    std::vector<std::string> keyOrder;  // keys that went down, in order
    std::vector<int> padDown;           // gamepad buttons that went down, in order
    std::array<bool, 8> mouseDown{}, mouseUp{};
    bool focusLost = false;
    bool keysOrPad = false;  // a key, pad button or pad stick (or a scripted button or axis) was used
    void Clear() { *this = Edges(); }
  };
  Edges pending, visible;
  // The result of the last Refresh for each name. Comparing against it turns level changes into
  // single edges.
  std::map<std::string, bool, std::less<>> buttonHeld;  // combined, to find transitions
  std::vector<TouchState> touches;
  std::vector<Touch> visibleTouches;

  // True when a script or at least one connected pad holds the button. The range test comes before
  // the indexing, so -1 or a too large index reads as not held.
  bool PadButtonHeld(int b) const {
    if (b >= 0 && b < SDL_CONTROLLER_BUTTON_MAX && scriptedPad[static_cast<size_t>(b)]) return true;
    for (auto& [id, arr] : padButtons)
      if (b >= 0 && b < SDL_CONTROLLER_BUTTON_MAX && arr[static_cast<size_t>(b)]) return true;
    return false;
  }

  bool ComputeButton(std::string_view name) const {
    // A scripted true wins at once, even for a name without a binding. A scripted false does not
    // mask a real key; the search simply goes on.
    if (auto s = scriptedButtons.find(name); s != scriptedButtons.end() && s->second) return true;
    auto it = bindings.buttons.find(name);
    if (it == bindings.buttons.end()) return false;
    for (auto& k : it->second.keys)
      if (keysHeld.count(k)) return true;
    for (int b : it->second.padButtons)
      if (PadButtonHeld(b)) return true;
    for (int m : it->second.mouseButtons)
      if (m >= 0 && m < 8 && mouseHeld[static_cast<size_t>(m)]) return true;
    return false;
  }

  // Any source changed: find which virtual buttons flipped and record their edges.
  void Refresh() {
    std::vector<std::string> names;
    for (auto& [n, b] : bindings.buttons) names.push_back(n);
    // Scripts may press names that have no binding. They need edges too, and the count check keeps
    // bound names from being listed twice.
    for (auto& [n, v] : scriptedButtons)
      if (!bindings.buttons.count(n)) names.push_back(n);
    for (auto& n : names) {
      bool now = ComputeButton(n);
      // A name seen for the first time starts as not held, so being held now counts as a press.
      bool& was = buttonHeld[n];
      // Edges follow the combined state, not single keys. With Jump on Space and Z, pressing Z
      // while Space is held adds no second press, and letting go of Space while Z is still down
      // adds no release.
      if (now && !was) pending.buttonDown.insert(n);
      if (!now && was) pending.buttonUp.insert(n);
      was = now;
    }
  }

  // The source with the largest magnitude wins; sources are not added up. The comparison is
  // strict, so on a tie the earlier one stays: script, then keys, then d-pad, then sticks.
  float Axis(std::string_view name) const {
    float best = 0;
    auto take = [&](float v) {
      if (std::fabs(v) > std::fabs(best)) best = v;
    };
    if (auto s = scriptedAxes.find(name); s != scriptedAxes.end()) take(s->second);
    auto it = bindings.axes.find(name);
    // A name without a binding still returns its scripted value, or 0 when there is none.
    if (it == bindings.axes.end()) return std::clamp(best, -1.0f, 1.0f);
    const AxisBinding& a = it->second;
    // Each direction counts once however many of its keys are down: D and Right together give 1,
    // not 2. D and A together cancel to 0, which leaves the result to the other sources.
    float keys = 0;
    for (auto& k : a.positive)
      if (keysHeld.count(k)) {
        keys += 1;
        break;
      }
    for (auto& k : a.negative)
      if (keysHeld.count(k)) {
        keys -= 1;
        break;
      }
    take(keys);
    float dpad = 0;
    for (int b : a.padPositive)
      if (PadButtonHeld(b)) {
        dpad += 1;
        break;
      }
    for (int b : a.padNegative)
      if (PadButtonHeld(b)) {
        dpad -= 1;
        break;
      }
    take(dpad);
    if (a.padAxis >= 0)
      for (auto& [id, arr] : padAxes) {
        float v = arr[static_cast<size_t>(a.padAxis)];
        if (a.invert) v = -v;
        // Rescaled past the dead zone so a small deflection starts from zero.
        float m = std::fabs(v);
        // With a dead zone of 0.2, a deflection of 0.2 gives 0, 0.6 gives 0.4 / 0.8 = 0.5, and 1
        // still gives 1. copysign restores the direction that fabs removed.
        v = m <= a.deadZone ? 0.0f : std::copysign((m - a.deadZone) / (1.0f - a.deadZone), v);
        take(v);
      }
    return std::clamp(best, -1.0f, 1.0f);
  }

  // Shared by keyboard events, scripts and ReleaseAll, so all of them leave the same edges behind.
  void SetKey(const std::string& k, bool down) {
    bool was = keysHeld.count(k) != 0;
    // A repeated press or release changes nothing and must not create another edge or another
    // entry in keyOrder.
    if (down == was) return;
    if (down) {
      keysHeld.insert(k);
      pending.keyDown.insert(k);
      pending.keysOrPad = true;
      pending.keyOrder.push_back(k);
      last = Device::Keyboard;
    } else {
      keysHeld.erase(k);
      pending.keyUp.insert(k);
    }
    // Has to follow the change to keysHeld, because Refresh works out the virtual buttons from it.
    Refresh();
  }

  void SetMouseButton(int b, bool down) {
    pointerSeen = true;
    if (b < 0 || b >= 8) return;
    auto i = static_cast<size_t>(b);
    // Only a real change records an edge, which lets ReleaseAll send a release for all eight
    // buttons without checking which are down.
    if (mouseHeld[i] == down) return;
    mouseHeld[i] = down;
    (down ? pending.mouseDown : pending.mouseUp)[i] = true;
    // Only a press switches the last device. keysOrPad is left alone, so clicking does not count
    // as key or pad use.
    if (down) last = Device::Pointer;
    Refresh();
  }

  void SetTouch(int finger, TouchPhase phase, Vec2 pos) {
    for (auto& t : touches)
      if (t.t.fingerId == finger) {
        t.t.phase = phase;
        t.t.position = pos;
        t.eventThisFrame = true;
        return;
      }
    // A touch that is first seen moving (a script starting mid-gesture) still begins.
    if (phase == TouchPhase::Ended || phase == TouchPhase::Canceled) return;
    TouchState s;
    s.t.fingerId = finger;
    s.t.phase = TouchPhase::Began;
    s.t.position = pos;
    s.eventThisFrame = true;
    touches.push_back(s);
  }

  void StartFrame() {
    // Events arriving after this point go into the emptied pending set and stay unseen until the
    // next frame.
    visible = pending;
    pending.Clear();
    // Touches that ended last frame are gone; quiet ones are stationary.
    std::erase_if(touches, [](const TouchState& s) {
      // An ended touch still carries its flag at the first StartFrame after the event and is shown
      // once with its final phase. At the second the flag is clear and the touch is removed.
      return !s.eventThisFrame && (s.t.phase == TouchPhase::Ended || s.t.phase == TouchPhase::Canceled);
    });
    visibleTouches.clear();
    for (auto& s : touches) {
      // Began and Moved last for one frame; a finger that then rests without events is reported as
      // Stationary until it moves or lifts.
      if (!s.eventThisFrame && (s.t.phase == TouchPhase::Began || s.t.phase == TouchPhase::Moved))
        s.t.phase = TouchPhase::Stationary;
      s.eventThisFrame = false;
      visibleTouches.push_back(s.t);
    }
  }

  void ReleaseAll() {
    // Losing focus must not leave keys stuck down.
    auto keys = keysHeld;
    // Walks a copy because SetKey erases from keysHeld. Going through SetKey also records the
    // key-up edges.
    for (auto& k : keys) SetKey(k, false);
    for (int b = 0; b < 8; ++b) SetMouseButton(b, false);
    // The arrays are zeroed but their entries stay, since the pads are still open and their later
    // events must find them.
    for (auto& [id, arr] : padButtons) arr.fill(false);
    for (auto& [id, arr] : padAxes) arr.fill(0);
    // Nor fingers down: the window will not hear them lift.
    for (auto& t : touches)
      if (t.t.phase != TouchPhase::Ended && t.t.phase != TouchPhase::Canceled) {
        t.t.phase = TouchPhase::Canceled;
        // Without the flag, the next StartFrame would remove the canceled touch before the game
        // saw it.
        t.eventThisFrame = true;
      }
    // The pad arrays were cleared directly, so this call is what records releases for the buttons
    // they held.
    Refresh();
  }

  bool focused = true;
  void SetFocus(bool now) {
    // Acts only on the change from focused to unfocused, so a repeated loss does not raise
    // focusLost again.
    if (focused && !now) {
      pending.focusLost = true;
      ReleaseAll();
    }
    focused = now;
  }

  // A new mapping gives the pad's buttons and axes other meanings: what was held under the
  // old one is let go.
  void Remapped(int instanceId) {
    // Looked up with find, so an id that is not open gets no entry, which would make its events
    // look valid.
    if (auto it = padButtons.find(instanceId); it != padButtons.end()) it->second.fill(false);
    if (auto it = padAxes.find(instanceId); it != padAxes.end()) it->second.fill(0);
    Refresh();
  }

  void OpenPad(int deviceIndex) {
    // Joysticks for which SDL has no game-controller mapping are skipped.
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_GameController* gc = SDL_GameControllerOpen(deviceIndex);
    if (!gc) return;
    // The device index serves only to open the pad. Later events name it by instance id, so that
    // is the key for all the maps.
    int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
    // SDL counts opens of the same controller. This pad is already held, so the extra open is
    // given back and the first handle stays valid.
    if (pads.count(id)) {
      SDL_GameControllerClose(gc);
      return;
    }
    pads[id] = gc;
    padButtons[id].fill(false);
    padAxes[id].fill(0);
  }

  // The array is either one real pad's or scriptedPad; the caller guarantees that b is a valid
  // index.
  void PadButton(std::array<bool, SDL_CONTROLLER_BUTTON_MAX>& arr, int b, bool down) {
    // Read before the write and across all pads, so padDown gets an entry only when no other pad
    // or script already held the button.
    const bool was = PadButtonHeld(b);
    arr[static_cast<size_t>(b)] = down;
    if (down) {
      last = Device::Gamepad;
      pending.keysOrPad = true;
      if (!was) pending.padDown.push_back(b);
    }
    Refresh();
  }

  void ClosePad(int id) {
    if (auto it = pads.find(id); it != pads.end()) {
      SDL_GameControllerClose(it->second);
      pads.erase(it);
    }
    if (lastPad == id) lastPad = -1;
    padButtons.erase(id);
    padAxes.erase(id);
    // With its arrays gone, buttons held only by the unplugged pad are released and get their up
    // edge.
    Refresh();
  }
};

// Creates the service on first use and hands its ownership to the scene. The cast relies on the
// Input slot holding nothing but an Input.
Input& Input::Of(Scene& scene) {
  if (auto* s = static_cast<Input*>(scene.service(ServiceSlot::Input))) return *s;
  auto* in = new Input();
  scene.SetService(ServiceSlot::Input, std::unique_ptr<SceneService>(in));
  return *in;
}

Input::Input() : m_Impl(new Impl()) {}

Input::~Input() {
  // Impl does not close its SDL handles itself, so this must happen before it is deleted.
  for (auto& [id, gc] : m_Impl->pads) SDL_GameControllerClose(gc);
  delete m_Impl;
}

// Reads the live state, while the next two read the frame's snapshot. A press arriving in
// mid-frame can therefore show as held one frame before GetButtonDown reports it.
bool Input::GetButton(std::string_view name) const { return m_Impl->ComputeButton(name); }
bool Input::GetButtonDown(std::string_view name) const { return m_Impl->visible.buttonDown.count(name) != 0; }
bool Input::GetButtonUp(std::string_view name) const { return m_Impl->visible.buttonUp.count(name) != 0; }
float Input::GetAxisRaw(std::string_view name) const { return m_Impl->Axis(name); }
bool Input::HasButton(std::string_view name) const { return m_Impl->bindings.buttons.count(name) != 0; }
bool Input::HasAxis(std::string_view name) const { return m_Impl->bindings.axes.count(name) != 0; }

bool Input::GetKey(std::string_view key) const { return m_Impl->keysHeld.count(key) != 0; }
bool Input::GetKeyDown(std::string_view key) const { return m_Impl->visible.keyDown.count(key) != 0; }
bool Input::GetKeyUp(std::string_view key) const { return m_Impl->visible.keyUp.count(key) != 0; }

Vec2 Input::mousePosition() const { return m_Impl->mouse; }
bool Input::GetMouseButton(int button) const {
  return button >= 0 && button < 8 && m_Impl->mouseHeld[static_cast<size_t>(button)];
}
bool Input::GetMouseButtonDown(int button) const {
  return button >= 0 && button < 8 && m_Impl->visible.mouseDown[static_cast<size_t>(button)];
}
bool Input::GetMouseButtonUp(int button) const {
  return button >= 0 && button < 8 && m_Impl->visible.mouseUp[static_cast<size_t>(button)];
}
int Input::touchCount() const { return static_cast<int>(m_Impl->visibleTouches.size()); }
Touch Input::GetTouch(int index) const {
  // An index out of range yields a default Touch, so a loop running past touchCount reads no
  // foreign memory.
  if (index < 0 || index >= touchCount()) return Touch{};
  return m_Impl->visibleTouches[static_cast<size_t>(index)];
}

// --- bindings as data ---
//
//   "input": {
//     "buttons": {"Jump": {"keys": ["Space"], "pad": ["A"], "mouse": [0]}},
//     "axes": {"Horizontal": {"positive": ["D"], "negative": ["A"], "padAxis": "LeftX",
//                             "invert": false, "deadZone": 0.2,
//                             "padPositive": ["DPadRight"], "padNegative": ["DPadLeft"]}}
//   }
//
// A name given here replaces that name's default binding; the others keep theirs.
bool Input::LoadBindings(const std::string& text, std::string& error) {
  using json = nlohmann::json;
  // Empty text counts as success and leaves the current bindings as they are.
  if (text.empty()) return true;
  // Exceptions are turned off here, so malformed JSON comes back as a discarded value for the
  // check below.
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    error = "the input bindings must be a JSON object";
    return false;
  }
  // Starts from the defaults, not from the bindings in force, so loading twice does not pile up
  // and earlier rebinding is lost on success.
  Bindings b = DefaultBindings();
  std::string err;
  // Keeps only the first problem while the loops carry on. It always returns false, so the list
  // readers can report and leave in one statement.
  auto fail = [&](const std::string& where, const std::string& what) {
    if (err.empty()) err = where + ": " + what;
    return false;
  };
  auto keyList = [&](const json& v, const std::string& where, std::vector<std::string>& out) {
    if (!v.is_array()) return fail(where, "expected a list of key names");
    out.clear();
    for (size_t i = 0; i < v.size(); ++i) {
      // Gives the error an exact place, such as buttons.Jump.keys[1] for the second key.
      const std::string at = where + "[" + std::to_string(i) + "]";
      if (!v[i].is_string()) return fail(at, "expected a key name");
      std::string k = v[i].get<std::string>();
      if (!KeyNameKnown(k)) return fail(at, "unknown key \"" + k + "\"");
      out.push_back(k);
    }
    return true;
  };
  auto padList = [&](const json& v, const std::string& where, std::vector<int>& out) {
    if (!v.is_array()) return fail(where, "expected a list of gamepad button names");
    out.clear();
    for (size_t i = 0; i < v.size(); ++i) {
      const std::string at = where + "[" + std::to_string(i) + "]";
      if (!v[i].is_string()) return fail(at, "expected a gamepad button name");
      int p = PadButtonIndex(v[i].get<std::string>());
      if (p < 0) return fail(at, "unknown gamepad button \"" + v[i].get<std::string>() + "\"");
      out.push_back(p);
    }
    return true;
  };
  for (auto& [section, body] : j.items()) {
    if (section != "buttons" && section != "axes") {
      fail(section, "unknown section (expected \"buttons\" or \"axes\")");
      continue;
    }
    if (!body.is_object()) {
      fail(section, "expected an object of names");
      continue;
    }
    for (auto& [name, def] : body.items()) {
      const std::string where = section + "." + name;
      if (name.empty()) {
        fail(where, "empty name");
        continue;
      }
      if (!def.is_object()) {
        fail(where, "expected an object");
        continue;
      }
      if (section == "buttons") {
        ButtonBinding bb;
        for (auto& [f, v] : def.items()) {
          if (f == "keys") keyList(v, where + ".keys", bb.keys);
          else if (f == "pad") padList(v, where + ".pad", bb.padButtons);
          else if (f == "mouse") {
            if (!v.is_array()) {
              fail(where + ".mouse", "expected a list of mouse button numbers 0..7");
              continue;
            }
            for (size_t i = 0; i < v.size(); ++i) {
              if (!v[i].is_number_integer() || v[i].get<int64_t>() < 0 || v[i].get<int64_t>() > 7)
                fail(where + ".mouse[" + std::to_string(i) + "]", "expected a mouse button number 0..7");
              else
                bb.mouseButtons.push_back(static_cast<int>(v[i].get<int64_t>()));
            }
          } else
            fail(where + "." + f, "unknown field");
        }
        // The whole binding is replaced, not merged by field: a Jump entry with only "keys" loses
        // its default pad button. A name unknown to the defaults is added as a new button.
        b.buttons[name] = std::move(bb);
      } else {
        AxisBinding ab;
        for (auto& [f, v] : def.items()) {
          if (f == "positive") keyList(v, where + ".positive", ab.positive);
          else if (f == "negative") keyList(v, where + ".negative", ab.negative);
          else if (f == "padPositive") padList(v, where + ".padPositive", ab.padPositive);
          else if (f == "padNegative") padList(v, where + ".padNegative", ab.padNegative);
          else if (f == "padAxis") {
            // An explicit null is accepted and means no stick, the same as leaving the field out.
            if (v.is_null()) ab.padAxis = -1;
            else if (!v.is_string() || PadAxisIndex(v.get<std::string>()) < 0)
              fail(where + ".padAxis", "expected a gamepad axis name (LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger)");
            else
              ab.padAxis = PadAxisIndex(v.get<std::string>());
          } else if (f == "invert") {
            if (!v.is_boolean()) fail(where + ".invert", "expected true or false");
            else ab.invert = v.get<bool>();
          } else if (f == "deadZone") {
            // Axis divides by 1 minus the dead zone, so the value 1 is refused.
            if (!v.is_number() || !(v.get<double>() >= 0) || !(v.get<double>() < 1))
              fail(where + ".deadZone", "expected a number from 0 up to (not including) 1");
            else
              ab.deadZone = static_cast<float>(v.get<double>());
          } else
            fail(where + "." + f, "unknown field");
        }
        b.axes[name] = std::move(ab);
      }
    }
  }
  // Nothing has been applied up to here, so a single mistake leaves the bindings in force
  // untouched.
  if (!err.empty()) {
    error = err;
    return false;
  }
  // Copied before the move below empties b. This copy is what the Default... queries return after
  // the player rebinds.
  m_Impl->loaded = b;
  m_Impl->bindings = std::move(b);
  // The held states belong to the old mapping. Without clearing them, names that no longer exist
  // would leave stale entries behind.
  m_Impl->buttonHeld.clear();
  m_Impl->Refresh();
  return true;
}

void Input::BeginFrame() {}

// The point where collected edges become visible; events must be handled before it to count for
// this frame.
void Input::BeforeFrame(Scene&) { m_Impl->StartFrame(); }

// The pointer must refer to an SDL_Event. Event types not listed in the switch are ignored.
void Input::HandleEvent(const void* sdlEvent) {
  if (!sdlEvent) return;
  const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
  Impl& m = *m_Impl;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // Auto-repeat from a held key is not a new press.
      if (e.key.repeat) break;
      std::string n = ScancodeName(e.key.keysym.scancode);
      if (!n.empty()) m.SetKey(n, e.type == SDL_KEYDOWN);
      break;
    }
    case SDL_MOUSEMOTION:
      // SDL counts y from the top, the game from the bottom: in a window 720 high, an event at y
      // 20 becomes 700.
      m.mouse = Vec2(static_cast<float>(e.motion.x), static_cast<float>(m.screenH - e.motion.y));
      m.pointerSeen = true;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) break;  // touches arrive as finger events too
      m.mouse = Vec2(static_cast<float>(e.button.x), static_cast<float>(m.screenH - e.button.y));
      m.pointerSeen = true;
      // SDL numbers left 1, middle 2, right 3; the game's are left 0, right 1, middle 2.
      int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
              : e.button.button == SDL_BUTTON_MIDDLE ? 2 : e.button.button - 1;
      // SDL's further buttons move down by one, so 4 arrives as 3; SetMouseButton ignores numbers
      // above 7.
      m.SetMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN);
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // SDL gives finger positions as fractions of the window. At 1280 by 720, (0.25, 0.25)
      // becomes (320, 540), with y flipped as for the mouse.
      Vec2 p(e.tfinger.x * static_cast<float>(m.screenW), (1.0f - e.tfinger.y) * static_cast<float>(m.screenH));
      TouchPhase ph = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                      : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                               : TouchPhase::Moved;
      m.SetTouch(static_cast<int>(e.tfinger.fingerId), ph, p);
      break;
    }
    case SDL_CONTROLLERDEVICEADDED:
      // For this event SDL puts a device index in "which"; in the removed, remapped, button and
      // axis events it is the instance id.
      m.OpenPad(e.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      m.ClosePad(e.cdevice.which);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      auto it = m.padButtons.find(e.cbutton.which);
      if (it == m.padButtons.end() || e.cbutton.button >= SDL_CONTROLLER_BUTTON_MAX) break;
      m.PadButton(it->second, e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN);
      if (e.type == SDL_CONTROLLERBUTTONDOWN) m.lastPad = e.cbutton.which;
      break;
    }
    case SDL_CONTROLLERAXISMOTION: {
      auto it = m.padAxes.find(e.caxis.which);
      if (it == m.padAxes.end() || e.caxis.axis >= SDL_CONTROLLER_AXIS_MAX) break;
      // SDL's range reaches -32768, which divided by 32767 falls just below -1, hence the clamp.
      it->second[e.caxis.axis] = std::clamp(static_cast<float>(e.caxis.value) / 32767.0f, -1.0f, 1.0f);
      // A stick pushed well past resting counts as playing by pad; drift does not.
      if (std::fabs(it->second[e.caxis.axis]) > 0.5f) {
        m.pending.keysOrPad = true;
        m.lastPad = e.caxis.which;
        m.last = Device::Gamepad;
      }
      break;
    }
    case SDL_CONTROLLERDEVICEREMAPPED:
      m.Remapped(e.cdevice.which);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) m.SetFocus(false);
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) m.SetFocus(true);
      break;
    default:
      break;
  }
}

// Returns true when at least one pad accepted the effect, and false with no pad open or with
// rumble switched off in the preferences, where it is on by default.
bool Input::Rumble(Scene& scene, float low, float high, int ms) {
  if (m_Impl->pads.empty() || Prefs::Of(scene).GetInt(kRumblePref, 1) == 0) return false;
  auto strength = [](float v) {
    // Maps 0..1 to SDL's 16-bit range, so 0.5 becomes 32768 after rounding. NaN and infinities
    // count as 0, because lround and the cast need a finite value.
    return static_cast<Uint16>(std::lround(std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f) * 65535.0f));
  };
  // Negative lengths become 0 and long ones stop at five seconds.
  const Uint32 length = static_cast<Uint32>(std::clamp(ms, 0, 5000));
  bool took = false;
  for (auto& [id, gc] : m_Impl->pads) {
    // Once a pad has been used, only that one shakes, not those lying idle.
    if (m_Impl->lastPad >= 0 && id != m_Impl->lastPad) continue;
    if (!SDL_GameControllerHasRumble(gc)) continue;
    // The compound assignment still calls SDL after an earlier success, so the remaining pads
    // rumble too. SDL returns 0 on success.
    took |= SDL_GameControllerRumble(gc, strength(low), strength(high), length) == 0;
  }
  return took;
}

// Scripted keys share keysHeld with the real keyboard, so a real release of the same key also ends
// a scripted press.
void Input::SetKey(std::string_view key, bool down) {
  if (!KeyNameKnown(key)) return;
  m_Impl->SetKey(std::string(key), down);
}

void Input::SetButton(std::string_view button, bool down) {
  m_Impl->scriptedButtons[std::string(button)] = down;
  if (down) m_Impl->pending.keysOrPad = true;
  m_Impl->Refresh();
}

// The value stays in force until it is set again or ClearScripted runs. Axes have no edges, so no
// Refresh is needed.
void Input::SetAxis(std::string_view axis, float value) {
  if (!std::isfinite(value)) value = 0;
  m_Impl->scriptedAxes[std::string(axis)] = std::clamp(value, -1.0f, 1.0f);
  if (std::fabs(value) > 0.5f) m_Impl->pending.keysOrPad = true;
}

// Takes the position in the game's coordinates, with y counted from the bottom, so it is not
// flipped as event positions are.
void Input::SetMouse(Vec2 position) {
  m_Impl->mouse = position;
  m_Impl->pointerSeen = true;
}
bool Input::hasMousePointer() const { return m_Impl->pointerSeen; }
void Input::SetMouseButton(int button, bool down) { m_Impl->SetMouseButton(button, down); }
void Input::SetTouch(int fingerId, TouchPhase phase, Vec2 position) { m_Impl->SetTouch(fingerId, phase, position); }
void Input::SetFocus(bool focused) { m_Impl->SetFocus(focused); }
bool Input::hasFocus() const { return m_Impl->focused; }
bool Input::FocusLostThisFrame() const { return m_Impl->visible.focusLost; }
bool Input::KeysOrPadUsedThisFrame() const { return m_Impl->visible.keysOrPad; }


void Input::ClearScripted() {
  // The names are set to false and refreshed before being erased. Refresh visits unbound names
  // only while they are in this map, so erasing first would lose their up edges.
  for (auto& [n, v] : m_Impl->scriptedButtons) v = false;
  m_Impl->Refresh();
  m_Impl->scriptedButtons.clear();
  m_Impl->scriptedAxes.clear();
}

void Input::SetPadButton(std::string_view button, bool down) {
  int b = PadButtonIndex(button);
  if (b < 0) return;
  m_Impl->PadButton(m_Impl->scriptedPad, b, down);
}

Input::Device Input::lastDevice() const { return m_Impl->last; }

// Returns the first key in order of arrival when several went down in the same frame, and an empty
// string when none did.
std::string Input::KeyPressedThisFrame() const {
  return m_Impl->visible.keyOrder.empty() ? std::string() : m_Impl->visible.keyOrder.front();
}

static std::string PadName(int b) {
  for (auto& p : kPadButtons)
    if (p.second == b) return p.first;
  return {};
}

std::string Input::PadButtonPressedThisFrame() const {
  return m_Impl->visible.padDown.empty() ? std::string() : PadName(m_Impl->visible.padDown.front());
}

// An unknown name gives -1, which matches nothing, since padDown holds only valid button indices.
bool Input::GetPadButtonDown(std::string_view padButton) const {
  int b = PadButtonIndex(padButton);
  for (int d : m_Impl->visible.padDown)
    if (d == b) return true;
  return false;
}

bool Input::IsPadButtonName(std::string_view name) { return PadButtonIndex(name) >= 0; }

static std::vector<std::string> PadNames(const std::vector<int>& pads) {
  std::vector<std::string> out;
  for (int b : pads) out.push_back(PadName(b));
  return out;
}

// An empty list means either an unknown button or one without keys; HasButton tells the two apart.
std::vector<std::string> Input::ButtonKeys(std::string_view button) const {
  auto it = m_Impl->bindings.buttons.find(button);
  return it == m_Impl->bindings.buttons.end() ? std::vector<std::string>() : it->second.keys;
}

std::vector<std::string> Input::ButtonPadButtons(std::string_view button) const {
  auto it = m_Impl->bindings.buttons.find(button);
  return it == m_Impl->bindings.buttons.end() ? std::vector<std::string>() : PadNames(it->second.padButtons);
}

// Reads the bindings as loaded, so the result does not change when the player rebinds the button.
std::vector<std::string> Input::DefaultButtonKeys(std::string_view button) const {
  auto it = m_Impl->loaded.buttons.find(button);
  return it == m_Impl->loaded.buttons.end() ? std::vector<std::string>() : it->second.keys;
}

std::vector<std::string> Input::DefaultButtonPadButtons(std::string_view button) const {
  auto it = m_Impl->loaded.buttons.find(button);
  return it == m_Impl->loaded.buttons.end() ? std::vector<std::string>() : PadNames(it->second.padButtons);
}

// Returns false only for an unknown button. Unknown key names are dropped silently, so a list with
// no valid name leaves the button without keys.
bool Input::SetButtonKeys(std::string_view button, const std::vector<std::string>& keys) {
  auto it = m_Impl->bindings.buttons.find(button);
  if (it == m_Impl->bindings.buttons.end()) return false;
  it->second.keys.clear();
  for (auto& k : keys)
    if (KeyNameKnown(k)) it->second.keys.push_back(k);
  // A key that is already down may now belong to this button, or no longer belong to it; the
  // refresh records that change as an edge.
  m_Impl->Refresh();
  return true;
}

// Works like SetButtonKeys: the old list is replaced and unknown pad names are left out.
bool Input::SetButtonPadButtons(std::string_view button, const std::vector<std::string>& pads) {
  auto it = m_Impl->bindings.buttons.find(button);
  if (it == m_Impl->bindings.buttons.end()) return false;
  it->second.padButtons.clear();
  for (auto& p : pads)
    if (int b = PadButtonIndex(p); b >= 0) it->second.padButtons.push_back(b);
  m_Impl->Refresh();
  return true;
}

// A minimised window may report zero; the floor of 1 keeps the sizes positive for the position
// arithmetic.
void Input::SetScreenSize(int w, int h) {
  m_Impl->screenW = std::max(1, w);
  m_Impl->screenH = std::max(1, h);
}

}  // namespace bw
