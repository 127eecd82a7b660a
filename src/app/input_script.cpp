/*
 * Reads a JSON list of timed input actions and plays it into an Input frame by frame. Load passes
 * a file's text to Parse, which checks the entries, keeps the faultless ones and sorts them by
 * frame. CheckNames compares button and axis names with a particular Input, and Apply walks the
 * sorted list using m_Cursor. When Parse returns false, m_Actions may still hold the good entries,
 * so callers have to look at the result.
 */
#include "app/input_script.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "platform/base/internal/json_keys.h"
#include "platform/base/log.h"

namespace bw {

using json = nlohmann::json;

namespace {

// Collects the errors of a single entry. It holds references to the file name and the error list,
// so it must not outlive either of them.
struct Ctx {
  const std::string& file;
  std::vector<std::string>& errors;
  int entry;
  bool ok = true;
  void Error(const std::string& field, const std::string& msg) {
    ok = false;
    // The limit keeps a badly broken file from flooding the list. ok is cleared before this test,
    // so the entry is dropped even when its message is not stored.
    if (errors.size() < 500)
      errors.push_back(file + ": entry " + std::to_string(entry) + (field.empty() ? "" : ": field " + ClipForMessage(field, 200)) +
                       ": " + ClipForMessage(msg, 400));
  }
};

// Takes the whole entry rather than a value, so it can report a missing key itself; out is left
// untouched on failure.
bool GetBool(const json& e, const char* key, bool& out, Ctx& c) {
  auto it = e.find(key);
  if (it == e.end()) {
    c.Error(key, "missing (true or false)");
    return false;
  }
  if (!it->is_boolean()) {
    c.Error(key, "expected true or false");
    return false;
  }
  out = it->get<bool>();
  return true;
}

bool GetNumber(const json& v, const char* key, float& out, Ctx& c) {
  if (!v.is_number()) {
    c.Error(key, "expected a number");
    return false;
  }
  double d = v.get<double>();
  // The limit is checked on the double, before narrowing to float. A finite 2e7 is refused here
  // too.
  if (!std::isfinite(d) || std::fabs(d) > 1e7) {
    c.Error(key, "expected a finite number");
    return false;
  }
  out = static_cast<float>(d);
  return true;
}

bool GetSmallInt(const json& v, const char* key, int lo, int hi, int& out, Ctx& c) {
  // The type test comes first so that text or 1.0 is never read as an integer. The range is
  // compared in 64 bits, so 4294967296 cannot wrap to 0 in the cast and pass.
  if (!v.is_number_integer() || v.get<int64_t>() < lo || v.get<int64_t>() > hi) {
    c.Error(key, "expected an integer " + std::to_string(lo) + ".." + std::to_string(hi));
    return false;
  }
  out = static_cast<int>(v.get<int64_t>());
  return true;
}

bool GetName(const json& v, const char* key, std::string& out, Ctx& c) {
  if (!v.is_string() || v.get<std::string>().empty()) {
    c.Error(key, "expected a non-empty name");
    return false;
  }
  out = v.get<std::string>();
  return true;
}

}  // namespace

bool InputScript::IsKeyName(std::string_view k) { return Input::IsKeyName(k); }

bool InputScript::Parse(std::string_view text, const std::string& file, std::vector<std::string>& errors) {
  // The previous script is dropped before anything can fail, so broken JSON leaves an empty script
  // and not the old one.
  m_File = file;
  m_Actions.clear();
  m_Cursor = 0;
  json doc;
  std::vector<jsonio::RepeatedKey> repeats;
  try {
    doc = jsonio::ParseNotingRepeats(text, repeats);
  } catch (const json::exception& e) {
    errors.push_back(file + ": broken JSON: " + e.what());
    return false;
  }
  // The list may already hold messages from the caller; only those added after this point count
  // against this parse.
  size_t errorsAtStart = errors.size();
  for (const jsonio::RepeatedKey& r : repeats) {
    // [] or ["actions"] is the top level; then the entry's index, then fields inside it.
    size_t at = !r.where.empty() && r.where[0] == "actions" ? 1 : 0;
    std::string where = file;
    // For a path of "actions", "3" and the repeated key "frame", at is 1 and the message names
    // entry 3, field frame. In a bare list the path is just "3" and at is 0, with the same result.
    if (r.where.size() > at) {
      where += ": entry " + r.where[at];
      std::string field;
      for (size_t i = at + 1; i < r.where.size(); ++i) field += (field.empty() ? "" : ".") + r.where[i];
      where += ": field " + ClipForMessage(field.empty() ? r.key : field + "." + r.key, 200);
      where += ": duplicate key (only one may be given)";
    } else {
      where += ": duplicate top-level key \"" + ClipForMessage(r.key) + "\"";
    }
    if (errors.size() < 500) errors.push_back(where);
  }
  const json* list = &doc;
  // Both a bare list and an object with "actions" are accepted. An unknown key beside "actions" is
  // an error, but the entries are still read so their mistakes show up in the same pass.
  if (doc.is_object()) {
    for (auto it = doc.begin(); it != doc.end(); ++it)
      if (it.key() != "actions" && it.key() != "comment") errors.push_back(file + ": unknown top-level key \"" + ClipForMessage(it.key()) + "\"");
    auto a = doc.find("actions");
    if (a == doc.end()) {
      errors.push_back(file + ": expected a list of actions (or an object with \"actions\")");
      return false;
    }
    list = &*a;
  }
  if (!list->is_array()) {
    errors.push_back(file + ": expected a list of actions");
    return false;
  }
  for (size_t i = 0; i < list->size(); ++i) {
    const json& e = (*list)[i];
    Ctx c{file, errors, static_cast<int>(i)};
    if (!e.is_object()) {
      c.Error("", "expected an object like {\"frame\": 0, \"button\": \"Jump\", \"down\": true}");
      continue;
    }
    InputAction a;
    a.entry = static_cast<int>(i);
    // A bad frame does not end the entry: the other fields are still checked, and the cleared c.ok
    // keeps the action out at the end.
    auto fr = e.find("frame");
    if (fr == e.end()) {
      c.Error("frame", "missing");
    } else if (!fr->is_number_integer() || fr->get<int64_t>() < 0 || fr->get<int64_t>() > 100000000) {
      c.Error("frame", "expected a frame number 0..100000000");
    } else {
      a.frame = static_cast<int>(fr->get<int64_t>());
    }
    static const char* kinds[] = {"button", "axis", "key", "touch", "mouse", "mouseButton", "focus"};
    const char* kind = nullptr;
    int nKinds = 0;
    for (const char* k : kinds)
      if (e.contains(k)) {
        kind = k;
        ++nKinds;
      }
    // Without exactly one kind it is unclear which other fields belong here, so the entry is
    // skipped instead of producing misleading messages.
    if (nKinds != 1) {
      c.Error("", nKinds == 0 ? "needs one of button, axis, key, touch, mouse, mouseButton, focus"
                              : "has more than one of button, axis, key, touch, mouse, mouseButton, focus");
      continue;
    }
    std::string k = kind;
    // Each branch below adds the fields of its kind, and the loop after them rejects the rest. A
    // "value" on a button entry is therefore an error, and a new field has to be added here as
    // well.
    std::vector<std::string> allowed = {"frame", "comment", k};
    if (k == "button") {
      a.kind = InputAction::Kind::Button;
      GetName(e[k], "button", a.name, c);
      GetBool(e, "down", a.down, c);
      allowed.push_back("down");
    } else if (k == "axis") {
      a.kind = InputAction::Kind::Axis;
      GetName(e[k], "axis", a.name, c);
      allowed.push_back("value");
      // The presence test is required: e is const, and operator[] on a const object must not be
      // used with a missing key.
      if (!e.contains("value")) c.Error("value", "missing (a number in [-1, 1])");
      else if (GetNumber(e["value"], "value", a.value, c) && (a.value < -1 || a.value > 1))
        c.Error("value", "expected a number in [-1, 1]");
    } else if (k == "key") {
      a.kind = InputAction::Kind::Key;
      if (GetName(e[k], "key", a.name, c) && !IsKeyName(a.name)) c.Error("key", "unknown key \"" + ClipForMessage(a.name) + "\"");
      GetBool(e, "down", a.down, c);
      allowed.push_back("down");
    } else if (k == "touch") {
      a.kind = InputAction::Kind::Touch;
      GetSmallInt(e[k], "touch", 0, 9, a.index, c);
      allowed.insert(allowed.end(), {"phase", "x", "y"});
      static const std::pair<const char*, TouchPhase> phases[] = {{"Began", TouchPhase::Began},
                                                                  {"Moved", TouchPhase::Moved},
                                                                  {"Stationary", TouchPhase::Stationary},
                                                                  {"Ended", TouchPhase::Ended},
                                                                  {"Canceled", TouchPhase::Canceled}};
      // A missing phase, one that is not text and one in the wrong case, such as "began", all end
      // in the same message.
      auto ph = e.find("phase");
      bool found = false;
      if (ph != e.end() && ph->is_string())
        for (auto& [n, p] : phases)
          if (*ph == n) {
            a.phase = p;
            found = true;
          }
      if (!found) c.Error("phase", "expected Began, Moved, Stationary, Ended or Canceled");
      for (const char* axis : {"x", "y"}) {
        if (!e.contains(axis)) {
          c.Error(axis, "missing (screen pixels)");
          continue;
        }
        GetNumber(e[axis], axis, *axis == 'x' ? a.position.x : a.position.y, c);
      }
    } else if (k == "mouse") {
      a.kind = InputAction::Kind::Mouse;
      const json& m = e[k];
      if (!m.is_array() || m.size() != 2) {
        c.Error("mouse", "expected [x, y] in screen pixels");
      } else {
        GetNumber(m[0], "mouse", a.position.x, c);
        GetNumber(m[1], "mouse", a.position.y, c);
      }
      allowed.insert(allowed.end(), {"buttonDown", "buttonUp"});
      // Both are optional. An absent one keeps the action's initial value, and Apply sends no
      // button change for a negative index.
      if (e.contains("buttonDown")) GetSmallInt(e["buttonDown"], "buttonDown", 0, 4, a.buttonDown, c);
      if (e.contains("buttonUp")) GetSmallInt(e["buttonUp"], "buttonUp", 0, 4, a.buttonUp, c);
    } else if (k == "focus") {
      a.kind = InputAction::Kind::Focus;
      // Focus has no field of its own in the action: its flag travels in down, where Apply reads
      // it back.
      GetBool(e, "focus", a.down, c);
    } else {
      // Reached only for "mouseButton", the one kind left over; a kind added to the list above
      // needs its own branch before this one.
      a.kind = InputAction::Kind::MouseButton;
      GetSmallInt(e[k], "mouseButton", 0, 4, a.index, c);
      GetBool(e, "down", a.down, c);
      allowed.push_back("down");
    }
    for (auto it = e.begin(); it != e.end(); ++it)
      if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end())
        c.Error(it.key(), "unknown field for a " + k + " action");
    if (c.ok) m_Actions.push_back(std::move(a));
  }
  // Apply relies on ascending frames. The stable sort keeps entries of the same frame in file
  // order, so a press followed by a release is played in that order.
  std::stable_sort(m_Actions.begin(), m_Actions.end(),
                   [](const InputAction& x, const InputAction& y) { return x.frame < y.frame; });
  return errors.size() == errorsAtStart;
}

