// Input scripts (--input FILE): timed actions that drive bw::Input in headless runs,
// demos and scenario tests. The format is in docs/command-line.md.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/io/input.h"
#include "platform/base/math.h"

namespace bw {

struct InputAction {
  enum class Kind { Button, Axis, Key, Touch, Mouse, MouseButton, Focus };
  int frame = 0;
  Kind kind = Kind::Button;
  std::string name;       // button, axis or key name
  bool down = false;      // Button, Key, MouseButton; Focus: the window has the focus
  float value = 0;        // Axis
  int index = 0;          // touch finger id, mouse button
  TouchPhase phase = TouchPhase::Began;
  Vec2 position;          // Touch, Mouse (screen pixels, origin bottom-left)
  int buttonDown = -1;    // Mouse: press this mouse button too (-1 none)
  int buttonUp = -1;      // Mouse: release this mouse button too
  int entry = 0;          // index in the file, for messages
};

class InputScript {
 public:
  // Every problem goes to `errors` as "FILE: entry N: field F: message". Returns true
  // when there were none.
  bool Parse(std::string_view text, const std::string& file, std::vector<std::string>& errors);
  bool Load(const std::string& path, std::vector<std::string>& errors);
  // Button and axis names the scene's bindings do not define are errors too.
  bool CheckNames(const Input& input, std::vector<std::string>& errors) const;

  // Applies the actions of `frame` in file order.
  void Apply(int frame, Input& input) const;
  const std::vector<InputAction>& actions() const { return m_Actions; }
  // The last frame with an action (-1 for an empty script).
  int lastFrame() const { return m_Actions.empty() ? -1 : m_Actions.back().frame; }
  const std::string& file() const { return m_File; }
  bool empty() const { return m_Actions.empty(); }

  static bool IsKeyName(std::string_view key);

 private:
  std::string m_File;
  std::vector<InputAction> m_Actions;  // sorted by frame, stable
  mutable size_t m_Cursor = 0;
};

}  // namespace bw
