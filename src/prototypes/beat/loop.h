// A music loop: tracks of pattern slots. Normal, rare and super-rare patterns fill each
// track in a fixed rhythm of slots; the intro pattern gives the grid sizes of the whole
// loop. A data asset; the beat manager runs a private copy (Clone) and arranges that.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/core.h"
#include "prototypes/beat/pattern.h"

namespace bw {

enum class PatternType : int { NORMAL = 0, RARE = 1, SUPERRARE = 2 };

class Loop : public Component {
 public:
  struct Track {
    int patternCount = 0;
    std::vector<Ref<Pattern>> PatternList;
    // Puts `pattern` in slot `pos`, then every `repeatCount` slots after it (once for a
    // repeat count of 0 or less).
    void SetPattern(Pattern* pattern, int pos, int repeatCount);
    static void Describe(RecordBuilder<Track>& t);
  };

  int trackNum = 3;
  std::vector<Track> arrangement;
  int patternCount = 16;
  Ref<Pattern> introPattern;
  std::vector<Ref<Pattern>> normalPatterns;
  std::vector<Ref<Pattern>> rarePatterns;
  std::vector<Ref<Pattern>> superRarePatterns;
  bool useIntroPattern = false;
  Ref<Pattern> _emptyPattern;

  static constexpr int kMaxTracks = 16;
  static constexpr int kMaxSlots = 1024;

  int LenLoop() const;
  // Brings trackNum and patternCount into range, with an error naming the field.
  void CheckSizes();
  // Builds the arrangement; run on the running copy, as it copies the patterns it places
  // under this object.
  void InstantiatePatterns();
  // The notes of `track` starting exactly at loop tick `tick`.
  std::vector<Note> GetNotes(int track, int tick);
  void AddPlugin(PatternType type, int track, PatternPlugin* plugin);
  // The pattern in the slot that loop tick `tick` falls in (null when empty or outside).
  Pattern* PatternAt(int track, int tick) const;
  // A copy of this asset (its pattern references still point at the originals).
  Loop* Clone(Transform* parent = nullptr) const;

 private:
  std::vector<Ref<Pattern>>* List(PatternType type);
};

}  // namespace bw
