// Flowers and the heart light inside the level flow: the freeze rule during goal
// animations and cut-scenes, level scores, the F-key split, and the display flower sets.
#include <gtest/gtest.h>

#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "light/detectedable_light.h"
#include "light/flower.h"
#include "light/flower_set_contorller.h"
#include "light/heart_controller.h"
#include "light/light_score_board.h"
#include "light_test_util.h"
#include "platform/io/input.h"
#include "platform/base/log.h"
#include "platform/io/prefs.h"
#include "platform/render/render_components.h"
#include "platform/scene/scene_io.h"
#include "platform/render/text.h"
#include "platform/diag/trace.h"
#include "support/level_rig.h"
#include "ui/ui_manager.h"

using namespace bw;
using namespace bw::test;

namespace {

const std::string kLevels = std::string(BW_SOURCE_DIR) + "/assets/scenes/test/light_levels.json";

// Loading the scene is not enough to use it: the constructor also runs one frame so that
// components have started before a test reads or changes them. The manager and the heart are
// looked up before that frame, and a scene without an object tagged "Core" would crash here rather
// than fail a check.
struct Levels {
  Scene s;
  InSceneLevelManager* mgr = nullptr;
  HeartController* heart = nullptr;
  Levels() {
    SceneLoadResult r = LoadSceneFile(kLevels, s);
    EXPECT_TRUE(r.ok()) << r.Report();
    mgr = s.FindObjectOfType<InSceneLevelManager>();
    heart = s.FindWithTag("Core")->GetComponent<HeartController>();
    Frame();
  }
  // The input state advances after the scene has run, so a key set just before this call still
  // counts as newly pressed while the frame's updates read it.
  void Frame() {
    s.RunFrame(1.0f / 60.0f);
    Input::Of(s).BeginFrame();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // Ids join a level number counted from 1 and a flower number, while Level() takes an index from
  // 0. So F(12) is the second flower of Level(0), and F(21) the first of Level(1).
  Flower* F(int id) { return s.FindByFileId("f" + std::to_string(id))->GetComponent<Flower>(); }
  InSceneLevel* Level(int i) { return mgr->m_Levels[static_cast<size_t>(i)].get(); }
  // The heart loaded with the scene is subtracted, so the result is 0 before a split and 1 after
  // one.
  int CopiesOfHeart() const { return static_cast<int>(s.FindObjectsOfType<HeartController>().size()) - 1; }
  // One press takes two frames, one with the key down and one with it up. Without the release, a
  // second call would look like a key still held, not a new press.
  void PressF() {
    Input& in = Input::Of(s);
    in.SetKey("F", true);
    Frame();
    in.SetKey("F", false);
    Frame();
  }
};

}  // namespace

TEST(FlowersInLevels, GoalAnimationAndCutSceneFreezeTheFlowers) {
  Levels w;
  Flower* rising = w.F(11);
  Flower* falling = w.F(12);
  Flower* bloom = w.F(13);
  rising->OnLighted();
  // The status is forced because OnShaded() starts a fall from bloom, and this flower would
  // otherwise still be asleep.
  falling->SetStatus(FlowerStatus::Active, true);
  falling->OnShaded();
  bloom->SetStatus(FlowerStatus::Active, true);
  bloom->renderer->color.a = 0.4f;
  // Three frames give both counters some progress. With none, the first frozen frame could finish
  // the lowering or the revert at once, and the statuses checked below would never be seen.
  w.Frames(3);
  ASSERT_EQ(rising->GetStatus(), FlowerStatus::Raising);
  ASSERT_EQ(falling->GetStatus(), FlowerStatus::Falling);

  // Setting the flag changes no flower by itself; they read it in their own update, which is why a
  // frame has to run before the checks.
  w.mgr->isGoalAniming = true;
  w.Frame();
  EXPECT_EQ(rising->GetStatus(), FlowerStatus::Lowering);
  EXPECT_EQ(falling->GetStatus(), FlowerStatus::Reverting);
  EXPECT_FLOAT_EQ(bloom->renderer->color.a, 1.0f);
  // Shade is ignored; light still turns Lowering into Raising, and the next frame back.
  falling->OnShaded();
  bloom->OnShaded();
  EXPECT_EQ(falling->GetStatus(), FlowerStatus::Reverting);
  EXPECT_EQ(bloom->GetStatus(), FlowerStatus::Active);
  // The handler acts at once, so Raising is visible before the next frame. That frame's update
  // then applies the freeze and turns it back to Lowering.
  rising->OnLighted();
  EXPECT_EQ(rising->GetStatus(), FlowerStatus::Raising);
  w.Frame();
  EXPECT_EQ(rising->GetStatus(), FlowerStatus::Lowering);
  // The revert finishes into bloom while the goal plays.
  w.Frames(40);
  // The fall had run for about three frames, 0.05 s, and a revert takes as long as the fall it
  // undoes, so 40 frames, about 0.67 s, are more than enough.
  EXPECT_EQ(falling->GetStatus(), FlowerStatus::Active);
  w.mgr->isGoalAniming = false;

  // A cut-scene ignores light as well as shade.
  w.mgr->isCuttingScene = true;
  // This is the same flower as `rising`, forced back to Sleep. No frame runs from here to the end
  // of the test, so the checks prove that OnLighted() and OnShaded() read the cut-scene flag
  // themselves.
  Flower* asleep = w.F(11);
  asleep->SetStatus(FlowerStatus::Sleep, true);
  asleep->OnLighted();
  EXPECT_EQ(asleep->GetStatus(), FlowerStatus::Sleep);
  bloom->OnShaded();
  EXPECT_EQ(bloom->GetStatus(), FlowerStatus::Active);
  w.mgr->isCuttingScene = false;
  asleep->OnLighted();
  EXPECT_EQ(asleep->GetStatus(), FlowerStatus::Raising);
}

// The live score counts Active, Falling and Reverting, and the text holds one digit per flower in
// list order. Active, Sleep, Falling gives 1, 0, 1: score 2 and "101". Raising counts as 0 here,
// although leaving the level while a flower is rising stores it as bloomed.
TEST(FlowersInLevels, ScoreAndFlowerStatusOfALevel) {
  Levels w;
  struct Case {
    FlowerStatus a, b, c;
    int score;
    const char* text;
  } table[] = {
      {FlowerStatus::Active, FlowerStatus::Sleep, FlowerStatus::Falling, 2, "101"},
      {FlowerStatus::Raising, FlowerStatus::Lowering, FlowerStatus::Reverting, 1, "001"},
      {FlowerStatus::Fall, FlowerStatus::Fine, FlowerStatus::None, 0, "000"},
      {FlowerStatus::Active, FlowerStatus::Active, FlowerStatus::Active, 3, "111"},
  };
  InSceneLevel* l1 = w.Level(0);
  ASSERT_EQ(l1->FlowerList.size(), 3u);
  for (const Case& c : table) {
    w.F(11)->SetStatus(c.a, true);
    w.F(12)->SetStatus(c.b, true);
    w.F(13)->SetStatus(c.c, true);
    EXPECT_EQ(l1->Score(), c.score) << c.text;
    EXPECT_EQ(l1->FlowerStatus(), c.text);
  }
  // The third level has no flowers, so its text is empty rather than a row of zeros.
  InSceneLevel* empty = w.Level(2);
  EXPECT_EQ(empty->Score(), 0);
  EXPECT_EQ(empty->FlowerStatus(), "");
}

TEST(FlowersInLevels, LevelEventsResetAndRecordTheFlowers) {
  Levels w;
  Prefs& p = Prefs::Of(w.s);
  w.F(11)->SetStatus(FlowerStatus::Active, true);
  w.F(12)->SetStatus(FlowerStatus::Raising, true);
  w.F(13)->SetStatus(FlowerStatus::Fall, true);
  // The score is compared with its value before the jump. Active and Raising are both stored as 2
  // and add one point each; Fall is stored as 1 and adds none, which makes the rise 2.
  int scoreBefore = p.GetInt("score", 0);
  w.mgr->JumpToNextLevel(false, true);  // leaves level 1: flowers record, level 2 starts
  EXPECT_EQ(p.GetInt("flower 11"), 2);
  EXPECT_EQ(p.GetInt("flower 12"), 2);
  EXPECT_EQ(p.GetInt("flower 13"), 1);
  EXPECT_EQ(p.GetInt("score"), scoreBefore + 2);
  // The new level's flowers (first woken now) take their start status and its fall time.
  w.Frame();
  EXPECT_EQ(w.F(21)->GetStatus(), FlowerStatus::Sleep);
  EXPECT_FLOAT_EQ(w.F(21)->fallTime, 3);
  // The trace lists the current level's flowers.
  w.F(22)->SetStatus(FlowerStatus::Active, true);
  // The expected names follow the order of FlowerList, and the trace must write them in that same
  // order.
  std::vector<std::string> names;
  for (auto& f : w.mgr->GetCurrentLevel()->FlowerList) names.emplace_back(FlowerStatusName(f->GetStatus()));
  EXPECT_EQ(names, (std::vector<std::string>{"Sleep", "Active", "Sleep"}));
  trace::Line line;
  trace::Contribute(w.s, line);
  EXPECT_NE(line.ToJson().find(R"("flowers":["Sleep","Active","Sleep"])"), std::string::npos) << line.ToJson();
}

TEST(HeartLight, FTwiceSplitsOnceAndOnlyWhereTheLevelAllows) {
  Levels w;
  Prefs& p = Prefs::Of(w.s);
  p.DeleteKey("Hint Split");
  Light2D* heartLight = w.heart->heartLight.get();
  // Read before any split, because splitting changes the intensity of this very light.
  const float base = heartLight->intensity;
  // Level 1 does not allow splitting: nothing happens, nothing is stored.
  w.PressF();
  EXPECT_EQ(w.CopiesOfHeart(), 0);
  EXPECT_FALSE(p.HasKey("Hint Split"));
  EXPECT_FLOAT_EQ(heartLight->intensity, base);

  // Index 1 is the second level, which allows splitting. A frame runs before the key press so that
  // the level is under way when the press arrives.
  w.mgr->StartLevel(1, false);
  w.Frame();
  w.PressF();
  EXPECT_EQ(w.CopiesOfHeart(), 1);
  EXPECT_EQ(p.GetInt("Hint Split"), 1);
  // Both halves get 0.7 of the base. If the second press below split again, this light would drop
  // to 0.49 of the base, so repeating the check afterwards catches a split that leaves no extra
  // copy.
  EXPECT_NEAR(heartLight->intensity, 0.7f * base, 1e-6f);
  HeartController* copy = w.heart->dummyInstance();
  ASSERT_NE(copy, nullptr);
  EXPECT_NEAR(copy->heartLight->intensity, 0.7f * base, 1e-6f);
  EXPECT_EQ(copy->heartLight->color, heartLight->color);
  EXPECT_NEAR(copy->transform().position().y, w.heart->transform().position().y + 0.2f, 1e-5f);
  // The copy counts as a light once refreshed and after its first after-update.
  EXPECT_EQ(DetectedableLightManager::instance->detectedableLights.size(), 2u);
  w.PressF();
  EXPECT_EQ(w.CopiesOfHeart(), 1);
  EXPECT_NEAR(heartLight->intensity, 0.7f * base, 1e-6f);

  // Respawn: base intensity back, the copy gone, and splitting possible again.
  w.heart->ResetHeartController();
  EXPECT_FLOAT_EQ(heartLight->intensity, base);
  // No frame has run since the reset, so the copy must already be gone from the scene's lookup
  // when the call returns.
  EXPECT_EQ(w.CopiesOfHeart(), 0);
  w.PressF();
  EXPECT_EQ(w.CopiesOfHeart(), 1);
}

TEST(HeartLight, MissingHeartLightIsReported) {
  Scene s;
  // The sink exists before the object does, so the error is caught whether it is logged on waking
  // or in the first frame.
  CapturingLogSink logs;
  Build b(s);
  b.Obj("Lonely Core")->AddComponent<HeartController>();
  b.Done();
  s.RunFrame(1.0f / 60.0f);
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "Lonely Core need heart light ref"));
}

