// The whole game played headless by the level routes, driven closed-loop: every level to
// its goal, the final level's goal and the ending. The trace and the store show what a
// player would have been told: the levels in order, each level's score, the ending
// finished. The shipped demo (assets/input/demo.json, recorded from the same routes) plays
// it through as well, the same way every time.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "game_flow/final_in_scene_score.h"
#include "game_flow/in_scene_level_manager.h"
#include "level_objects/turning/world_turner.h"
#include "platform/io/audio.h"
#include "game_flow/in_scene_level.h"
#include "platform/physics/physics3d.h"
#include "platform/render/camera.h"
#include "platform/render/light2d.h"
#include "platform/io/prefs.h"
#include "platform/render/text.h"
#include "platform/scene/timeline.h"
#include "scenario_util.h"
#include "support/route_driver.h"

namespace bw {
namespace {

using namespace scenario;

// What the run looked like from outside the trace, sampled each frame.
struct DemoRun {
  Played run;
  int levelCount = 0;
  float baseRange = 0, baseIntensity = 0;    // main light in the first level
  float dimmedRange = -1;                    // main light on entering the final level
  bool filterOnInFinal = false;              // the music was muffled there
  bool finishedMidEnding = true;             // FinalFinished() half-way through the ending
  bool sawMidEnding = false;
  bool finishedAtEnd = false;
  float endRange = 0, endIntensity = 0;
  bool filterOnAtEnd = true;
  std::map<std::string, int> ints;           // the store at the end
  std::map<std::string, std::string> strings;
  std::string scoreLine;                     // the final level's score on the wall
  int fullScore = 0;
  // The most void the view showed past a level's solid geometry (world units), once the
  // camera had settled in the level after its cut-scene, and where.
  float worstVoid = 0;
  std::string worstVoidAt;
  int viewsChecked = 0;
};

// How far the view reaches past the level's solid geometry on its worst side (0 when the
// view lies inside it).
float VoidShown(const Rect& view, InSceneLevel& level) {
  bool any = false;
  Vec2 lo, hi;
  for (BoxCollider* box : level.gameObject().GetComponentsInChildren<BoxCollider>()) {
    if (box->isTrigger) continue;
    const Bounds b = box->bounds();
    lo = any ? Vec2(std::min(lo.x, b.Min().x), std::min(lo.y, b.Min().y)) : b.Min().xy();
    hi = any ? Vec2(std::max(hi.x, b.Max().x), std::max(hi.y, b.Max().y)) : b.Max().xy();
    any = true;
  }
  if (!any) return 0;
  return std::max({0.0f, lo.x - view.x, lo.y - view.y, view.x + view.w - hi.x, view.y + view.h - hi.y});
}

const DemoRun& Demo() {
  static DemoRun d = [] {
    DemoRun r;
    bool sawFinal = false;
    int frame = 0, settledFrom = 0;
    std::vector<int> all;
    for (size_t i = 0; i < LevelMaps().size(); ++i) all.push_back(static_cast<int>(i));
    test::RoutePlay p = test::RouteDriver().Play(all, [&](Session& s) {
      InSceneLevelManager* m = InSceneLevelManager::Get();
      if (!m) return;
      Light2D* main = m->mainLight2D.get();
      if (frame++ == 0 && main) {
        r.baseRange = main->range;
        r.baseIntensity = main->intensity;
      }
      if (m->IsFinalLevel() && !sawFinal) {
        sawFinal = true;
        if (main) r.dimmedRange = main->range;
        if (AudioLowPassFilter* f = m->audioLowPassFilter.get()) r.filterOnInFinal = f->enabled();
      }
      const bool fin = m->FinalFinished();
      TimelinePlayer* tl = m->playable.get();
      if (tl && tl->asset() == m->playableAsset_2.get() && tl->isPlaying() && tl->time() > 15 && !r.sawMidEnding) {
        r.sawMidEnding = true;
        r.finishedMidEnding = fin;
      }
      r.finishedAtEnd = fin;
      if (main) {
        r.endRange = main->range;
        r.endIntensity = main->intensity;
      }
      if (AudioLowPassFilter* f = m->audioLowPassFilter.get()) r.filterOnAtEnd = f->enabled();
      r.levelCount = m->GetTotalLevelCount();
      r.fullScore = m->GetFullScore();
      // The view, a second after each hand-back (the camera glides over from the last level
      // under the cut-scene), until the final level's ending moves it.
      if (m->isCuttingScene) settledFrom = frame + 60;
      Camera* cam = Camera::main(s.scene());
      InSceneLevel* level = m->GetCurrentLevel();
      // While a level built round corners turns, its faces swing through the depth and the
      // view follows the character freely: that is the turn being seen, not void.
      const WorldTurner* turner = level ? level->gameObject().GetComponent<WorldTurner>() : nullptr;
      const bool turning = turner && turner->m_IsRotating;
      if (cam && level && frame >= settledFrom && !turning && !m->FinalFinished() && !(tl && tl->isPlaying())) {
        const float v = VoidShown(cam->WorldRect(), *level);
        ++r.viewsChecked;
        if (v > r.worstVoid) {
          r.worstVoid = v;
          r.worstVoidAt = level->gameObject().name() + ", frame " + std::to_string(frame);
        }
      }
      for (const auto& [k, v] : Prefs::Of(s.scene()).values()) {
        if (const int* i = std::get_if<int>(&v)) r.ints[k] = *i;
        if (const std::string* str = std::get_if<std::string>(&v)) r.strings[k] = *str;
      }
      if (FinalInSceneScore* sc = s.scene().FindObjectOfType<FinalInSceneScore>())
        if (TextLabel* label = sc->scoreLabel.get()) r.scoreLine = label->text;
    });
    r.run.lines = std::move(p.lines);
    r.run.error = std::move(p.error);
    return r;
  }();
  return d;
}

TEST(WholeGame, TheDemoEntersEveryLevelInOrderThroughItsGoal) {
  const DemoRun& d = Demo();
  ASSERT_TRUE(d.run.error.empty()) << d.run.error;
  ASSERT_FALSE(d.run.lines.empty());
  ASSERT_EQ(d.levelCount, static_cast<int>(LevelMaps().size()));
  std::vector<int> expected;
  for (int i = 0; i < d.levelCount; ++i) expected.push_back(i);
  EXPECT_EQ(LevelsEntered(d.run.lines), expected) << "each level once, in order, never skipped or restarted elsewhere";

  // Every ordinary level ends through its goal: the level switch under a cut-scene, then
  // the hand-back. A debug jump or a restart would show other events.
  std::vector<Event> ev = Events(d.run.lines);
  for (int i = 1; i < d.levelCount; ++i) {
    std::vector<std::string> switchLine;
    int switchStep = -1;
    for (const Event& e : ev)
      if (e.level == i && (switchStep < 0 || e.step == switchStep)) {
        switchStep = e.step;
        switchLine.push_back(e.name);
      }
    EXPECT_EQ(switchLine, (std::vector<std::string>{"OnLevelFinished", "OnLevelStart", "OnCutSceneStart"}))
        << "entering level " << i;
    bool handedBack = false;
    for (const Event& e : ev)
      if (e.level == i && e.step > switchStep && e.name == "OnCutSceneEnd") handedBack = true;
    EXPECT_TRUE(handedBack) << "control comes back in level " << i;
  }
}

TEST(WholeGame, EachFinishedLevelStoresTheScoreOfItsFlowers) {
  const DemoRun& d = Demo();
  ASSERT_FALSE(d.run.lines.empty());
  int total = 0;
  for (int i = 0; i + 1 < d.levelCount; ++i) {
    // The flowers as they stood on the level's last step.
    const json* last = nullptr;
    for (const json& l : d.run.lines)
      if (l.value("level", -1) == i) last = &l;
    ASSERT_NE(last, nullptr);
    int good = 0;
    std::string bits;
    for (const json& f : last->value("flowers", json::array())) {
      good += IsGood(f.get<std::string>()) ? 1 : 0;
      bits += IsGood(f.get<std::string>()) ? '1' : '0';
    }
    const std::string key = "LEVEL_" + std::to_string(i) + "_SCORE";
    ASSERT_TRUE(d.ints.count(key)) << key << " was never stored";
    EXPECT_EQ(d.ints.at(key), good) << key;
    EXPECT_EQ(d.strings.at("LEVEL_" + std::to_string(i) + "_FLOWER_STATUS"), bits);
    total += d.ints.at(key);
  }
  EXPECT_FALSE(d.ints.count("LEVEL_" + std::to_string(d.levelCount - 1) + "_SCORE"))
      << "the final level's goal stores no score";
  EXPECT_EQ(d.ints.at("MAX_LEVEL_INDEX_UNLOCKED"), d.levelCount - 1);
  EXPECT_EQ(total, d.fullScore) << "every flower of every level bloomed and kept lit to its goal";
  EXPECT_EQ(d.fullScore, 3 * (d.levelCount - 1));
  EXPECT_EQ(d.scoreLine, std::to_string(total) + " / " + std::to_string(d.fullScore))
      << "the final level shows the run's score";
}

TEST(WholeGame, TheFinalGoalReplaysThenTheEndingBringsTheLightBack) {
  const DemoRun& d = Demo();
  ASSERT_FALSE(d.run.lines.empty());
  const int final = d.levelCount - 1;

  // The final goal plays its animation repeatTime + 1 times; each play raises the
  // level-finished event (only that: there is no next level) and hands control back.
  int finished = 0, handBacks = 0, restarts = 0;
  for (const Event& e : Events(d.run.lines)) {
    if (e.level != final) continue;
    finished += e.name == "OnLevelFinished" && e.step > 0 ? 1 : 0;
    handBacks += e.name == "OnCutSceneEnd" ? 1 : 0;
    restarts += e.name == "OnLevelStart" ? 1 : 0;
  }
  // The ordinary goal before raised one OnLevelFinished on the final level's first line.
  EXPECT_EQ(finished, 1 + 3) << "three plays of the final goal (repeatTime 2)";
  EXPECT_EQ(handBacks, 1 + 3);
  EXPECT_EQ(restarts, 2) << "entering the level, and the restart at the goal before the ending";

  // Entering the final level dims the light and muffles the music; the ending grows the
  // light back to its base and lifts the muffling.
  EXPECT_GT(d.baseRange, 0);
  EXPECT_LT(d.dimmedRange, d.baseRange * 0.99f);
  EXPECT_TRUE(d.filterOnInFinal);
  EXPECT_FLOAT_EQ(d.endRange, d.baseRange);
  EXPECT_FLOAT_EQ(d.endIntensity, d.baseIntensity);
  EXPECT_FALSE(d.filterOnAtEnd);

  EXPECT_TRUE(d.sawMidEnding) << "the ending played";
  EXPECT_FALSE(d.finishedMidEnding) << "not finished while the ending plays";
  EXPECT_TRUE(d.finishedAtEnd) << "FinalFinished() once the ending is over";
}

TEST(WholeGame, TheViewNeverShowsTheVoidPastALevel) {
  const DemoRun& d = Demo();
  ASSERT_TRUE(d.run.error.empty()) << d.run.error;
  EXPECT_GT(d.viewsChecked, 1000);
  EXPECT_LE(d.worstVoid, 0.02f) << d.worstVoidAt;
}

TEST(WholeGame, TheRestartBeforeTheEndingPutsTheCharacterAtTheFinalGoal) {
  const DemoRun& d = Demo();
  const int final = d.levelCount - 1;
  // The second level start of the final level (the restart at the goal).
  int seen = 0;
  const json* restart = nullptr;
  for (const json& l : d.run.lines)
    if (l.value("level", -1) == final)
      for (const json& e : l.value("events", json::array()))
        if (e == "OnLevelStart" && ++seen == 2) restart = &l;
  ASSERT_NE(restart, nullptr);
  // From there on the character stands still at the goal: not stuck in the level's
  // geometry (which would restart the level again and again).
  const json* last = &d.run.lines.back();
  EXPECT_EQ(last->value("grounded", false), true);
  EXPECT_NEAR((*last)["pos"][0].get<double>(), (*restart)["pos"][0].get<double>(), 0.05);
  int laterStarts = 0;
  for (const json& l : d.run.lines)
    if (l.value("step", 0) > restart->value("step", 0))
      for (const json& e : l.value("events", json::array())) laterStarts += e == "OnLevelStart" ? 1 : 0;
  EXPECT_EQ(laterStarts, 0);
}

TEST(WholeGame, TheShippedDemoFinishesEveryLevelTheSameWayEveryTime) {
  const Played& demo = [] () -> const Played& {
    static Played p = Play("", SourcePath("assets/input/demo.json"));
    return p;
  }();
  ASSERT_TRUE(demo.error.empty()) << demo.error;
  const int levels = static_cast<int>(LevelMaps().size());
  std::vector<int> expected;
  for (int i = 0; i < levels; ++i) expected.push_back(i);
  EXPECT_EQ(LevelsEntered(demo.lines), expected);
  int handBacks = 0;
  for (const Event& e : Events(demo.lines)) handBacks += e.name == "OnCutSceneEnd" ? 1 : 0;
  EXPECT_EQ(handBacks, (levels - 1) + 3) << "every goal handed control back, the final one three times";
  EXPECT_EQ(demo.lines.back().value("level", -1), levels - 1);
  EXPECT_TRUE(demo.lines.back().value("grounded", false)) << "standing at the final goal when the ending is over";

  Played again = Play("", SourcePath("assets/input/demo.json"));
  ASSERT_TRUE(again.error.empty()) << again.error;
  ASSERT_EQ(again.lines.size(), demo.lines.size());
  for (size_t i = 0; i < again.lines.size(); ++i)
    ASSERT_EQ(again.lines[i], demo.lines[i]) << "first difference at line " << i;
}

}  // namespace
}  // namespace bw
