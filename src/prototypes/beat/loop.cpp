/*
 * Lays patterns out on a grid of tracks and slots and looks up the notes that start at a loop
 * tick. InstantiatePatterns has to run before PatternAt or GetNotes can find anything it places,
 * and it changes the object it runs on. The lookups divide a loop tick by the intro pattern's
 * length: the quotient is the slot, the remainder the tick inside that slot's pattern. One pattern
 * object usually sits in many slots, so its read position is shared between them.
 */
#include "prototypes/beat/loop.h"

#include "platform/base/log.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

// With 16 slots, position 1 and a repeat count of 2 this writes slots 1, 3, 5 and so on up to 15.
// Slots in between keep what they had, so later calls can overlay earlier ones. A position outside
// the track changes nothing.
void Loop::Track::SetPattern(Pattern* pattern, int pos, int repeatCount) {
  if (pos < 0 || pos >= patternCount) {
    log::Warning("SetPattern out of range!");
    return;
  }
  if (static_cast<int>(PatternList.size()) < patternCount) PatternList.resize(static_cast<size_t>(patternCount));
  for (int i = pos; i < patternCount; i += repeatCount) {
    PatternList[static_cast<size_t>(i)].Reset(pattern);
    // A step of 0 would loop forever and a negative one would run below slot 0.
    if (repeatCount <= 0) break;
  }
}

void Loop::Track::Describe(RecordBuilder<Track>& t) {
  BW_FIELDS(t, patternCount, PatternList);
}

void Loop::CheckSizes() {
  auto check = [this](int& v, int max, const char* field) {
    if (v >= 0 && v <= max) return;
    log::Error("Loop " + name() + ": " + field + " " + std::to_string(v) + " is outside 0.." + std::to_string(max));
    // Out-of-range values go to the nearer end: -3 becomes 0, and a patternCount of 2000 becomes
    // 1024.
    v = v < 0 ? 0 : max;
  };
  check(trackNum, kMaxTracks, "trackNum");
  check(patternCount, kMaxSlots, "patternCount");
}

// With the default sizes this is 16 slots of 4 * 4 * 8 = 128 ticks, 2048 in all. At the upper
// limits it is 1024 * 64 * 64 * 64, about 268 million, which still fits an int, provided
// CheckSizes has run.
int Loop::LenLoop() const {
  return introPattern ? patternCount * introPattern->LenPattern() : 0;
}

Loop* Loop::Clone(Transform* parent) const {
  GameObject* copy = scene().Instantiate(gameObject(), parent);
  return copy ? copy->GetComponent<Loop>() : nullptr;
}

void Loop::InstantiatePatterns() {
  Transform* home = &transform();
  CheckSizes();
  if (!introPattern) {
    log::Error("Loop " + name() + " needs an introPattern");
    return;
  }
  // Cloned from the intro pattern so that a silent slot has the same length as the grid.
  Pattern* empty = introPattern->Clone(home);
  empty->ClearAllNotes();
  // Its plugins would refill it the next time it is enabled.
  empty->plugins.clear();
  _emptyPattern.Reset(empty);

  // Tracks already in the arrangement are kept; only missing ones are added, with silence in each
  // slot.
  while (static_cast<int>(arrangement.size()) < trackNum) {
    Track track;
    track.patternCount = patternCount;
    track.PatternList.assign(static_cast<size_t>(patternCount), Ref<Pattern>(empty));
    arrangement.push_back(std::move(track));
  }

  // The lists are redirected to private copies before anything is placed, so a later AddPlugin
  // reaches the arranged pattern and leaves the original asset alone.
  for (auto* list : {&normalPatterns, &rarePatterns, &superRarePatterns})
    for (int i = 0; i < trackNum && i < static_cast<int>(list->size()); ++i)
      if (Pattern* p = (*list)[static_cast<size_t>(i)].get()) (*list)[static_cast<size_t>(i)].Reset(p->Clone(home));

  // The order matters, because each layer overwrites the one before. With 16 slots and all three
  // lists filled, normal keeps the even slots, rare gets 1, 3, 5, 9, 11 and 13, and super-rare
  // takes 7 and 15. A null list entry is placed too and makes its slots silent.
  for (int j = 0; j < trackNum; ++j) {
    Track& track = arrangement[static_cast<size_t>(j)];
    auto entry = [j](std::vector<Ref<Pattern>>& list) -> Pattern* {
      return j < static_cast<int>(list.size()) ? list[static_cast<size_t>(j)].get() : nullptr;
    };
    if (j < static_cast<int>(normalPatterns.size())) track.SetPattern(entry(normalPatterns), 0, 1);
    if (j < static_cast<int>(rarePatterns.size())) track.SetPattern(entry(rarePatterns), 1, 2);
    if (j < static_cast<int>(superRarePatterns.size())) track.SetPattern(entry(superRarePatterns), 7, 8);
  }
}

// For patterns of 128 ticks, tick 300 falls in slot 2.
Pattern* Loop::PatternAt(int track, int tick) const {
  if (track < 0 || track >= trackNum || track >= static_cast<int>(arrangement.size()) || !introPattern) return nullptr;
  const int len = introPattern->LenPattern();
  if (len <= 0 || tick < 0) return nullptr;
  const Track& t = arrangement[static_cast<size_t>(track)];
  const int slot = tick / len;
  if (slot >= static_cast<int>(t.PatternList.size())) return nullptr;
  return t.PatternList[static_cast<size_t>(slot)].get();
}

std::vector<Note> Loop::GetNotes(int track, int tick) {
  if (track < 0 || track >= trackNum) {
    log::Error("Track " + std::to_string(track) + " out of range!");
    return {};
  }
  Pattern* p = PatternAt(track, tick);
  if (!p) return {};
  // PatternAt returned a pattern, so the intro pattern exists and its length is above 0. Tick 300
  // gives local tick 44 here.
  const int local = tick % introPattern->LenPattern();
  // Seeking first drops notes before the local tick, and the forward check stops after it, so
  // together they return just the notes starting on it, wherever an earlier lookup left the read
  // position.
  p->SetCurrentTick(local);
  return p->ForwardCheckTick(local);
}

std::vector<Ref<Pattern>>* Loop::List(PatternType type) {
  switch (type) {
    case PatternType::NORMAL: return &normalPatterns;
    case PatternType::RARE: return &rarePatterns;
    case PatternType::SUPERRARE: return &superRarePatterns;
  }
  return nullptr;
}

void Loop::AddPlugin(PatternType type, int track, PatternPlugin* plugin) {
  auto* list = List(type);
  if (!list || track < 0 || track >= static_cast<int>(list->size())) return;
  if (Pattern* p = (*list)[static_cast<size_t>(track)].get()) p->AddPlugin(plugin);
}

BW_COMPONENT(Loop, order::Default) {
  BW_FIELDS(t, trackNum, arrangement, patternCount, introPattern, normalPatterns, rarePatterns,
               superRarePatterns, useIntroPattern);
}

}  // namespace bw
