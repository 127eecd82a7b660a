// The two prototype scenes played headless through the real runner with their demo
// input scripts; the trace shows what happened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/runner.h"
#include "platform/diag/trace.h"
#include "platform/io/audio.h"
#include "platform/io/prefs.h"
#include "platform/ui/ui.h"
#include "prototypes/beat/beat_manager_old.h"
#include "prototypes/beat/beat_stage.h"
#include "prototypes/combat/combo_hud.h"
#include "prototypes/combat/unit.h"
#include "ui/ui_manager.h"

namespace bw {
namespace {

using json = nlohmann::json;

// The root is fixed at compile time by BW_SOURCE_DIR, so the tests find their assets from any
// working directory.
std::string Source(const std::string& rel) { return std::string(BW_SOURCE_DIR) + "/" + rel; }

// Both paths are relative to the source root. The trace has to stay in memory because the tests
// read it back through the session's recorder.
RunOptions Options(const char* scene, const char* input) {
  RunOptions o;
  o.scenePath = Source(scene);
  o.inputPath = Source(input);
  o.headless = true;
  o.memoryPrefs = true;
  o.traceInMemory = true;
  return o;
}

// Parses the recorded trace from index `from` on, one JSON value per line. A `from` past the end
// gives an empty vector, and a malformed line throws, which fails the calling test.
std::vector<json> Lines(const Session& s, size_t from = 0) {
  std::vector<json> out;
  const auto& lines = s.recorder()->lines();
  for (size_t i = from; i < lines.size(); ++i) out.push_back(json::parse(lines[i]));
  return out;
}

TEST(PrototypeScenes, TheyMatchTheToolThatWritesThem) {
  // The quotes keep a source root containing spaces as one shell argument. A missing python3 also
  // gives a nonzero status, so it fails the test too.
  const std::string cmd = "python3 \"" + Source("tools/protoscenes.py") + "\" --check";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << "run python3 tools/protoscenes.py";
}

// Frames adds to what has already been played, so the checks fall at frames 90, 370, 430, 490, 530
// and 900. Changing one count shifts every later check against the input script.
TEST(BeatScene, TheDemoPlaysTheLoopChangesSpeedAndOpensAndClosesTheMusicWindow) {
  Session s;
  std::string errors;
  ASSERT_TRUE(s.Open(Options("assets/scenes/beat.json", "assets/input/beat_demo.json"), errors)) << errors;
  BeatManagerOld* beat = s.scene().FindObjectOfType<BeatManagerOld>();
  ASSERT_NE(beat, nullptr);

  s.Frames(90);  // a second and a half at speed 1, before any key
  // 90 frames at 60 a second are 1.5 s, and 1.5 * 32 = 48; with tick 0 that makes 49. Beats fall
  // on 0, 4, ... 48, which is 48 / 4 + 1 = 13.
  EXPECT_EQ(beat->beatTickCount(), 49) << "32 ticks a second, tick 0 at the start";
  EXPECT_EQ(beat->beatCount(), 13) << "every fourth tick is a beat or larger";
  AudioSource* music = beat->m_BGMAudioSource.get();
  ASSERT_NE(music, nullptr);
  EXPECT_TRUE(music->isPlaying());
  EXPECT_EQ(music->clip, "beat_loop_night_garden");
  EXPECT_NE(Audio::FindClip(music->clip), nullptr) << "synthesised from the loop";
  // Tick 48 has just sounded: the kick's note there glows, the hats have none there.
  BeatStage* grid = s.scene().FindObjectOfType<BeatStage>();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(beat->lastBeat().tick, 48);
  EXPECT_GT(grid->CellGlow(0, 48), 0.9f);
  // Tick 32 is 16 ticks earlier, half a second at this speed.
  EXPECT_LT(grid->CellGlow(0, 32), grid->CellGlow(0, 48)) << "an older note has faded further";
  EXPECT_EQ(grid->CellGlow(1, 48), 0.0f);
  GameObject* pattern = s.scene().Find("Pattern");
  ASSERT_NE(pattern, nullptr);
  EXPECT_EQ(pattern->GetComponent<Text>()->text, "Pattern 1 / 8   normal  normal  normal");

  s.Frames(280);  // Up three times, then M
  // Three presses take the target from 1 to 1.75, so each is worth 0.25. The target is exact,
  // while the actual speed eases towards it and gets a looser bound.
  EXPECT_FLOAT_EQ(beat->GetTargetPlaySpeed(), 1.75f);
  EXPECT_GT(beat->m_PlaySpeed, 1.7f);
  EXPECT_FLOAT_EQ(music->pitch, beat->m_PlaySpeed) << "the music follows the play speed";
  ASSERT_NE(UIManager::instance, nullptr);
  EXPECT_TRUE(UIManager::instance->IsWindowOpen("MusicSelect"));
  s.Frames(60);  // the Close button is clicked
  EXPECT_FALSE(UIManager::instance->IsWindowOpen("MusicSelect"));

  s.Frames(60);  // Space at 480: paused
  // Read at frame 490, ten frames after the pause key, so the pause has already taken hold.
  const long long pausedAt = beat->beatTickCount();
  s.Frames(40);
  EXPECT_EQ(beat->beatTickCount(), pausedAt) << "no ticks while paused";
  s.Frames(370);  // resumed, then Down three times
  EXPECT_GT(beat->beatTickCount(), pausedAt);
  EXPECT_FLOAT_EQ(beat->GetTargetPlaySpeed(), 1.0f);
  EXPECT_NEAR(beat->m_PlaySpeed, 1.0f, 0.01f);

  // The trace counts ticks and beats and shows the speed easing up and back.
  std::vector<json> lines = Lines(s);
  ASSERT_FALSE(lines.empty());
  // Starts below zero so that a first line with 0 ticks passes.
  long long lastTicks = -1;
  double fastest = 0;
  for (const json& l : lines) {
    // This must stop the test: indexing a const json object with a missing key is undefined
    // behaviour.
    ASSERT_TRUE(l.contains("beat"));
    const long long ticks = l["beat"]["ticks"].get<long long>();
    // Equal counts are allowed, since the count stands still during the pause and neighbouring
    // lines can fall within one tick.
    EXPECT_GE(ticks, lastTicks);
    lastTicks = ticks;
    fastest = std::max(fastest, l["beat"]["speed"].get<double>());
  }
  EXPECT_GT(fastest, 1.7);
  // The last line was written in the last frame's physics, before its ticks.
  EXPECT_LE(lines.back()["beat"]["ticks"].get<long long>(), beat->beatTickCount());
  // At speed 1 a frame is 32 / 60, about 0.53 of a tick, so the final frame can add one tick at
  // most.
  EXPECT_GE(lines.back()["beat"]["ticks"].get<long long>(), beat->beatTickCount() - 1);
  // The notes of the current pattern light up as they sound.
  BeatStage* stage = s.scene().FindObjectOfType<BeatStage>();
  ASSERT_NE(stage, nullptr);
  EXPECT_GT(stage->markerPulse(), 0);
}

TEST(CombatScene, TheDemoDamagesHealsAndKillsAndStoresTheBestCombo) {
  Session s;
  std::string errors;
  ASSERT_TRUE(s.Open(Options("assets/scenes/combat.json", "assets/input/combat_demo.json"), errors)) << errors;
  // Stops midway to catch the gap between bosses; by the end of the script a new object named Boss
  // exists again.
  s.Frames(600);
  EXPECT_EQ(s.scene().Find("Boss"), nullptr) << "the boss fell";
  // Frames takes a count, not an end frame, so the 600 already played are subtracted.
  s.Frames(s.plannedFrames() - 600);
  std::vector<std::string> events;
  int bestInTrace = 0;
  for (const json& l : Lines(s)) {
    if (!l.contains("combat")) continue;
    for (auto& e : l["combat"]["events"]) events.push_back(e.get<std::string>());
    if (l["combat"].contains("maxCombo")) bestInTrace = std::max(bestInTrace, l["combat"]["maxCombo"].get<int>());
  }
  // Matches only at the start of an event, so "Core OnDamaged" is found whatever amount follows
  // it.
  auto has = [&](const std::string& prefix) {
    for (auto& e : events)
      if (e.rfind(prefix, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(has("Core OnDamaged")) << "the boss's shots hit the player";
  EXPECT_TRUE(has("Core OnHealed 10")) << "a full charge heals";
  EXPECT_TRUE(has("Boss OnDamaged 10"));
  EXPECT_TRUE(has("Core OnDealDamage 10"));
  EXPECT_TRUE(has("Boss OnDead"));
  GameObject* next = s.scene().Find("Boss");
  ASSERT_NE(next, nullptr) << "a new boss came in";
  EXPECT_EQ(next->GetComponent<Unit>()->Health, 600);
  DataCenter* data = DataCenter::instance;
  ASSERT_NE(data, nullptr);
  EXPECT_GE(data->maxCombo, 40);
  // The highest value seen in the trace, the live value and the stored preference must all agree.
  EXPECT_EQ(bestInTrace, data->maxCombo);
  EXPECT_EQ(Prefs::Of(s.scene()).GetInt("MaxCombo"), data->maxCombo) << "the best combo is stored";
  EXPECT_EQ(data->comboCount, 0) << "the combo ran dry after the boss fell";
}

TEST(CombatScene, TheSameDemoGivesTheSameTraceTwice) {
  std::vector<std::string> runs[2];
  for (auto& lines : runs) {
    // Each session ends with its loop pass, so the first is gone before the second opens; its
    // lines are kept in `runs`.
    Session s;
    std::string errors;
    ASSERT_TRUE(s.Open(Options("assets/scenes/combat.json", "assets/input/combat_demo.json"), errors)) << errors;
    s.Frames(600);
    lines = s.recorder()->lines();
  }
  // Two empty traces would compare equal and prove nothing.
  ASSERT_FALSE(runs[0].empty());
  // Compares the raw text, so key order and number formatting must repeat as well as the values.
  EXPECT_EQ(runs[0], runs[1]);
}

}  // namespace
}  // namespace bw
