/*
 * Keeps the live input bindings and their stored copies in step. RebindKey and RebindPadButton
 * validate the name, then share Rebind, which writes every changed action to both the input and
 * the store. RestoreBindings reads the stored text back through Split, so the format Join writes
 * must stay readable by it.
 */
#include "ui/control_bindings.h"

#include "platform/io/input.h"
#include "platform/io/prefs.h"
#include "platform/scene/core.h"

namespace bw::controls {

// The button names are part of the preference keys, so renaming one here loses the player's stored
// binding for it.
const std::vector<Action>& RebindableActions() {
  static const std::vector<Action> actions = {
      {"Jump", "Jump"},
      {"Crouch", "Crouch / drop down"},
      {"Sprint", "Sprint"},
      {"Dash", "Dash"},
      {"ClimbRelease", "Let go (ladder, net, line)"},
      {"TeleportEnter", "Enter a teleport"},
  };
  return actions;
}

std::string KeysKey(std::string_view button) { return "KEYS_" + std::string(button); }
std::string PadKey(std::string_view button) { return "PAD_" + std::string(button); }

namespace {

// Empty parts are dropped, so "A,,B" gives A and B, and an action stored with no names comes back
// unbound.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    if (!part.empty()) out.push_back(part);
    start = end + 1;
  }
  return out;
}

// Works only for names without a comma, as Split cuts there.
std::string Join(const std::vector<std::string>& names) {
  std::string out;
  for (auto& n : names) out += (out.empty() ? "" : ",") + n;
  return out;
}

bool Rebindable(std::string_view button) {
  for (auto& a : RebindableActions())
    if (button == a.button) return true;
  return false;
}

template <class Get, class Set, class Key>
bool Rebind(Scene& scene, std::string_view button, std::string_view name, Get get, Set set, Key key) {
  Input& in = Input::Of(scene);
  Prefs& prefs = Prefs::Of(scene);
  // Checked before anything is changed, so a refused rebinding leaves all actions as they were.
  if (!Rebindable(button) || !in.HasButton(button)) return false;
  for (auto& a : RebindableActions()) {
    if (button == a.button) continue;
    std::vector<std::string> names = (in.*get)(a.button);
    const size_t before = names.size();
    std::erase(names, std::string(name));
    // Only actions that lost the name are stored; the others keep following their defaults. If
    // Jump has Space and Z and Dash takes Z, Jump is stored with Space alone.
    if (names.size() != before) {
      (in.*set)(a.button, names);
      prefs.SetString(key(a.button), Join(names));
    }
  }
  (in.*set)(button, {std::string(name)});
  prefs.SetString(key(button), std::string(name));
  return true;
}

}  // namespace

void RestoreBindings(Scene& scene) {
  Input& in = Input::Of(scene);
  Prefs& prefs = Prefs::Of(scene);
  for (auto& a : RebindableActions()) {
    // HasKey tells an action never rebound, which keeps its current keys, from one stored with
    // none.
    if (prefs.HasKey(KeysKey(a.button))) in.SetButtonKeys(a.button, Split(prefs.GetString(KeysKey(a.button))));
    if (prefs.HasKey(PadKey(a.button))) in.SetButtonPadButtons(a.button, Split(prefs.GetString(PadKey(a.button))));
  }
}

bool RebindKey(Scene& scene, std::string_view button, std::string_view key) {
  // Checked here because Rebind stores the name without looking at it.
  if (!Input::IsKeyName(key)) return false;
  return Rebind(scene, button, key, &Input::ButtonKeys, &Input::SetButtonKeys, KeysKey);
}

bool RebindPadButton(Scene& scene, std::string_view button, std::string_view padButton) {
  if (!Input::IsPadButtonName(padButton)) return false;
  return Rebind(scene, button, padButton, &Input::ButtonPadButtons, &Input::SetButtonPadButtons, PadKey);
}

void ResetBindings(Scene& scene) {
  Input& in = Input::Of(scene);
  Prefs& prefs = Prefs::Of(scene);
  for (auto& a : RebindableActions()) {
    // Deleting the stored text alone would leave the old binding active in the running input.
    in.SetButtonKeys(a.button, in.DefaultButtonKeys(a.button));
    in.SetButtonPadButtons(a.button, in.DefaultButtonPadButtons(a.button));
    prefs.DeleteKey(KeysKey(a.button));
    prefs.DeleteKey(PadKey(a.button));
  }
}

// For display only: Split would leave the space after each comma in the names.
std::string Describe(const std::vector<std::string>& names) {
  if (names.empty()) return "\xE2\x80\x94";
  std::string out;
  for (auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace bw::controls
