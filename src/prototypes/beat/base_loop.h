// The older grid form of a music loop: one value per track (0 = no note) for every tick
// of the loop. Enabling it computes its lengths and writes a demonstration rhythm.
#pragma once

#include <vector>

#include "platform/scene/core.h"

namespace bw {

class BaseLoop : public Component {
 public:
  struct MinBeat {
    int track[3] = {0, 0, 0};
  };

  static constexpr long long kMaxLoopTicks = 1 << 20;

  bool isCache = true;
  float BPM = 120;
  int sixteenthNotesPreBeat = 4;
  int beatsPreBar = 4;
  int barPrePattern = 8;
  int PatternCount = 16;
  int m_lenBeat = 0, m_lenBar = 0, m_lenPattern = 0, m_lenLoop = 0;
  std::vector<MinBeat> m_loopData;

  std::vector<MinBeat> EmptyPattern() const;
  void ClearAllNotes();
  void SetLoopNote(int pos, int track, int value) { SetNote(m_loopData, pos, track, value); }
  void SetNote(std::vector<MinBeat>& refPattern, int pos, int track, int value);
  void SetLoopBeat(int beatPos, bool addictive, const MinBeat& beat) { SetBeat(beatPos, beat, addictive, m_loopData); }
  // An additive write only adds notes (a source value of 0 leaves the destination); a
  // plain one replaces them.
  void SetBeat(int beatPos, const MinBeat& beat, bool addictive, std::vector<MinBeat>& refPattern);
  void SetLoopBeatSlice(const std::vector<MinBeat>& slice, int startBeat, bool addictive) {
    SetBeatSlice(slice, startBeat, addictive, m_loopData);
  }
  void SetBeatSlice(const std::vector<MinBeat>& slice, int startBeat, bool addictive, std::vector<MinBeat>& refPattern);
  void SetPattern(const std::vector<MinBeat>& pattern, int patternPos, bool addictive, std::vector<MinBeat>& refPattern);
  void ClearLoopPattern(int patternPos) { ClearLoopPattern(patternPos, m_loopData); }
  void ClearLoopPattern(int patternPos, std::vector<MinBeat>& refPattern);
  int GetLenLoop() const { return m_lenLoop; }
  int GetNote(int i, int j) const;
  void SetLoopPattern(const std::vector<MinBeat>& pattern, int startPatternPos, int patternLoopGap, bool additive);

  void OnEnable() override;
};

}  // namespace bw
