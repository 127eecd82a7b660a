// The final level: the final goal replays its animation repeatTime + 1 times, then the
// level restarts at the goal and the ending grows the lights back; final flowers open
// their walls only once they bloom.
#include <gtest/gtest.h>

#include "game_flow/final_flower.h"
#include "support/level_rig.h"
#include "light/flower.h"
#include "platform/io/audio.h"
#include "platform/render/light2d.h"
#include "platform/render/render_components.h"

namespace bw {
namespace {

using namespace test;

int g_Finished = 0;
void CountFinished() { ++g_Finished; }

// Two levels, of which the second holds the final goal, plus the light, low-pass filter and
// timelines that the manager uses for the ending. The wiring is finished before Start runs.
struct FinalRig : LevelRig {
  FinalGoal* goal = nullptr;
  GameObject* goalObj = nullptr;
  Light2D* mainLight = nullptr;
  AudioLowPassFilter* lowPass = nullptr;
  TimelineAsset* ending = nullptr;

  explicit FinalRig(int repeatTime) {
    // Called for each level index. Level 0 gets an ordinary goal and returns early; level 1 gets
    // the final goal.
    Build(2, [&](int i, GameObject* lo, InSceneLevel*) {
      if (i == 0) {
        MakeGoal(scene, lo, {5, 0, 0});
        return;
      }
      goalObj = scene.CreateObject("FinalGoal", &lo->transform());
      goalObj->transform().SetLocalPosition({6, 2, 0});
      auto* trig = goalObj->AddComponent<SphereCollider>();
      trig->isTrigger = true;
      trig->radius = 1.5f;
      GameObject* spring = scene.CreateObject("Spring", &goalObj->transform());
      spring->AddComponent<Rigidbody3D>()->isKinematic = true;
      spring->AddComponent<SpringJoint3D>();
      GoalTimeline(goalObj, 0.5f);
      // Added last, after the trigger, the spring child and the 0.5 s timeline, so whatever it
      // looks up on waking is already there.
      goal = goalObj->AddComponent<FinalGoal>();
      goal->repeatTime = repeatTime;
    });
    // Starts directly in the final level, index 1, without playing through level 0.
    manager->firstLevel = 1;
    // The entry timeline shows the final goal at its end pose.
    GameObject* mo = &manager->gameObject();
    auto* entry = mo->AddComponent<TimelineAsset>();
    entry->duration = 1;
    TimelineActivation show;
    show.target.Reset(goalObj);
    show.start = 0;
    // Far beyond the entry's duration of 1, so the goal is still shown when that timeline reaches
    // its end.
    show.end = 100;
    entry->activations.push_back(show);
    auto* player = mo->AddComponent<TimelinePlayer>();
    player->SetAsset(entry);
    manager->playable.Reset(player);
    ending = mo->AddComponent<TimelineAsset>();
    // Longer than the 30 s in which the lights grow back, so they are at full strength before the
    // ending is over.
    ending->duration = 32;
    manager->playableAsset_2.Reset(ending);
    GameObject* light = scene.CreateObject("Main Light");
    mainLight = light->AddComponent<Light2D>();
    mainLight->range = 10;
    mainLight->intensity = 1;
    manager->mainLight2D.Reset(mainLight);
    lowPass = scene.CreateObject("Muffle")->AddComponent<AudioLowPassFilter>();
    // Off at first, so the test can see the manager switch it on for the final level.
    lowPass->SetEnabled(false);
    manager->audioLowPassFilter.Reset(lowPass);
    g_Finished = 0;
    InSceneLevelManager::OnLevelFinished.Subscribe(StaticEvent::Free(&CountFinished));
    Start();
  }
  ~FinalRig() { InSceneLevelManager::OnLevelFinished.Unsubscribe(StaticEvent::Free(&CountFinished)); }
};

TEST(FinalGoal, PlaysRepeatTimePlusOneTimesThenRestartsAtTheGoalAndEnds) {
  FinalRig r(2);
  r.Frames(2);
  ASSERT_TRUE(r.manager->IsFinalLevel());
  ASSERT_TRUE(r.goalObj->activeInHierarchy());  // shown by the entry timeline
  EXPECT_TRUE(r.lowPass->enabled());            // muffled in the final level
  // The final level dims the range of 10 to 3.
  EXPECT_NEAR(r.mainLight->range, 10 * 0.3f, 1e-4);
  const Vec3 goalPos = r.goalObj->transform().position();
  InSceneLevel* level = r.levels[1];
  // If the start point were already at the goal, the later check that it moved there would prove
  // nothing.
  ASSERT_NE(level->m_StartPoint->position(), goalPos);

  r.MoveCore(goalPos);
  r.Frames(3);
  EXPECT_FALSE(r.goal->timelinePlayer()->isPlaying());  // waits for "Jump"
  Input::Of(r.scene).SetButton("Jump", true);
  r.Frames(3);
  // Released after three frames, so the two further plays must come from the goal's own repeat and
  // not from the button.
  Input::Of(r.scene).SetButton("Jump", false);
  ASSERT_TRUE(r.goal->timelinePlayer()->isPlaying());
  EXPECT_TRUE(r.manager->isGoalAniming);

  // 200 frames are about 3.3 s. The plays take 1.5 s, so the restart has happened and the 32 s
  // ending has begun but cannot be over.
  r.Frames(200);  // 3 plays of 0.5 s
  // The finished event fires once per play, so repeatTime 2 gives 3, while curRepeatTime stops at
  // 2.
  EXPECT_EQ(g_Finished, 3);
  EXPECT_EQ(r.goal->curRepeatTime(), 2);
  EXPECT_EQ(level->m_StartPoint->position(), goalPos);
  EXPECT_FALSE(r.goalObj->activeSelf());
  EXPECT_TRUE(r.manager->endingPlayed());
  EXPECT_FALSE(r.manager->FinalFinished());
  EXPECT_NEAR(r.core->transform().position().x, goalPos.x, 1e-3);  // a start at the goal

  r.Frames(60 * 33);  // the ending: lights grow back over 30 s, then it ends
  EXPECT_NEAR(r.mainLight->range, 10, 1e-3);
  EXPECT_NEAR(r.mainLight->intensity, 1, 1e-3);
  EXPECT_FALSE(r.lowPass->enabled());
  EXPECT_TRUE(r.manager->FinalFinished());
  // The ending itself raises no further finished event.
  EXPECT_EQ(g_Finished, 3);
}

TEST(FinalGoal, HoldingJumpDoesNotRestartARunningAnimation) {
  FinalRig r(1);
  r.Frames(2);
  r.MoveCore(r.goalObj->transform().position());
  Input::Of(r.scene).SetButton("Jump", true);
  r.Frames(5);
  ASSERT_TRUE(r.goal->timelinePlayer()->isPlaying());
  double last = r.goal->timelinePlayer()->time();
  // A restart would throw the time back towards 0 and fail the comparison. 5 + 15 frames are about
  // 0.33 s, so the loop stays within the first 0.5 s play.
  for (int i = 0; i < 15; ++i) {
    r.Frame();
    EXPECT_GT(r.goal->timelinePlayer()->time(), last);  // asked every frame, never restarted
    last = r.goal->timelinePlayer()->time();
  }
  // Brings the total to 80 frames, about 1.3 s, enough for both plays.
  r.Frames(60);
  EXPECT_TRUE(r.manager->endingPlayed());  // repeatTime 1: two plays, then the ending
  EXPECT_EQ(g_Finished, 2);
}

// Two sprite walls and one object carrying both flower components. The flower object stays
// inactive until its walls are listed, so nothing wakes with an empty list.
struct FlowerRig {
  Scene scene;
  Flower* flower = nullptr;
  FinalFlower* ff = nullptr;
  std::vector<GameObject*> walls;
  std::vector<SpriteRenderer*> sprites;
  FlowerRig() {
    for (int i = 0; i < 2; ++i) {
      GameObject* w = scene.CreateObject("Wall " + std::to_string(i));
      sprites.push_back(w->AddComponent<SpriteRenderer>());
      walls.push_back(w);
    }
    GameObject* fo = scene.CreateObject("Final Flower");
    fo->SetActive(false);
    flower = fo->AddComponent<Flower>();
    ff = fo->AddComponent<FinalFlower>();
    for (auto* w : walls) ff->targetWalls.emplace_back(w);
    fo->SetActive(true);
    Frames(1);
  }
  void Frame() {
    scene.RunFrame(1.0f / 60.0f);
    Input::Of(scene).BeginFrame();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
};

TEST(FinalFlower, AFlowerThatNeverBloomsKeepsItsWalls) {
  FlowerRig r;
  r.flower->SetStatus(FlowerStatus::Sleep, true);
  // 8 s exceeds the longest wait of 2 s plus the longest fade of 3 s, so a timer that ran by
  // mistake would show.
  r.Frames(60 * 8);  // longer than any wait and fade
  EXPECT_EQ(r.ff->status(), 0);
  EXPECT_EQ(r.ff->timer(), 0.0f);
  for (auto* w : r.walls) EXPECT_TRUE(w->activeSelf());
  for (auto* s : r.sprites) EXPECT_EQ(s->color.a, 1.0f);
}

TEST(FinalFlower, ABloomWaitsThenFadesTheWallsAndSwitchesThemOff) {
  FlowerRig r;
  // Wait and fade differ within these ranges, so the loops below follow the flower's actual times
  // instead of fixed frame counts.
  EXPECT_GE(r.ff->preTime(), 1.0f);
  EXPECT_LE(r.ff->preTime(), 2.0f);
  EXPECT_GE(r.ff->fadeTime(), 1.0f);
  EXPECT_LE(r.ff->fadeTime(), 3.0f);
  r.flower->SetStatus(FlowerStatus::Active, true);
  // Just before the wait ends nothing has changed.
  while (r.ff->timer() + 1.0f / 60.0f < r.ff->preTime()) r.Frames(1);
  // The status runs from 0 while waiting through 1 while fading to 2 when the walls are off.
  EXPECT_EQ(r.ff->status(), 0);
  EXPECT_EQ(r.sprites[0]->color.a, 1.0f);
  // Half-way through the fade the walls are half transparent.
  while (r.ff->timer() < r.ff->preTime() + r.ff->fadeTime() * 0.5f) r.Frames(1);
  EXPECT_EQ(r.ff->status(), 1);
  // The loop can overshoot by one frame. At the shortest fade of 1 s that is 1/60, about 0.017 of
  // alpha, which the tolerance of 0.02 allows.
  EXPECT_NEAR(r.sprites[1]->color.a, 0.5f, 0.02f);
  EXPECT_TRUE(r.walls[1]->activeSelf());
  // A flower that closes pauses the timer.
  r.flower->SetStatus(FlowerStatus::Lowering, true);
  float paused = r.ff->timer();
  r.Frames(60);
  EXPECT_EQ(r.ff->timer(), paused);
  r.flower->SetStatus(FlowerStatus::Active, true);
  // At most half of a 3 s fade is left, so 3 s are enough to finish it from where it paused.
  r.Frames(60 * 3);
  EXPECT_EQ(r.ff->status(), 2);
  for (auto* w : r.walls) EXPECT_FALSE(w->activeSelf());
}

}  // namespace
}  // namespace bw
