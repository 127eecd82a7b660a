// The music prototype's clock, beat manager and note data, on real scenes and the real
// mixer (silent device).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/base/log.h"
#include "platform/io/audio.h"
#include "platform/scene/core.h"
#include "prototypes/beat/base_loop.h"
#include "prototypes/beat/beat_manager_old.h"
#include "prototypes/beat/loop.h"
#include "prototypes/beat/pattern.h"
#include "prototypes/beat/simple_ticker.h"

namespace bw {
namespace {

// Checks the timing chain from the bottom up: a ticker turns frame time into numbered ticks, a
// loop maps a tick to a pattern slot and its notes, and the beat manager joins the two with the
// music's speed. Frames are fed by hand, so each expected tick can be worked out from the time
// given. Components that read their fields on being enabled are built on an inactive object and
// activated last. Error cases are checked through the captured log as well as through the values
// left behind.
constexpr float kFrame = 1.0f / 60.0f;

// A ticker on an object whose fields are set before it is created, like a scene file.
SimpleTicker* MakeTicker(Scene& s, bool playOnAwake, float frequency) {
  GameObject* o = s.CreateObject("Ticker");
  // Activating the object last means the component wakes with the fields below already in place
  // instead of its defaults.
  o->SetActive(false);
  auto* t = o->AddComponent<SimpleTicker>();
  t->playOnAwake = playOnAwake;
  t->tickFrequent = frequency;
  o->SetActive(true);
  return t;
}

// The handler keeps a pointer to this log, so the log must stay in place for as long as the ticker
// can tick.
struct TickLog {
  std::vector<int> ticks;
  void Attach(SimpleTicker* t) {
    t->OnTickEvent.Subscribe([this](SimpleTicker*, int n) { ticks.push_back(n); });
  }
};

TEST(SimpleTicker, AStoppedTickerTicksZeroAtOnceAndTheNextOneGapLater) {
  Scene s;
  SimpleTicker* t = MakeTicker(s, false, 10);  // a tick every 0.1 s
  TickLog log;
  log.Attach(t);
  s.RunFrame(0.03f);
  EXPECT_TRUE(log.ticks.empty()) << "a stopped ticker waits";
  t->StartTicker();
  s.RunFrame(0.001f);
  ASSERT_EQ(log.ticks, std::vector<int>({0}));
  for (int i = 0; i < 98; ++i) s.RunFrame(0.001f);  // ticker time 0.099
  EXPECT_EQ(log.ticks.size(), 1u);
  // Tick 1 is due at 0.1 on the ticker's own time, not one gap after the frame at 0.001 in which
  // tick 0 was seen.
  s.RunFrame(0.001f);  // 0.1
  EXPECT_EQ(log.ticks, std::vector<int>({0, 1}));
}

TEST(SimpleTicker, TickNumbersWrapAtTheLoopCount) {
  Scene s;
  // At 60 ticks a second a frame of kFrame brings one tick, so the list below reads frame by
  // frame.
  SimpleTicker* t = MakeTicker(s, false, 60);
  t->EnableTickCountLoop(4);
  TickLog log;
  log.Attach(t);
  t->StartTicker();
  for (int i = 0; i < 7; ++i) s.RunFrame(kFrame);
  EXPECT_EQ(log.ticks, std::vector<int>({0, 1, 2, 3, 0, 1, 2}));
  t->DisableTickCountLoop();
  for (int i = 0; i < 3; ++i) s.RunFrame(kFrame);
  // Counting goes on from the last wrapped number: after 2 come 3, 4 and 5.
  EXPECT_EQ(log.ticks.back(), 5);
}

TEST(SimpleTicker, ANewTickerTicksOncePerFrameFromOneUntilItHasAFrequency) {
  Scene s;
  SimpleTicker* t = MakeTicker(s, true, 0.2f);
  TickLog log;
  log.Attach(t);
  for (int i = 0; i < 3; ++i) s.RunFrame(kFrame);
  // A frequency of 0.2 would mean a tick every five seconds, yet each frame ticks: the field alone
  // does not set the pace of a ticker that plays on awake. Its numbers also start at 1, where a
  // stopped and started one begins at 0.
  EXPECT_EQ(log.ticks, std::vector<int>({1, 2, 3}));
  t->SyncTickCount(10);
  s.RunFrame(kFrame);
  // The synced number is the one the next tick reports, so this is 10 and not 11.
  EXPECT_EQ(log.ticks.back(), 10);
  t->PauseTicker();
  s.RunFrame(kFrame);
  EXPECT_EQ(log.ticks.size(), 4u) << "paused";
}

TEST(SimpleTicker, StartingAfterTheTimeWasAdvancedThisFrameAdvancesAgainAndChecks) {
  Scene s;
  SimpleTicker* t = MakeTicker(s, false, 10);
  TickLog log;
  log.Attach(t);
  // Frames no longer move this ticker. They only set the frame's delta, which the calls below add
  // by hand.
  t->useInnerTimer = false;  // driven from outside
  s.RunFrame(0.05f);
  t->UpdatePastTime();  // 0.05, marked as advanced in this frame
  EXPECT_TRUE(log.ticks.empty()) << "advancing alone does not tick";
  t->StartTicker();  // advances once more (0.1) and checks
  EXPECT_EQ(log.ticks, std::vector<int>({0}));
  EXPECT_NEAR(t->m_pastTime, 0.1, 1e-6);
  t->ForwardCheckTick(0.1);  // one gap after tick 0
  EXPECT_EQ(log.ticks, std::vector<int>({0, 1}));
  // The gap is 0.1 s, so several ticks are overdue by now. They are not made up in one call: the
  // caller has to check again for each.
  t->ForwardCheckTick(0.5);  // a long wait gives one tick per check
  EXPECT_EQ(log.ticks, std::vector<int>({0, 1, 2}));
  // Replaying within the same frame starts over and, as the time was advanced in this
  // frame, ticks 0 at once.
  t->ReplayTicker();
  EXPECT_FALSE(t->IsPaused());
  EXPECT_EQ(log.ticks, std::vector<int>({0, 1, 2, 0}));
  EXPECT_EQ(t->GetTickCount(), 0);
}

TEST(SimpleTicker, AZeroFrequencyIsRefusedWithAGapOfOneSecond) {
  Scene s;
  CapturingLogSink logs;
  SimpleTicker* t = MakeTicker(s, false, 4);
  t->SetTickFrequent(0);
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "Ticker's tick frequent cant become 0!"));
  EXPECT_DOUBLE_EQ(t->m_tickGap, 1.0);
  // A stopped ticker with frequency 0 never ticks.
  t->StopTicker();
  TickLog log;
  log.Attach(t);
  t->StartTicker();
  for (int i = 0; i < 120; ++i) s.RunFrame(kFrame);
  // Two seconds of frames bring nothing after the tick 0 of the start, so the fallback gap of one
  // second is not pacing the ticker here; it would have given tick 1.
  EXPECT_EQ(log.ticks, std::vector<int>({0}));
}