namespace {
// A display set: three flowers and a "Text" child with two text sprites.
FlowerSetContorller* MakeSet(Scene& s, int prefix) {
  Build b(s);
  GameObject* root = b.Obj("Set " + std::to_string(prefix));
  auto* set = root->AddComponent<FlowerSetContorller>();
  // The prefix selects the stored outcomes the set reads: with prefix 2, its first flower takes
  // "flower 21" and its third "flower 23". They must be in the prefs before the set's first frame.
  set->setPrefix = prefix;
  set->spriteAlpha = 1;
  for (int i = 0; i < 3; ++i) {
    GameObject* f = b.Obj("Display " + std::to_string(i), {static_cast<float>(i), 0, 0}, &root->transform());
    auto* fl = f->AddComponent<Flower>();
    GameObject* c = b.Obj("Circle", {}, &f->transform());
    fl->renderer = c->AddComponent<SpriteRenderer>();
  }
  GameObject* text = b.Obj("Text", {}, &root->transform());
  for (int i = 0; i < 2; ++i) b.Obj("Glyph", {}, &text->transform())->AddComponent<SpriteRenderer>();
  b.Done();
  return set;
}

// A canvas and a UI manager that knows the "AllFindWindow" template.
struct AllFindUi {
  GameObject* canvas = nullptr;
  UIManager* manager = nullptr;
  explicit AllFindUi(Scene& s) {
    canvas = s.CreateObject("Canvas");
    GameObject* windowTemplate = s.CreateObject("AllFindWindow");
    windowTemplate->SetActive(false);
    GameObject* ui = s.CreateObject("UI");
    // The object stays inactive while the template list and the canvas are filled in, so the
    // manager wakes with both in place when it is activated at the end.
    ui->SetActive(false);
    manager = ui->AddComponent<UIManager>();
    manager->UIZendelsArray.emplace_back(windowTemplate);
    manager->Canvas.Reset(&canvas->transform());
    ui->SetActive(true);
  }
  // Windows of that name open on the canvas.
  int Windows() const {
    // Only direct children of the canvas are counted. The template has the same name but no
    // parent, so it does not add to the result.
    int n = 0;
    for (Transform* t : canvas->transform().children())
      if (t->gameObject().name() == "AllFindWindow") ++n;
    return n;
  }
};
}  // namespace

