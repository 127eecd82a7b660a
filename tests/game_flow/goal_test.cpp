// Ordinary goals: the core in the inner trigger starts the goal (at once, or on "Jump"
// when the level does not move on by itself), the timeline stores the score, moves on
// under a cut-scene and hands control back; the outer trigger grows and shrinks the goal
// with the per-frame factor; an imperfect level shows the retry hint.
#include <gtest/gtest.h>

#include <cmath>

#include "support/level_rig.h"
#include "light/flower.h"
#include "ui/top_bar_controller.h"

namespace bw {
namespace {

using namespace test;

struct GoalRig : LevelRig {
  Goal* goal = nullptr;
  explicit GoalRig(bool autoNext) {
    Build(2, [&](int i, GameObject* lo, InSceneLevel* l) {
      l->AutoNextLevel = autoNext;
      Goal* g = MakeGoal(scene, lo, {5, 0, 0});
      if (i == 0) goal = g;
    });
    Start();
  }
  Vec3 GoalPos() const { return goal->transform().position(); }
};

TEST(Goal, WithoutAutoNextLevelTheCoreWaitsForJump) {
  GoalRig r(false);
  r.MoveCore(r.GoalPos());
  r.Frames(30);
  EXPECT_TRUE(r.goal->PlayerInGoalCore);
  EXPECT_FALSE(r.goal->isGoaling());
  EXPECT_FALSE(r.goal->timelinePlayer()->isPlaying());
  EXPECT_FALSE(r.logs.Contains("StartGoalAnim Idle"));

  Input::Of(r.scene).SetButton("Jump", true);
  r.Frame();
  Input::Of(r.scene).SetButton("Jump", false);
  EXPECT_TRUE(r.goal->isGoaling());
  EXPECT_TRUE(r.goal->timelinePlayer()->isPlaying());
  EXPECT_TRUE(r.logs.Contains(LogLevel::Info, "StartGoalAnim Idle"));
  EXPECT_TRUE(r.manager->isGoalAniming);
  EXPECT_FALSE(r.goal->updateWaving());
}

TEST(Goal, TheTimelineMovesOnUnderACutSceneAndHandsBack) {
  GoalRig r(true);
  r.MoveCore(r.GoalPos());
  r.Frames(3);
  ASSERT_TRUE(r.goal->isGoaling());  // auto next level: no button needed
  r.Frames(33);               // past the level switch at 0.5 s
  EXPECT_EQ(r.manager->GetCurrentLevelIndex(), 1);
  EXPECT_TRUE(r.manager->isCuttingScene);
  EXPECT_FALSE(r.manager->isGoalAniming);
  EXPECT_EQ(r.goal->transform().parent(), nullptr);  // detached: its level is off now
  EXPECT_TRUE(r.goal->gameObject().activeInHierarchy());
  EXPECT_FALSE(r.levelObjs[0]->activeSelf());
  EXPECT_EQ(r.prefs().GetInt("MAX_LEVEL_INDEX_UNLOCKED"), 1);
  EXPECT_TRUE(r.prefs().HasKey("LEVEL_0_SCORE"));
  // The next level start reset the goal without touching its running timeline.
  EXPECT_FALSE(r.goal->isGoaling());
  EXPECT_TRUE(r.goal->timelinePlayer()->isPlaying());

  r.Frames(40);  // past the end
  EXPECT_FALSE(r.manager->isCuttingScene);
  EXPECT_TRUE(r.logs.Contains(LogLevel::Warning, "EndCutScene"));
  EXPECT_EQ(r.goal->transform().parent(), &r.levelObjs[0]->transform());  // back in its level
  EXPECT_FALSE(r.goal->gameObject().activeInHierarchy());
  EXPECT_EQ(r.goal->timelinePlayer()->time(), 0.0);
  EXPECT_FALSE(r.goal->timelinePlayer()->isPlaying());
}

TEST(Goal, OuterTriggerAnimatesTheScaleWithThePerFrameFactor) {
  GoalRig r(false);
  Goal* g = r.goal;
  const Vec3 base = g->transform().localScale();
  Vec3 near = r.GoalPos() + Vec3{1.5f, 0, 0};  // inside the outer trigger only
  Vec3 away = r.GoalPos() + Vec3{10, 0, 0};

  auto checkApproach = [&](float target) {
    // Frames until the trigger has been seen, then each frame closes 20% of the gap.
    for (int i = 0; i < 5 && g->targetScaleFactor() != target; ++i) r.Frame();
    ASSERT_EQ(g->targetScaleFactor(), target);
    for (int i = 0; i < 12; ++i) {
      float before = g->curScaleFactor();
      r.Frame();
      float after = g->curScaleFactor();
      EXPECT_NEAR(target - after, (target - before) * 0.8f, 1e-5) << i;
      EXPECT_NEAR(g->transform().localScale().x, base.x * after, 1e-5);
    }
  };
  r.MoveCore(near);
  checkApproach(1.5f);
  EXPECT_TRUE(g->playerNearGoal());
  EXPECT_EQ(g->waveObj->transform().localScale(), Vec3(1, 1, 1));  // no pulse while near
  r.MoveCore(away);
  checkApproach(1.0f);
  EXPECT_FALSE(g->playerNearGoal());
  r.MoveCore(near);
  checkApproach(1.5f);

  // Away from the goal, the ring pulses between 1 - strength and 1 + strength.
  r.MoveCore(away);
  float lo = 10, hi = -10;
  for (int i = 0; i < 240; ++i) {
    r.Frame();
    float w = g->waveObj->transform().localScale().x;
    lo = std::fmin(lo, w);
    hi = std::fmax(hi, w);
  }
  EXPECT_NEAR(lo, 0.8f, 0.01f);
  EXPECT_NEAR(hi, 1.2f, 0.01f);
}

TEST(Goal, TwoNonGoodFlowersShowTheRetryHintAndFocusTheTopBarTwice) {
  LevelRig r;
  Goal* goal = nullptr;
  std::vector<Flower*> flowers;
  r.Build(2, [&](int i, GameObject* lo, InSceneLevel* l) {
    l->AutoNextLevel = true;
    Goal* g = MakeGoal(r.scene, lo, {5, 0, 0}, 4.0f);
    for (int k = 0; k < 3; ++k) {
      GameObject* fo = r.scene.CreateObject("Flower " + std::to_string(k), &lo->transform());
      fo->transform().SetLocalPosition({static_cast<float>(k), 3, 0});
      auto* f = fo->AddComponent<Flower>();  // no light detector: statuses are set by hand
      if (i == 0) flowers.push_back(f);
    }
    if (i == 0) goal = g;
  });
  GameObject* bar = r.scene.CreateObject("Top Bar");
  bar->SetActive(false);
  auto* top = bar->AddComponent<TopBarController>();
  GameObject* hint = r.scene.CreateObject("Retry Hint", &bar->transform());
  hint->SetActive(false);
  top->retryHint.Reset(hint);
  bar->SetActive(true);
  r.manager->topBarController.Reset(top);
  r.Start();
  ASSERT_EQ(flowers.size(), 3u);
  flowers[0]->SetStatus(FlowerStatus::Active, true);
  int before = top->focusCount();

  r.MoveCore(goal->transform().position());
  r.Frames(3);
  ASSERT_TRUE(goal->isGoaling());
  EXPECT_EQ(r.logs.Count("不是完美，显示 Retry"), 2);
  EXPECT_EQ(top->focusCount() - before, 2);
  EXPECT_TRUE(hint->activeSelf());
  EXPECT_EQ(r.prefs().GetInt("RetryHint"), 1);
}

TEST(Goal, DebugKeyTEndsTheGoalAnimation) {
  GoalRig r(true);
  r.scene.debugControls = true;
  r.MoveCore(r.GoalPos());
  r.Frames(35);  // level switched, cut-scene running
  ASSERT_TRUE(r.manager->isCuttingScene);
  Input::Of(r.scene).SetKey("T", true);
  r.Frame();
  Input::Of(r.scene).SetKey("T", false);
  EXPECT_FALSE(r.manager->isCuttingScene);
  EXPECT_EQ(r.goal->timelinePlayer()->time(), 0.0);
  EXPECT_FALSE(r.goal->timelinePlayer()->isPlaying());
  r.Frames(60);
  EXPECT_EQ(r.manager->GetCurrentLevelIndex(), 1);  // no second level switch
}

// In a player's game T is no control at all.
TEST(Goal, WithoutDebugControlsTDoesNothing) {
  GoalRig r(true);
  r.MoveCore(r.GoalPos());
  r.Frames(35);
  ASSERT_TRUE(r.manager->isCuttingScene);
  Input::Of(r.scene).SetKey("T", true);
  r.Frame();
  Input::Of(r.scene).SetKey("T", false);
  EXPECT_TRUE(r.manager->isCuttingScene);
  EXPECT_TRUE(r.goal->timelinePlayer()->isPlaying());
}

// T during the goal's animation, before it switched the level: the goal lets the core go
// and works again when the core comes back, instead of staying used up.
TEST(Goal, TBeforeTheSwitchLeavesTheGoalUsable) {
  GoalRig r(false);
  r.scene.debugControls = true;
  r.MoveCore(r.GoalPos());
  r.Frames(3);
  Input::Of(r.scene).SetButton("Jump", true);
  r.Frame();
  Input::Of(r.scene).SetButton("Jump", false);
  ASSERT_TRUE(r.goal->isGoaling());
  Input::Of(r.scene).SetKey("T", true);
  r.Frame();
  Input::Of(r.scene).SetKey("T", false);
  EXPECT_FALSE(r.goal->isGoaling());
  EXPECT_FALSE(r.goal->timelinePlayer()->isPlaying());
  EXPECT_EQ(r.goal->joint()->connectedBody.get(), nullptr);

  r.MoveCore({-5, 0, 0});
  r.Frames(5);
  r.MoveCore(r.GoalPos());
  r.Frames(3);
  Input::Of(r.scene).SetButton("Jump", true);
  r.Frame();
  Input::Of(r.scene).SetButton("Jump", false);
  EXPECT_TRUE(r.goal->isGoaling());
  r.Frames(40);
  EXPECT_EQ(r.manager->GetCurrentLevelIndex(), 1);
}

// A restart while the goal's animation plays cancels the goal: the level is not switched
// later and no score is stored over what the player won.
TEST(Goal, ARestartDuringTheGoalAnimationCancelsIt) {
  GoalRig r(true);
  r.prefs().SetInt("LEVEL_0_SCORE", 3);
  r.MoveCore(r.GoalPos());
  r.Frames(3);
  ASSERT_TRUE(r.goal->isGoaling());
  ASSERT_FALSE(r.manager->isCuttingScene);
  r.manager->TryRespawn();
  r.MoveCore({-5, 0, 0});  // this rig has no character for the level start to place
  EXPECT_FALSE(r.goal->isGoaling());
  EXPECT_FALSE(r.goal->timelinePlayer()->isPlaying());
  EXPECT_FALSE(r.manager->isGoalAniming);
  r.Frames(120);
  EXPECT_EQ(r.manager->GetCurrentLevelIndex(), 0);
  EXPECT_EQ(r.prefs().GetInt("LEVEL_0_SCORE"), 3);
  EXPECT_FALSE(r.manager->isCuttingScene);
}

}  // namespace
}  // namespace bw