TEST(SimpleTicker, TenMinutesAtSixtyFramesASecondStayWithinOneTickOfTheIdeal) {
  Scene s;
  SimpleTicker* t = MakeTicker(s, false, 120.0f * 16 / 60);  // 32 per second
  long long count = 0;
  t->OnTickEvent.Subscribe([&](SimpleTicker*, int) { ++count; });
  t->StartTicker();
  const int frames = 60 * 600;
  for (int i = 0; i < frames; ++i) s.RunFrame(kFrame);
  // The frame length is a float slightly off a sixtieth, so the ideal is worked out from the time
  // really fed in and not from a round 600 s.
  const double elapsed = frames * static_cast<double>(kFrame);
  const long long ideal = static_cast<long long>(std::floor(elapsed * 32)) + 1;  // tick 0 at time 0
  // The ideal is 600 * 32 + 1 = 19201 ticks. A gap is 1.875 frames long, so a ticker that began
  // each gap at the frame where it noticed the last tick would need two frames every time and
  // reach only about 18000. The bound of one tick rules out such drift.
  EXPECT_LE(std::llabs(count - ideal), 1) << count << " ticks against " << ideal;
}

// --- loop data ---------------------------------------------------------------------

struct LoopRig {
  Scene s;
  // The sink is in place before any pattern or loop is built, so errors reported while they are
  // being enabled are caught too.
  CapturingLogSink logs;