bool InputScript::Load(const std::string& path, std::vector<std::string>& errors) {
  // A folder opens as an empty stream and would be reported as broken JSON.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    errors.push_back(path + ": is a folder, not an input script");
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    errors.push_back(path + ": cannot open the input script");
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return Parse(ss.str(), path, errors);
}

// Key names were already checked in Parse, but button and axis names depend on the Input. The
// result comes from ok and not from the size of the list, so it is right even when the list is
// full.
bool InputScript::CheckNames(const Input& input, std::vector<std::string>& errors) const {
  bool ok = true;
  for (auto& a : m_Actions) {
    const char* field = nullptr;
    if (a.kind == InputAction::Kind::Button && !input.HasButton(a.name)) field = "button";
    else if (a.kind == InputAction::Kind::Axis && !input.HasAxis(a.name)) field = "axis";
    if (!field) continue;
    ok = false;
    if (errors.size() < 500)
      errors.push_back(m_File + ": entry " + std::to_string(a.entry) + ": field " + field + ": the scene's input has no " +
                       field + " \"" + ClipForMessage(a.name) + "\"");
  }
  return ok;
}

// Call it for every frame in order: actions of a frame that was skipped are passed over, not
// caught up. With actions at frames 0, 5, 5 and 9, a call for 5 plays both middle ones and leaves
// the cursor at the last. A second call for 5 plays nothing, and a call for 0 starts over.
void InputScript::Apply(int frame, Input& input) const {
  // Frames only move forward in a run; a restart from an earlier frame rewinds.
  if (m_Cursor > 0 && m_Cursor <= m_Actions.size() && m_Actions[m_Cursor - 1].frame > frame) m_Cursor = 0;
  while (m_Cursor < m_Actions.size() && m_Actions[m_Cursor].frame < frame) ++m_Cursor;
  for (; m_Cursor < m_Actions.size() && m_Actions[m_Cursor].frame == frame; ++m_Cursor) {
    const InputAction& a = m_Actions[m_Cursor];
    switch (a.kind) {
      case InputAction::Kind::Button: input.SetButton(a.name, a.down); break;
      case InputAction::Kind::Axis: input.SetAxis(a.name, a.value); break;
      case InputAction::Kind::Key: input.SetKey(a.name, a.down); break;
      case InputAction::Kind::Touch: input.SetTouch(a.index, a.phase, a.position); break;
      case InputAction::Kind::Mouse:
        // The position goes first so that a button change in the same entry happens at the new
        // place; a press is sent before a release.
        input.SetMouse(a.position);
        if (a.buttonDown >= 0) input.SetMouseButton(a.buttonDown, true);
        if (a.buttonUp >= 0) input.SetMouseButton(a.buttonUp, false);
        break;
      case InputAction::Kind::MouseButton: input.SetMouseButton(a.index, a.down); break;
      case InputAction::Kind::Focus: input.SetFocus(a.down); break;
    }
  }
}

}  // namespace bw