TEST(FlowerSets, TextColourFollowsTheBloomedCountAndAllFindWindowOpensAtTheEighteenth) {
  // Only a stored 2 counts as bloomed, so {2, 1, 0} gives 1. Alpha falls by 0.1 per bloomed
  // flower, 0.55, 0.45, 0.35, and then stays there for a full set, which turns from black to white
  // instead.
  struct Case {
    int stored[3];
    int bloomed;
    float grey, alpha;
  } table[] = {
      {{0, 0, 0}, 0, 0, 0.55f}, {{2, 1, 0}, 1, 0, 0.45f}, {{2, 2, 1}, 2, 0, 0.35f}, {{2, 2, 2}, 3, 1, 0.35f}};
  int prefix = 1;
  for (const Case& c : table) {
    Scene s;
    CapturingLogSink logs;
    Prefs& p = Prefs::Of(s);
    for (int i = 0; i < 3; ++i) p.SetInt("flower " + std::to_string(prefix) + std::to_string(i + 1), c.stored[i]);
    // The total is static and outlives the scene, so each case has to start it from zero or the
    // flowers of earlier sets would be added in.
    FlowerSetContorller::activedFlowerNum_total = 0;
    FlowerSetContorller* set = MakeSet(s, prefix);
    s.RunFrame(1.0f / 60.0f);
    EXPECT_EQ(set->activedFlowerNum(), c.bloomed);
    EXPECT_FALSE(set->gameObject().activeSelf());  // hidden until the scene shows it
    ASSERT_EQ(set->textSprites().size(), 2u);
    for (auto& t : set->textSprites()) {
      EXPECT_FLOAT_EQ(t->color.r, c.grey);
      EXPECT_NEAR(t->color.a, c.alpha, 1e-5f);
    }
    EXPECT_EQ(set->flowersStatus, std::vector<int>(c.stored, c.stored + 3));
    // Display flowers keep their outcome and never react to light.
    Flower* first = set->flowers[0].get();
    EXPECT_FALSE(first->sensing);
    EXPECT_EQ(first->GetStatus(), c.stored[0] == 2 ? FlowerStatus::Active : c.stored[0] == 1 ? FlowerStatus::Fall
                                                                                              : FlowerStatus::Sleep);
    // The switch alone leaves the sprites as they are; UpdateAllText() applies it by setting their
    // alpha to zero.
    set->showText = false;
    set->UpdateAllText();
    EXPECT_FLOAT_EQ(set->textSprites()[0]->color.a, 0);
    ++prefix;
  }

  // Without a level manager: six sets of three bloomed flowers, the window opens once, at the
  // eighteenth.
  Scene s;
  CapturingLogSink logs;
  Prefs& p = Prefs::Of(s);
  AllFindUi ui(s);
  FlowerSetContorller::activedFlowerNum_total = 0;
  for (int set = 1; set <= 7; ++set)
    for (int i = 1; i <= 3; ++i) p.SetInt("flower " + std::to_string(set) + std::to_string(i), 2);
  // Five sets bring the total to 15, just short of the limit. The sixth reaches 18 and opens the
  // window, and the seventh goes on to 21 to show that passing the limit does not open another.
  for (int set = 1; set <= 5; ++set) MakeSet(s, set);
  s.RunFrame(1.0f / 60.0f);
  EXPECT_EQ(FlowerSetContorller::activedFlowerNum_total, 15);
  EXPECT_EQ(ui.Windows(), 0);
  MakeSet(s, 6);
  s.RunFrame(1.0f / 60.0f);
  EXPECT_EQ(FlowerSetContorller::activedFlowerNum_total, 18);
  EXPECT_EQ(ui.Windows(), 1);
  EXPECT_TRUE(ui.manager->IsWindowOpen("AllFindWindow"));
  MakeSet(s, 7);
  s.RunFrame(1.0f / 60.0f);
  EXPECT_EQ(FlowerSetContorller::activedFlowerNum_total, 21);
  EXPECT_EQ(ui.Windows(), 1);
  // Later tests share this static total, so it is cleared on the way out as well.
  FlowerSetContorller::activedFlowerNum_total = 0;
}