  PatternPlugin* Plugin(const char* name, std::vector<int> ticks, float velocity = 1) {
    auto* p = s.CreateObject(name)->AddComponent<PatternPlugin>();
    for (int t : ticks) p->AddNote(Note{t, velocity});
    return p;
  }
  Pattern* MakePattern(const char* name, std::vector<PatternPlugin*> plugins) {
    GameObject* o = s.CreateObject(name);
    o->SetActive(false);
    auto* p = o->AddComponent<Pattern>();
    // Null entries are passed on as they are, which lets a test build a pattern with a broken
    // plugin.
    for (auto* pl : plugins) p->plugins.emplace_back(pl);
    o->SetActive(true);  // enabling reloads the plugins
    return p;
  }
  Loop* MakeLoop(Pattern* intro, std::vector<Pattern*> normal, std::vector<Pattern*> rare = {},
                 std::vector<Pattern*> superRare = {}) {
    // The loop only gets its patterns here. Its arrangement stays empty until InstantiatePatterns
    // is called or a manager runs a copy of it.
    auto* l = s.CreateObject("Loop")->AddComponent<Loop>();
    l->introPattern.Reset(intro);
    for (auto* p : normal) l->normalPatterns.emplace_back(p);
    for (auto* p : rare) l->rarePatterns.emplace_back(p);
    for (auto* p : superRare) l->superRarePatterns.emplace_back(p);
    return l;
  }
};

std::vector<int> Ticks(const std::vector<Note>& notes) {
  std::vector<int> out;
  for (auto& n : notes) out.push_back(n.startTick);
  return out;
}

TEST(Pattern, PluginsAreMergedAndSortedOnReload) {
  LoopRig r;
  Pattern* p = r.MakePattern("Verse", {r.Plugin("Late", {8}), r.Plugin("Early", {0})});
  EXPECT_EQ(Ticks(p->NoteList()), std::vector<int>({0, 8}));
  p->AddNote(Note{3, 1});
  p->ReloadAllPlugins();
  EXPECT_EQ(Ticks(p->NoteList()), std::vector<int>({0, 8})) << "its own notes go: they come from plugins";
  p->AddPlugin(r.Plugin("Mid", {4, 4}));
  // Adding a plugin merges its notes in order at once, with no reload, and two notes on the same
  // tick are both kept.
  EXPECT_EQ(Ticks(p->NoteList()), std::vector<int>({0, 4, 4, 8}));
}

TEST(Pattern, BadPluginsAreReportedAndSkipped) {
  LoopRig r;
  Pattern* p = r.MakePattern("Chorus", {nullptr, r.Plugin("Ok", {2})});
  EXPECT_TRUE(r.logs.Contains(LogLevel::Error, "Plugin 0 on Chorus is unavailable"));
  EXPECT_EQ(Ticks(p->NoteList()), std::vector<int>({2}));
  // The pattern has two plugin entries, the null one included, so 2 is the first index past the
  // end.
  p->AppendPlugin(2);
  EXPECT_TRUE(r.logs.Contains(LogLevel::Error, "Plugin 2 is out of range"));
  p->AppendPlugin(-1);
  EXPECT_TRUE(r.logs.Contains(LogLevel::Error, "Plugin -1 is out of range"));
}

TEST(Pattern, ReadingWalksTheNotesUpToATick) {
  LoopRig r;
  Pattern* p = r.MakePattern("P", {r.Plugin("A", {0, 2, 2, 5, 9})});
  // This puts the read position on the first note at or after tick 2, which skips the note at 0.
  // Each check then returns the notes up to and including its tick and moves past them, so no note
  // is given twice.
  p->SetCurrentTick(2);
  EXPECT_EQ(Ticks(p->ForwardCheckTick(2)), std::vector<int>({2, 2}));
  EXPECT_TRUE(p->ForwardCheckTick(4).empty());
  EXPECT_EQ(Ticks(p->ForwardCheckTick(100)), std::vector<int>({5, 9}));
  EXPECT_TRUE(p->ForwardCheckTick(1000).empty()) << "past the end";
  p->SetCurrentTick(10);
  // The position is an index into the notes: 5 is one past the last of the five, as no note lies
  // at or after tick 10.
  EXPECT_EQ(p->readPosition(), 5);
}

