// Note data of the music prototype: notes on a grid of sixteenth ticks, patterns whose
// notes come from plugins (small note sets merged and sorted), and the read position the
// beat manager walks. Patterns are data assets: components on scene objects, referenced
// by the loops that arrange them and copied (Clone) before the running game changes them.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/core.h"

namespace bw {

template <class T>
class RecordBuilder;

struct Note {
  int startTick = 0;  // tick within its pattern
  float velocity = 1;
  static void Describe(RecordBuilder<Note>& t);
  bool operator==(const Note& o) const { return startTick == o.startTick && velocity == o.velocity; }
};

class PatternAsset : public Component {
 public:
  int sixteenthNotesPerBeat = 4;
  int beatsPerBar = 4;
  int barPerPattern = 8;
  std::vector<Note> _noteList;  // kept sorted by start tick

  // Sizes are scene data; each is taken as at least 0 and at most kMaxSize, so the
  // lengths never overflow.
  static constexpr int kMaxSize = 64;
  int LenBeat() const { return Size(sixteenthNotesPerBeat); }
  int LenBar() const { return LenBeat() * Size(beatsPerBar); }
  int LenPattern() const { return LenBar() * Size(barPerPattern); }
  static int Size(int v) { return v < 0 ? 0 : v > kMaxSize ? kMaxSize : v; }
  int Length() const { return LenPattern(); }

  void AddNote(const Note& note) { _noteList.push_back(note); }
  // Removes the first equal note; false when there is none.
  bool RemoveNote(const Note& note);
  void ClearAllNotes() { _noteList.clear(); }
  void SortNote();
  std::vector<Note>& NoteList() { return _noteList; }
  const std::vector<Note>& NoteList() const { return _noteList; }

  void OnEnable() override { SortNote(); }
};

// A note set merged into patterns.
class PatternPlugin : public PatternAsset {};

class Pattern : public PatternAsset {
 public:
  std::vector<Ref<PatternPlugin>> plugins;

  void ReloadAllPlugins();
  void AppendPlugin(int num);
  void AddPlugin(PatternPlugin* plugin);
  // The read position goes to the first note starting at `tick` or later.
  void SetCurrentTick(int tick);
  // The notes from the read position that start at `targetTick` or earlier, in order;
  // the read position moves past them.
  std::vector<Note> ForwardCheckTick(int targetTick);
  int readPosition() const { return _noteListPointer; }
  // A copy of this asset on a new scene object under `parent` (null: a root object).
  Pattern* Clone(Transform* parent = nullptr) const;

  void OnEnable() override { ReloadAllPlugins(); }

 private:
  int _noteListPointer = 0;
};

}  // namespace bw