// A campaign of four levels records nine flowers (the final level stores none): the window
// opens at the ninth bloomed display flower, not at a fixed count.
TEST(FlowerSets, AllFindWindowOpensOnceEveryFlowerOfTheCampaignHasBloomed) {
  test::LevelSpec spec;
  spec.core = test::LevelSpec::Core::None;
  test::LevelRig r(spec);
  Scene& s = r.scene;
  Prefs& p = Prefs::Of(s);
  p.SetInt("INNER_VERSION", InSceneLevelManager::INNER_VERSION);
  AllFindUi ui(s);
  r.Build(4);
  r.Wake();
  // Three of the four levels store flowers, three each, so the full score is 9. The steps below
  // depend on it: two sets give 6 and no window, the third gives 9 and opens it.
  ASSERT_EQ(r.manager->GetFullScore(), 9);
  for (int set = 1; set <= 4; ++set)
    for (int i = 1; i <= 3; ++i) p.SetInt("flower " + std::to_string(set) + std::to_string(i), 2);
  FlowerSetContorller::activedFlowerNum_total = 0;
  for (int set = 1; set <= 2; ++set) MakeSet(s, set);
  s.RunFrame(1.0f / 60.0f);
  EXPECT_EQ(FlowerSetContorller::activedFlowerNum_total, 6);
  EXPECT_FALSE(ui.manager->IsWindowOpen("AllFindWindow"));
  MakeSet(s, 3);
  s.RunFrame(1.0f / 60.0f);
  EXPECT_EQ(FlowerSetContorller::activedFlowerNum_total, 9);
  EXPECT_TRUE(ui.manager->IsWindowOpen("AllFindWindow"));
  // A fourth set takes the total to 12, past the full score, and must not open a second window.
  MakeSet(s, 4);
  s.RunFrame(1.0f / 60.0f);
  EXPECT_EQ(ui.Windows(), 1) << "opened once";
  FlowerSetContorller::activedFlowerNum_total = 0;
}