TEST(Loop, NormalRareAndSuperRarePatternsFollowTheirSlotRhythm) {
  LoopRig r;
  Pattern* intro = r.MakePattern("Intro", {});
  Pattern* normal = r.MakePattern("Normal", {r.Plugin("n", {0})});
  Pattern* rare = r.MakePattern("Rare", {r.Plugin("r", {1})});
  Pattern* superRare = r.MakePattern("Super", {r.Plugin("s", {2})});
  Loop* loop = r.MakeLoop(intro, {normal}, {rare}, {superRare});
  loop->InstantiatePatterns();
  ASSERT_EQ(loop->arrangement.size(), 3u);
  // This is a reference into the running arrangement, so the plugin added further down shows
  // through it.
  const auto& slots = loop->arrangement[0].PatternList;
  ASSERT_EQ(slots.size(), 16u);
  struct Case { int slot; const char* name; };
  // The slots checked show the layering: even ones are normal, odd ones rare, and super rare takes
  // 7 and 15, although those are odd as well.
  for (Case c : {Case{0, "Normal"}, Case{1, "Rare"}, Case{2, "Normal"}, Case{3, "Rare"}, Case{7, "Super"},
                 Case{8, "Normal"}, Case{13, "Rare"}, Case{15, "Super"}})
    EXPECT_EQ(slots[static_cast<size_t>(c.slot)]->name(), c.name) << "slot " << c.slot;
  // The running arrangement holds copies; the assets stay as they were.
  EXPECT_NE(slots[0].get(), normal);
  // Instantiating also points the loop's own list at the copies. That is how AddPlugin, which
  // names a pattern by type and index, reaches the one being played.
  EXPECT_EQ(loop->normalPatterns[0].get(), slots[0].get());
  loop->AddPlugin(PatternType::NORMAL, 0, r.Plugin("extra", {6}));
  EXPECT_EQ(Ticks(slots[0]->NoteList()), std::vector<int>({0, 6}));
  EXPECT_EQ(Ticks(normal->NoteList()), std::vector<int>({0}));
  // Tracks without patterns hold the empty copy of the intro.
  EXPECT_EQ(loop->arrangement[2].PatternList[5].get(), loop->_emptyPattern.get());
  EXPECT_TRUE(loop->_emptyPattern->NoteList().empty());
  // 16 slots of 128 ticks each, where a pattern is 8 bars of 4 beats of 4 ticks.
  EXPECT_EQ(loop->LenLoop(), 2048);
}

TEST(Loop, GetNotesReadsTheSlotOfTheTickAtItsLocalTick) {
  LoopRig r;
  Pattern* intro = r.MakePattern("Intro", {});
  Pattern* normal = r.MakePattern("Normal", {r.Plugin("n", {2}, 0.25f)});
  Pattern* rare = r.MakePattern("Rare", {r.Plugin("r", {2, 3}, 0.75f)});
  Loop* loop = r.MakeLoop(intro, {normal}, {rare});
  loop->InstantiatePatterns();
  // 130 = 1 * 128 + 2. Only the note on that very tick is returned, not the one at local tick 3.
  std::vector<Note> at130 = loop->GetNotes(0, 130);  // slot 1 (rare), local tick 2
  ASSERT_EQ(at130.size(), 1u);
  EXPECT_FLOAT_EQ(at130[0].velocity, 0.75f);
  // Asking for an earlier tick after a later one works: the read position does not have to move
  // forward.
  EXPECT_FLOAT_EQ(loop->GetNotes(0, 2).at(0).velocity, 0.25f);
  EXPECT_TRUE(loop->GetNotes(0, 129).empty());
  EXPECT_TRUE(loop->GetNotes(1, 130).empty()) << "an empty track";
  EXPECT_TRUE(loop->GetNotes(5, 130).empty());
  EXPECT_TRUE(r.logs.Contains(LogLevel::Error, "Track 5 out of range!"));
  // 5000 / 128 gives slot 39, and the track ends at slot 15.
  EXPECT_TRUE(loop->GetNotes(0, 5000).empty()) << "past the last slot";
}

