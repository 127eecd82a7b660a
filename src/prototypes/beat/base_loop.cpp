/*
 * Lays out a music loop as a flat array of ticks with three track values each, and fills it with a
 * starting rhythm. OnEnable has to come first, since it derives the lengths and sizes the array
 * that the loop writers use. A pattern write turns its position into a start tick, passes through
 * the slice writer and ends in SetBeat, which merges or replaces one tick. The same writers serve
 * a loose pattern or the loop itself, depending on the vector passed in.
 */
#include "prototypes/beat/base_loop.h"

#include <string>

#include "platform/base/log.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

void BaseLoop::OnEnable() {
  // Sizes are scene data: computed wide, so a huge or negative grid is refused instead of
  // overflowing or allocating without bound.
  const long long beat = sixteenthNotesPreBeat, bar = beat * beatsPreBar, pattern = bar * barPrePattern;
  // With the default sizes this runs 4 ticks a beat, 16 a bar, 128 a pattern and 2048 a loop.
  const long long loop = pattern * PatternCount;
  // Each partial product is tested because two negative sizes cancel out: -4 ticks a beat and -4
  // beats a bar still give a bar of 16, and only beat < 0 catches it.
  if (beat < 0 || bar < 0 || pattern < 0 || loop < 0 || loop > kMaxLoopTicks) {
    log::Error(name() + "'s loop of " + std::to_string(loop) + " ticks is out of range!");
    m_lenBeat = m_lenBar = m_lenPattern = m_lenLoop = 0;
    return;
  }
  m_lenBeat = static_cast<int>(beat);
  m_lenBar = static_cast<int>(bar);
  m_lenPattern = static_cast<int>(pattern);
  m_lenLoop = static_cast<int>(loop);
  if (m_lenLoop == 0) log::Error(name() + "'s loopLength is 0!");
  // The array only grows here, so it can stay longer than m_lenLoop after the sizes shrink.
  if (static_cast<int>(m_loopData.size()) < m_lenLoop) m_loopData.resize(static_cast<size_t>(m_lenLoop));
  if (isCache)
    for (int i = 0; i < PatternCount; ++i) ClearLoopPattern(i);

  std::vector<MinBeat> first = EmptyPattern();
  // Pairs of tick and track, written for a pattern of 128 ticks; in a shorter one SetNote logs and
  // skips the ticks that don't fit.
  const int firstNotes[][2] = {{0, 0}, {16, 1}, {32, 0}, {48, 1}, {64, 0}, {80, 1}, {96, 0}, {112, 1}, {120, 1}};
  for (auto& n : firstNotes) SetNote(first, n[0], n[1], 1);
  SetLoopPattern(first, 0, 1, false);

  std::vector<MinBeat> second = EmptyPattern();
  const int secondNotes[][2] = {{24, 1}, {72, 1}, {104, 0}};
  for (auto& n : secondNotes) SetNote(second, n[0], n[1], 1);
  // Starts at slot 3 and steps by 4, so 16 patterns get it at 3, 7, 11 and 15. It has to be
  // additive, or its empty ticks would wipe the first rhythm there.
  SetLoopPattern(second, 3, 4, true);

  // A fill kept for later arrangements; not placed.
  std::vector<MinBeat> fill = EmptyPattern();
  for (int tick = 116; tick <= 126; tick += 2) SetNote(fill, tick, 0, 1);
}

std::vector<BaseLoop::MinBeat> BaseLoop::EmptyPattern() const {
  return std::vector<MinBeat>(static_cast<size_t>(m_lenPattern > 0 ? m_lenPattern : 0));
}

void BaseLoop::ClearAllNotes() {
  for (auto& b : m_loopData) b = MinBeat{};
}

void BaseLoop::SetNote(std::vector<MinBeat>& refPattern, int pos, int track, int value) {
  if (pos < 0 || pos >= static_cast<int>(refPattern.size()) || track < 0 || track >= 3) {
    log::Error("SetNote(" + std::to_string(pos) + "+" + std::to_string(track) + ") out of range!");
    return;
  }
  refPattern[static_cast<size_t>(pos)].track[track] = value;
}

void BaseLoop::SetBeat(int beatPos, const MinBeat& beat, bool addictive, std::vector<MinBeat>& refPattern) {
  if (beatPos < 0 || beatPos >= static_cast<int>(refPattern.size())) {
    log::Error("SetBeat(" + std::to_string(beatPos) + ") out of range!");
    return;
  }
  MinBeat& dst = refPattern[static_cast<size_t>(beatPos)];
  for (int t = 0; t < 3; ++t)
    if (!addictive || beat.track[t] != 0) dst.track[t] = beat.track[t];
}

void BaseLoop::SetBeatSlice(const std::vector<MinBeat>& slice, int startBeat, bool addictive,
                            std::vector<MinBeat>& refPattern) {
  // A negative start moves the whole slice to tick 0 instead of cutting off its head. A tail that
  // runs past the end is dropped without an error, because the loop stops before SetBeat would
  // refuse it.
  if (startBeat < 0) startBeat = 0;
  for (size_t i = 0; i < slice.size() && startBeat + static_cast<long long>(i) < static_cast<long long>(refPattern.size()); ++i)
    SetBeat(startBeat + static_cast<int>(i), slice[i], addictive, refPattern);
}

void BaseLoop::SetPattern(const std::vector<MinBeat>& pattern, int patternPos, bool addictive,
                          std::vector<MinBeat>& refPattern) {
  SetBeatSlice(pattern, patternPos * m_lenPattern, addictive, refPattern);
}

void BaseLoop::ClearLoopPattern(int patternPos, std::vector<MinBeat>& refPattern) {
  // The write must be a plain one: additive zeros would leave the old notes standing.
  SetPattern(EmptyPattern(), patternPos, false, refPattern);
}

// An index out of range returns 0, the same as a tick without a note, so only the log tells them
// apart.
int BaseLoop::GetNote(int i, int j) const {
  if (i < 0 || i >= static_cast<int>(m_loopData.size()) || j < 0 || j >= 3) {
    log::Error("GetNote(" + std::to_string(i) + "+" + std::to_string(j) + ") out of range!");
    return 0;
  }
  return m_loopData[static_cast<size_t>(i)].track[j];
}

void BaseLoop::SetLoopPattern(const std::vector<MinBeat>& pattern, int startPatternPos, int patternLoopGap,
                              bool additive) {
  if (startPatternPos < 0 || startPatternPos >= PatternCount) {
    log::Error(name() + " SetLoopPattern out of range!");
    return;
  }
  for (int p = startPatternPos; p < PatternCount; p += patternLoopGap) {
    SetPattern(pattern, p, additive, m_loopData);
    // A gap of zero or less would never move p forward, so the pattern is placed once and the loop
    // ends.
    if (patternLoopGap <= 0) break;
  }
}

BW_COMPONENT(BaseLoop, order::Default) {
  BW_FIELDS(t, isCache, BPM, sixteenthNotesPreBeat, beatsPreBar, barPrePattern, PatternCount);
}

}  // namespace bw
