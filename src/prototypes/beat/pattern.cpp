/*
 * Merges the notes of a pattern's plugins into one list and reads that list out by tick.
 * ReloadAllPlugins rebuilds the list, sorts it and rewinds the read position. SetCurrentTick and
 * ForwardCheckTick then move that position, and both depend on the list being sorted by start
 * tick.
 */
#include "prototypes/beat/pattern.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

void Note::Describe(RecordBuilder<Note>& t) {
  BW_FIELDS(t, startTick, velocity);
}

// Tick and velocity must both match exactly.
bool PatternAsset::RemoveNote(const Note& note) {
  auto it = std::find(_noteList.begin(), _noteList.end(), note);
  if (it == _noteList.end()) return false;
  _noteList.erase(it);
  return true;
}

void PatternAsset::SortNote() {
  // Stable, so notes sharing a tick keep the order their plugins gave them.
  std::stable_sort(_noteList.begin(), _noteList.end(),
                   [](const Note& a, const Note& b) { return a.startTick < b.startTick; });
}

// The list is rebuilt from nothing, so notes put straight into a pattern are lost here, also when
// it is enabled. Anything meant to last belongs in a plugin.
void Pattern::ReloadAllPlugins() {
  ClearAllNotes();
  for (int i = 0; i < static_cast<int>(plugins.size()); ++i) AppendPlugin(i);
  SortNote();
  _noteListPointer = 0;
}

// Adds at the end without sorting; a caller has to run SortNote before reading by tick. A bad
// index or an empty reference is logged and skipped.
void Pattern::AppendPlugin(int num) {
  if (num < 0 || num >= static_cast<int>(plugins.size())) {
    log::Error("Plugin " + std::to_string(num) + " is out of range");
    return;
  }
  const PatternPlugin* p = plugins[static_cast<size_t>(num)].get();
  if (!p) {
    log::Error("Plugin " + std::to_string(num) + " on " + name() + " is unavailable");
    return;
  }
  // A pattern may list itself through a plugin that is the same object; copy first.
  std::vector<Note> notes = p->NoteList();
  _noteList.insert(_noteList.end(), notes.begin(), notes.end());
}

// The reload also rewinds the read position to 0, so a reader in mid-pattern must seek again.
void Pattern::AddPlugin(PatternPlugin* plugin) {
  plugins.emplace_back(plugin);
  ReloadAllPlugins();
}

// With notes at 0, 4, 4 and 8, tick 4 sets the position to 1; ForwardCheckTick(4) then returns
// both notes at 4 and leaves it at 3. Past the last note the position equals the list size, and
// nothing more is read.
void Pattern::SetCurrentTick(int tick) {
  auto it = std::find_if(_noteList.begin(), _noteList.end(), [tick](const Note& n) { return n.startTick >= tick; });
  _noteListPointer = static_cast<int>(it - _noteList.begin());
}

std::vector<Note> Pattern::ForwardCheckTick(int targetTick) {
  std::vector<Note> out;
  const int n = static_cast<int>(_noteList.size());
  while (_noteListPointer < n && _noteList[static_cast<size_t>(_noteListPointer)].startTick <= targetTick)
    out.push_back(_noteList[static_cast<size_t>(_noteListPointer++)]);
  return out;
}

Pattern* Pattern::Clone(Transform* parent) const {
  GameObject* copy = scene().Instantiate(gameObject(), parent);
  return copy ? copy->GetComponent<Pattern>() : nullptr;
}

BW_COMPONENT(PatternAsset, order::Default) {
  BW_FIELDS(t, sixteenthNotesPerBeat, beatsPerBar, barPerPattern, _noteList);
}

BW_COMPONENT(PatternPlugin, order::Default) {
  BW_FIELDS(t, sixteenthNotesPerBeat, beatsPerBar, barPerPattern, _noteList);
}

BW_COMPONENT(Pattern, order::Default) {
  BW_FIELDS(t, sixteenthNotesPerBeat, beatsPerBar, barPerPattern, _noteList, plugins);
}

}  // namespace bw