TEST(Loop, TrackPlacementOutsideItsSlotsIsRefused) {
  LoopRig r;
  Pattern* p = r.MakePattern("P", {});
  Loop::Track track;
  track.patternCount = 4;
  // With four slots the valid starts are 0 to 3, so 4 is the first one refused.
  track.SetPattern(p, 4, 1);
  EXPECT_TRUE(r.logs.Contains("SetPattern out of range!"));
  track.SetPattern(p, -1, 1);
  for (auto& slot : track.PatternList) EXPECT_FALSE(slot);
  // The last argument is the step between placements. A step of 0 places the pattern a single
  // time, where a step of 1 would fill slots 1 to 3.
  track.SetPattern(p, 1, 0);  // once
  ASSERT_EQ(track.PatternList.size(), 4u);
  EXPECT_FALSE(track.PatternList[0]);
  EXPECT_EQ(track.PatternList[1].get(), p);
  EXPECT_FALSE(track.PatternList[2]);
}

TEST(Loop, SizesOutsideTheirRangeAreReportedAndBroughtIn) {
  LoopRig r;
  Pattern* intro = r.MakePattern("Intro", {});
  // Multiplied as they stand, sizes like these would overflow an int, so each is limited before
  // the length is worked out.
  intro->barPerPattern = 1 << 30;
  intro->beatsPerBar = -3;
  EXPECT_EQ(intro->LenPattern(), 0) << "a negative size makes no grid";
  intro->beatsPerBar = 1 << 30;
  EXPECT_EQ(intro->LenPattern(), 4 * 64 * 64) << "huge sizes stop at 64";
  // The loop takes its grid from the intro pattern, so ordinary sizes are put back before it is
  // built.
  intro->beatsPerBar = 4;
  intro->barPerPattern = 8;
  Loop* loop = r.MakeLoop(intro, {});
  loop->trackNum = 100000;
  loop->patternCount = -5;
  loop->InstantiatePatterns();
  EXPECT_TRUE(r.logs.Contains(LogLevel::Error, "Loop Loop: trackNum 100000 is outside 0..16"));
  EXPECT_TRUE(r.logs.Contains(LogLevel::Error, "Loop Loop: patternCount -5 is outside 0..1024"));
  EXPECT_EQ(loop->arrangement.size(), 16u);
  // The negative slot count became 0, so the loop has 16 tracks but no length, and reading a valid
  // track gives no notes.
  EXPECT_EQ(loop->LenLoop(), 0);
  EXPECT_TRUE(loop->GetNotes(3, 0).empty());
}

// --- the older grid form -----------------------------------------------------------

TEST(BaseLoop, EnablingWritesTheDemonstrationRhythm) {
  Scene s;
  // The object is active, so the component is enabled with its default sizes and has written its
  // rhythm before the next line.
  auto* b = s.CreateObject("Grid")->AddComponent<BaseLoop>();
  EXPECT_EQ(b->GetLenLoop(), 2048);
  struct Case { int tick, track, value; };
  // The rhythm varies from pattern to pattern. Tick 24 on track 1 is silent in the first pattern
  // but set in the fourth (3 * 128 + 24 = 408), and tick 104 on track 0 sounds in the eighth
  // pattern but not in the ninth.
  for (Case c : {Case{0, 0, 1}, Case{16, 1, 1}, Case{120, 1, 1}, Case{128 + 112, 1, 1}, Case{24, 1, 0},
                 Case{3 * 128 + 24, 1, 1}, Case{7 * 128 + 104, 0, 1}, Case{8 * 128 + 104, 0, 0}, Case{116, 0, 0}})
    EXPECT_EQ(b->GetNote(c.tick, c.track), c.value) << "tick " << c.tick << " track " << c.track;
}

TEST(BaseLoop, AdditiveBeatsOnlyAddNotes) {
  Scene s;
  CapturingLogSink logs;
  auto* b = s.CreateObject("Grid")->AddComponent<BaseLoop>();
  BaseLoop::MinBeat src;
  src.track[0] = 0;
  src.track[1] = 5;
  b->SetLoopNote(10, 0, 7);
  b->SetLoopBeat(10, true, src);
  EXPECT_EQ(b->GetNote(10, 0), 7) << "an additive 0 leaves the note";
  EXPECT_EQ(b->GetNote(10, 1), 5);
  b->SetLoopBeat(10, false, src);
  EXPECT_EQ(b->GetNote(10, 0), 0) << "a plain write replaces it";
  // Slices stop at the end of the loop instead of writing past it.
  b->SetLoopBeatSlice(std::vector<BaseLoop::MinBeat>(10, src), 2045, false);
  EXPECT_EQ(b->GetNote(2047, 1), 5);
  EXPECT_EQ(b->GetNote(2048, 1), 0);
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "GetNote(2048+1) out of range!"));
  b->SetLoopNote(3, 3, 1);
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "SetNote(3+3) out of range!"));
  // The loop holds 2048 / 128 = 16 patterns, numbered from 0, so 16 is one past the last.
  b->SetLoopPattern(b->EmptyPattern(), 16, 1, false);
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "Grid SetLoopPattern out of range!"));
}