TEST(ScoreBoard, WritesUnlockedLevelsAndGatheredScore) {
  test::LevelSpec spec;
  spec.core = test::LevelSpec::Core::None;
  test::LevelRig r(spec);
  Scene& s = r.scene;
  CapturingLogSink& logs = r.logs;
  Prefs& p = Prefs::Of(s);
  p.SetInt("INNER_VERSION", InSceneLevelManager::INNER_VERSION);
  // The stored value is an index from 0, so 2 means three unlocked levels and the label reads "3 /
  // 7".
  p.SetInt("MAX_LEVEL_INDEX_UNLOCKED", 2);
  // The gathered score is the sum over levels, 3 + 2 = 5. The maximum leaves out the final level:
  // (7 - 1) * 3 = 18.
  p.SetInt("LEVEL_0_SCORE", 3);
  p.SetInt("LEVEL_1_SCORE", 2);
  r.Build(7);
  GameObject* board = s.CreateObject("Board");
  // The board is kept inactive until its labels are assigned and the level manager has woken,
  // since showing it is what fills in the texts.
  board->SetActive(false);
  auto* sb = board->AddComponent<LightScoreBoard>();
  auto* unlocked = s.CreateObject("Unlocked")->AddComponent<TextLabel>();
  auto* gathered = s.CreateObject("Gathered")->AddComponent<TextLabel>();
  sb->CurrentUnlockedLevelCountText = unlocked;
  sb->GatheredLightScoreText = gathered;
  r.Wake();
  s.RunFrame(1.0f / 60.0f);
  board->SetActive(true);  // shown: refreshes
  EXPECT_TRUE(logs.Contains(LogLevel::Info, "LightScoreBoard RefreshView"));
  EXPECT_EQ(unlocked->text, "3 / 7");
  EXPECT_EQ(gathered->text, "5 / 18");
}