TEST(BaseLoop, EmptyAndOversizedGridsAreReported) {
  Scene s;
  CapturingLogSink logs;
  GameObject* o = s.CreateObject("Zero");
  o->SetActive(false);
  auto* zero = o->AddComponent<BaseLoop>();
  zero->PatternCount = 0;
  o->SetActive(true);
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "Zero's loopLength is 0!"));
  EXPECT_EQ(zero->GetLenLoop(), 0);
  GameObject* h = s.CreateObject("Huge");
  h->SetActive(false);
  auto* huge = h->AddComponent<BaseLoop>();
  huge->PatternCount = 1 << 30;
  h->SetActive(true);
  // So many patterns of 128 ticks would not fit in an int. The grid is left empty as a whole,
  // where the newer Loop brings its sizes into range.
  EXPECT_EQ(huge->GetLenLoop(), 0);
  EXPECT_TRUE(huge->m_loopData.empty());
}

// --- the beat manager ----------------------------------------------------------------

struct BeatRig : LoopRig {
  SimpleTicker* ticker = nullptr;
  BeatManagerOld* manager = nullptr;
  MusicPack* pack = nullptr;
  std::vector<BeatTickEventArgs> beats;

  // A manager with a ticker, a loop of default sizes and, when asked, a music pack.
  void Build(bool withPack, bool withTicker = true) {
    // The scene gives the ticker the music's rate; the time of its first tick is set
    // when it is stopped.
    ticker = MakeTicker(s, false, 32);
    Pattern* intro = MakePattern("Intro", {});
    Pattern* normal = MakePattern("Drums", {Plugin("kick", {0, 16})});
    Loop* loop = MakeLoop(intro, {normal});
    if (withPack) {
      pack = s.CreateObject("Pack")->AddComponent<MusicPack>();
      pack->audioClip = "bgm";
      pack->BPM = 120;
    }
    GameObject* o = s.CreateObject("Beat");
    // The manager looks for its ticker, loop and pack when it is enabled, so the references have
    // to be set first.
    o->SetActive(false);
    manager = o->AddComponent<BeatManagerOld>();
    if (withTicker) manager->ticker.Reset(ticker);
    manager->loopAsset.Reset(loop);
    if (pack) manager->BGMPack.Reset(pack);
    o->SetActive(true);
    // Subscribing comes after activation, so the list holds only beats raised from here on.
    manager->beatTickEvent.Subscribe([this](BeatManagerOld*, BeatTickEventArgs e) { beats.push_back(e); });
  }
};

TEST(BeatManagerOld, TicksAreClassifiedByTheIntroPatternsSizes) {
  BeatRig r;
  r.Build(false);
  struct Case { int tick; BeatType type; };
  // The largest unit that divides the tick wins: 4 ticks to a beat, 16 to a bar, 128 to a pattern
  // and 2048 to the loop. Tick 0 divides by all of them and so counts as a loop.
  for (Case c : {Case{0, BeatType::LOOP}, Case{4, BeatType::BEAT}, Case{5, BeatType::TICK}, Case{16, BeatType::BAR},
                 Case{128, BeatType::PATTERN}, Case{2048, BeatType::LOOP}}) {
    r.manager->BeatTick(c.tick);
    ASSERT_FALSE(r.beats.empty());
    EXPECT_EQ(r.beats.back().tick, c.tick);
    EXPECT_EQ(r.beats.back().type, c.type) << "tick " << c.tick;
  }
  r.manager->BeatTick(16);
  // There is one list of notes for each track. Drums fills the first with its note at 16, and the
  // others stay empty.
  ASSERT_EQ(r.manager->curTickNotes.size(), 3u);
  EXPECT_EQ(Ticks(r.manager->curTickNotes[0]), std::vector<int>({16}));
  EXPECT_TRUE(r.manager->curTickNotes[1].empty());
}

TEST(BeatManagerOld, ThePlaySpeedEasesTowardsItsTargetOnBeatsAndDrivesTickerAndPitch) {
  BeatRig r;
  r.Build(true);
  r.manager->SetTargetPlaySpeed(2, false);
  r.manager->BeatTick(5);  // a plain tick leaves the speed
  EXPECT_FLOAT_EQ(r.manager->m_PlaySpeed, 1.0f);
  r.manager->BeatTick(4);
  // Each beat or larger closes 35% of what is left: 1 + 0.35 * (2 - 1) = 1.35, and then 1.35 +
  // 0.35 * 0.65 = 1.5775.
  EXPECT_FLOAT_EQ(r.manager->m_PlaySpeed, 1.35f);
  r.manager->BeatTick(16);
  EXPECT_FLOAT_EQ(r.manager->m_PlaySpeed, 1.5775f);
  EXPECT_FLOAT_EQ(r.ticker->tickRate, 1.5775f);
  ASSERT_TRUE(r.manager->m_BGMAudioSource);
  EXPECT_FLOAT_EQ(r.manager->m_BGMAudioSource->pitch, 1.5775f);
  // The second argument skips the easing and applies the speed at once, without waiting for a
  // beat.
  r.manager->SetTargetPlaySpeed(0.5f, true);
  EXPECT_FLOAT_EQ(r.manager->m_PlaySpeed, 0.5f);
  EXPECT_FLOAT_EQ(r.ticker->tickRate, 0.5f);
}

TEST(BeatManagerOld, AtOneHundredTwentyBeatsAMinuteTheTickerRunsThirtyTwoTicksASecond) {
  BeatRig r;
  r.Build(true);
  // The pack's tempo gives the rate: 120 * 16 / 60 = 32.
  EXPECT_FLOAT_EQ(r.ticker->tickFrequent, 32.0f);
  EXPECT_EQ(r.ticker->m_tickCountloop, 2048) << "wraps at the loop's length";
  r.manager->ReInitMusic();
  r.manager->Play();
  for (int i = 0; i < 600; ++i) r.s.RunFrame(kFrame);  // ten seconds
  EXPECT_EQ(r.manager->beatTickCount(), 321);          // ticks 0 .. 320
  EXPECT_EQ(r.beats.front().type, BeatType::LOOP);
  EXPECT_EQ(r.beats.back().tick, 320);
  // Ticks 0, 4, 8 up to 320 make 80 + 1.
  EXPECT_EQ(r.manager->beatCount(), 81) << "every fourth tick is a beat or larger";
}

TEST(BeatManagerOld, AtDoubleSpeedTheMusicPlaysTwiceAsFastAndTheTickerCatchesUpFramebyFrame) {
  BeatRig r;
  r.Build(true);
  r.manager->SetTargetPlaySpeed(2, true);
  r.manager->Play();
  Audio& audio = Audio::Of(r.s);
  AudioSource* music = r.manager->m_BGMAudioSource.get();
  ASSERT_TRUE(music->isPlaying());
  EXPECT_TRUE(music->loop);
  std::vector<float> buf(4410);
  // Mixing comes before the frames because frames also move the music on, which would blur the
  // measured two seconds.
  for (int i = 0; i < 10; ++i) audio.Mix(buf.data(), static_cast<int>(buf.size()));  // one second of output
  EXPECT_NEAR(music->playTime(), 2.0f, 0.01f) << "one second of mixing plays two of the clip";
  for (int i = 0; i < 60; ++i) r.s.RunFrame(kFrame);
  // 64 ticks a second are wanted, but one tick a frame is the most a frame gives.
  EXPECT_EQ(r.manager->beatTickCount(), 60);
}

TEST(BeatManagerOld, WithSeveralTickerTicksPerBeatTickOnlyEveryNthCounts) {
  BeatRig r;
  r.Build(false);
  r.manager->baseBeatCount = 2;
  // With two ticker ticks to a beat tick, 1 and 3 are dropped, and 0, 2 and 8 become beat ticks 0,
  // 1 and 4.
  for (int tick : {0, 1, 2, 3, 8}) r.manager->OnTickerTick(r.ticker, tick);
  ASSERT_EQ(r.beats.size(), 3u);
  EXPECT_EQ(r.beats[1].tick, 1) << "ticker tick 2 is beat tick 1";
  EXPECT_EQ(r.beats[2].tick, 4);
  EXPECT_EQ(r.beats[2].type, BeatType::BEAT);
  r.manager->baseBeatCount = 0;  // a broken setting counts every tick
  r.manager->OnTickerTick(r.ticker, 5);
  EXPECT_EQ(r.beats.back().tick, 5);
}

TEST(BeatManagerOld, PauseHoldsTickerAndMusicAndPlayResumesBoth) {
  BeatRig r;
  r.Build(true);
  r.manager->Play();
  Audio& audio = Audio::Of(r.s);
  AudioSource* music = r.manager->m_BGMAudioSource.get();
  std::vector<float> buf(4410);
  audio.Mix(buf.data(), static_cast<int>(buf.size()));  // 0.1 s
  for (int i = 0; i < 6; ++i) r.s.RunFrame(kFrame);
  r.manager->Pause();
  // Both readings are taken after the pause. Mixing and frames then go on as before, so a ticker
  // or a source that was still running would show up.
  const long long ticks = r.manager->beatTickCount();
  const float at = music->playTime();
  audio.Mix(buf.data(), static_cast<int>(buf.size()));
  for (int i = 0; i < 6; ++i) r.s.RunFrame(kFrame);
  EXPECT_EQ(r.manager->beatTickCount(), ticks);
  EXPECT_NEAR(music->playTime(), at, 1e-4f) << "the music holds too";
  r.manager->Play();
  audio.Mix(buf.data(), static_cast<int>(buf.size()));
  for (int i = 0; i < 6; ++i) r.s.RunFrame(kFrame);
  EXPECT_GT(r.manager->beatTickCount(), ticks);
  // 0.1 s mixed here and 0.1 s of frames (the silent device follows the game's time).
  EXPECT_NEAR(music->playTime(), at + 0.2f, 0.01f) << "resumed, not restarted";
  r.manager->Stop();
  EXPECT_FALSE(music->isPlaying());
  EXPECT_TRUE(r.ticker->IsPaused());
}

TEST(BeatManagerOld, WithoutATickerItReportsAndStaysIdle) {
  BeatRig r;
  // The rig still creates a ticker but does not hand it to the manager.
  r.Build(false, false);
  EXPECT_TRUE(r.logs.Contains(LogLevel::Error, "BeatManagerOld need Ticker"));
  for (int i = 0; i < 10; ++i) r.s.RunFrame(kFrame);
  EXPECT_TRUE(r.beats.empty());
  r.manager->Play();
  r.manager->SetTargetPlaySpeed(2, true);
  // The speed is kept even with no ticker or music to pass it to, and neither call fails.
  EXPECT_FLOAT_EQ(r.manager->m_PlaySpeed, 2.0f);
}

TEST(BeatManagerOld, ASecondManagerGivesWayAndTheAssetIsLeftAlone) {
  BeatRig r;
  r.Build(false);
  Loop* asset = nullptr;
  // Build keeps no pointer to the loop it made, so the asset is looked up by its name.
  for (auto& o : r.s.objects())
    if (o->name() == "Loop") asset = o->GetComponent<Loop>();
  ASSERT_NE(asset, nullptr);
  EXPECT_NE(r.manager->loopAsset.get(), asset) << "the manager runs a copy";
  EXPECT_TRUE(asset->arrangement.empty()) << "the asset is not arranged";
  EXPECT_EQ(BeatManagerOld::instance, r.manager);
  GameObject* o = r.s.CreateObject("Second");
  o->SetActive(false);
  // The Ref reads as empty once its component is destroyed, where a plain pointer would dangle in
  // the check below.
  Ref<BeatManagerOld> second(o->AddComponent<BeatManagerOld>());
  // The second manager gets a working ticker, so it gives way because another instance exists and
  // not for want of a reference.
  second->ticker.Reset(r.ticker);
  o->SetActive(true);
  // Destruction is put off until this call, so the check for the second manager has to come after
  // it.
  r.s.FlushDestroyed();
  EXPECT_EQ(BeatManagerOld::instance, r.manager);
  EXPECT_FALSE(second);
  // The one left still ticks alone.
  r.manager->Play();
  r.s.RunFrame(kFrame);
  EXPECT_EQ(r.beats.size(), 1u);
}

}  // namespace
}  // namespace bw
