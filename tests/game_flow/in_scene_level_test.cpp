// Levels (flower list, score, goal lookup), the simpler level switcher and the level
// transition triggers.
#include <gtest/gtest.h>

#include "game_flow/goal.h"
#include "game_flow/in_scene_level_switcher.h"
#include "game_flow/level_manager.h"
#include "game_flow/level_transition.h"
#include "support/level_rig.h"
#include "light/flower.h"
#include "platform/physics/physics3d.h"
#include "platform/ui/ui.h"

namespace bw {
namespace {

// The level flow's rig: the real character and the three scene lights.
struct Rig : test::LevelRig {
  Rig() : test::LevelRig(test::LevelSpec::Flow()) {}
};

// `count` flowers (each with its own light) under a "Flowers" group of `level`, and its
// goal when asked.
std::vector<Flower*> MakeFlowers(Scene& scene, GameObject* level, size_t count, bool withGoal) {
  std::vector<Flower*> flowers;
  GameObject* group = scene.CreateObject("Flowers", &level->transform());
  for (size_t i = 0; i < count; ++i) {
    GameObject* f = scene.CreateObject("Flower " + std::to_string(i), &group->transform());
    auto* fl = f->AddComponent<Flower>();
    fl->id = static_cast<int>(i);
    fl->flowerLight2D.Reset(scene.CreateObject("Light", &f->transform())->AddComponent<Light2D>());
    flowers.push_back(fl);
  }
  if (withGoal) scene.CreateObject("Goal", &level->transform())->AddComponent<Goal>();
  return flowers;
}

// A level of `statuses.size()` flowers (each with its own light) and, when asked, a goal.
struct FlowerLevel {
  Scene scene;
  // As a member, the sink is in place before the constructor body runs, so errors logged during
  // the wake are captured too.
  CapturingLogSink logs;
  InSceneLevel* level = nullptr;
  std::vector<Flower*> flowers;
  // Objects are made between BeginDeferredAwake and EndDeferredAwake because the level gathers its
  // flowers and looks for its goal when it wakes; woken at AddComponent it would find neither. The
  // layer name is set first for the same reason, since the wake looks it up for the flower lights.
  explicit FlowerLevel(size_t count, bool withGoal = true, bool layer = true) {
    if (layer) scene.layerNames[8] = "PlayerWall";
    scene.BeginDeferredAwake();
    GameObject* lo = scene.CreateObject("Meadow");
    level = lo->AddComponent<InSceneLevel>();
    flowers = MakeFlowers(scene, lo, count, withGoal);
    std::vector<GameObject*> all;
    for (auto& o : scene.objects()) all.push_back(o.get());
    scene.EndDeferredAwake(all);
  }
};

TEST(InSceneLevel, BuildsItsFlowerListAndFindsItsGoal) {
  FlowerLevel l(3);
  ASSERT_EQ(l.level->FlowerList.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(l.level->FlowerList[i].get(), l.flowers[i]) << "hierarchy order";
  ASSERT_TRUE(l.level->levelGoal);
  EXPECT_EQ(l.level->levelGoal->name(), "Goal");
  EXPECT_FALSE(l.logs.Contains(LogLevel::Error, "must have 3 flowers"));
  // Flower light is cut only by the walls on "PlayerWall".
  for (Flower* f : l.flowers) EXPECT_EQ(f->flowerLight2D->filterLayerMask(), LayerMask::Of(8));
}

TEST(InSceneLevel, ScoreAndFlowerStatusCountGoodEndStates) {
  using S = FlowerStatus;
  struct Case {
    std::vector<S> statuses;
    int score;
    const char* text;
  };
  // The text has one digit per flower in list order, and the score is the number of ones. Together
  // the rows show that Active, Falling and Reverting count as good, while Sleep, Raising,
  // Lowering, Fall, Fine and None do not: the first row gives 1, 0, 1 and so a score of 2.
  const Case cases[] = {
      {{S::Active, S::Sleep, S::Falling}, 2, "101"},
      {{S::Raising, S::Lowering, S::Reverting}, 1, "001"},
      {{S::Fall, S::Fine, S::None}, 0, "000"},
      {{S::Active, S::Active, S::Active}, 3, "111"},
  };
  for (const Case& c : cases) {
    FlowerLevel l(c.statuses.size());
    for (size_t i = 0; i < c.statuses.size(); ++i) l.flowers[i]->SetStatus(c.statuses[i], true);
    EXPECT_EQ(l.level->Score(), c.score) << c.text;
    EXPECT_EQ(l.level->FlowerStatus(), c.text);
  }
  FlowerLevel empty(0);
  EXPECT_EQ(empty.level->Score(), 0);
  EXPECT_EQ(empty.level->FlowerStatus(), "");
}

TEST(InSceneLevel, ReportsAMissingGoalAndAWrongFlowerCount) {
  FlowerLevel l(2, /*withGoal=*/false);
  EXPECT_TRUE(l.logs.Contains(LogLevel::Error, "No goal found in Meadow"));
  EXPECT_TRUE(l.logs.Contains(LogLevel::Error, "InSceneLevel Meadow must have 3 flowers"));
  EXPECT_FALSE(l.level->levelGoal);
  EXPECT_EQ(l.level->FlowerList.size(), 2u) << "the level is used all the same";
  FlowerLevel noLayer(3, true, /*layer=*/false);
  EXPECT_TRUE(noLayer.logs.Contains(LogLevel::Error, "InSceneLevel Meadow: the scene has no layer \"PlayerWall\" for flower shadows"));
}

TEST(InSceneLevelManager, GoalWithImperfectFlowersGivesTheRetryHintOncePerFlower) {
  test::LevelSpec spec;
  spec.core = test::LevelSpec::Core::None;
  spec.wakeOnBuild = true;
  test::LevelRig l(spec);
  std::vector<Flower*> flowers;
  // The callback gets the level's object while the rig is being built and hangs three flowers and
  // a goal on it. The assignment keeps the flowers of the last level handed in, which is enough
  // because one level is built.
  l.Build(1, [&](int, GameObject* lo, InSceneLevel*) { flowers = MakeFlowers(l.scene, lo, 3, true); });
  InSceneLevelManager* m = l.manager;
  l.scene.RunFrame(1.0f / 60.0f);
  flowers[0]->SetStatus(FlowerStatus::Active, true);
  flowers[1]->SetStatus(FlowerStatus::Sleep, true);
  flowers[2]->SetStatus(FlowerStatus::Fall, true);
  // Clearing here makes the count below come from OnStartGoal alone. Of the three flowers Active
  // is good while Sleep and Fall are not, so the hint is logged twice, yet the RetryHint pref is a
  // flag and reads 1. The saved score is 1 and the status text "100".
  l.logs.Clear();
  m->OnStartGoal();
  EXPECT_TRUE(m->isGoalAniming);
  EXPECT_EQ(l.logs.Count("不是完美，显示 Retry"), 2);
  EXPECT_EQ(Prefs::Of(l.scene).GetInt("RetryHint"), 1);
  m->SaveCurrentLevelPrefs();
  EXPECT_EQ(Prefs::Of(l.scene).GetInt("LEVEL_0_SCORE"), 1);
  EXPECT_EQ(Prefs::Of(l.scene).GetString("LEVEL_0_FLOWER_STATUS"), "100");
}

// The switcher over three levels, with a camera, and a trigger that leads to level 2.
struct SwitcherRig : Rig {
  InSceneLevelSwitcher* sw = nullptr;
  GameObject* cam = nullptr;
  std::vector<int> starts;  // m_CurrentIndex seen at each of the switcher's level starts
  // A listener is a function pointer with a context pointer, so this is static and gets its rig
  // back through p. It reads m_CurrentIndex while the event runs, which also checks that the
  // switcher sets the index before it raises the event.
  static void OnStart(void* p) {
    auto* r = static_cast<SwitcherRig*>(p);
    r->starts.push_back(r->sw->m_CurrentIndex);
  }
  explicit SwitcherRig(bool withSwitcher) {
    Build(3, nullptr, [&](test::LevelRig& r) {
      // The switcher alone, as in scenes that use it: no level manager.
      r.scene.DestroyImmediate(&r.manager->gameObject());
      r.manager = nullptr;
      if (!withSwitcher) return;
      sw = r.scene.CreateObject("Switcher")->AddComponent<InSceneLevelSwitcher>();
      sw->m_Character.Reset(r.controller);
      for (auto* l : r.levels) sw->m_Levels.emplace_back(l);
      sw->m_ButtonSize = 100;
      sw->m_ButtonsPerRow = 2;
      cam = r.scene.CreateObject("Camera");
      cam->transform().SetPosition({0, 0, -10});
      sw->m_Camera.Reset(&cam->transform());
    });
    // Subscribed after Build but before the first frame, so the start of level 0 on that frame is
    // recorded.
    InSceneLevelSwitcher::SubscribeOnLevelStart({&OnStart, this});
  }
  // The event belongs to the class and outlives the rig. A pair left subscribed would let a later
  // test's switcher call OnStart with a pointer to a destroyed rig, and the pair must equal the
  // one subscribed.
  ~SwitcherRig() { InSceneLevelSwitcher::UnsubscribeOnLevelStart({&OnStart, this}); }
};

TEST(InSceneLevelSwitcher, StartsLevelZeroAndIgnoresIndicesOutsideItsArray) {
  SwitcherRig r(true);
  r.Frame();
  EXPECT_EQ(r.starts, std::vector<int>{0});
  EXPECT_NEAR(r.CorePos().x, r.StartOf(0).x, 1e-3f);
  EXPECT_NEAR(r.cam->transform().position().x, r.StartOf(0).x, 1e-3f);
  EXPECT_FLOAT_EQ(r.cam->transform().position().z, -10);
  EXPECT_EQ(r.Active(), (std::vector<bool>{true, true, true})) << "the switcher never (de)activates levels";
  r.sw->StartLevel(3);
  r.sw->StartLevel(-1);
  EXPECT_EQ(r.starts, std::vector<int>{0}) << "no event for a bad index";
  EXPECT_EQ(r.sw->m_CurrentIndex, 0);
  EXPECT_EQ(InSceneLevelSwitcher::Get(), r.sw);

  r.sw->StartLevel(1);
  // The character is moved far off first, so that its position below shows that R put it back.
  r.core->transform().SetPosition({500, 500, 0});
  Input::Of(r.scene).SetKey("R", true);
  r.Frame();
  EXPECT_EQ(r.starts, (std::vector<int>{0, 1, 1})) << "R restarts the current level";
  EXPECT_NEAR(r.CorePos().x, r.StartOf(1).x, 1e-3f);
}

TEST(LevelTransition, ATriggerContactSendsTheSwitcherToItsLevel) {
  for (bool withSwitcher : {true, false}) {
    SwitcherRig r(withSwitcher);
    // The trigger sits at level 0's start, a small kinematic body walks into it.
    GameObject* t = r.scene.CreateObject("To Level 2");
    t->transform().SetPosition({200, 40, 0});
    auto* box = t->AddComponent<BoxCollider>();
    box->isTrigger = true;
    box->size = {2, 2, 2};
    t->AddComponent<LevelTransition>()->m_Index = 2;
    GameObject* walker = r.scene.CreateObject("Walker");
    // At x 195 the sphere of radius 0.3 is well clear of the trigger, whose box spans 199 to 201,
    // so the first three frames pass without contact. The later move to 200 puts the sphere inside
    // the box.
    walker->transform().SetPosition({195, 40, 0});
    walker->AddComponent<Rigidbody3D>()->isKinematic = true;
    walker->AddComponent<SphereCollider>()->radius = 0.3f;
    r.Frames(3);
    const Vec3 before = r.CorePos();
    walker->transform().SetPosition({200, 40, 0});
    r.Frames(3);
    if (withSwitcher) {
      EXPECT_EQ(r.starts, (std::vector<int>{0, 2}));
      EXPECT_EQ(r.sw->m_CurrentIndex, 2);
      EXPECT_NEAR(r.CorePos().x, r.StartOf(2).x, 1e-3f);
      EXPECT_NEAR(r.cam->transform().position().x, r.StartOf(2).x, 1e-3f);
    } else {
      EXPECT_TRUE(r.starts.empty());
      EXPECT_NEAR(r.CorePos().x, before.x, 1e-3f) << "without a switcher nothing happens";
      // The rig of the first pass is destroyed by now, so a null here also shows that a switcher
      // does not stay registered after its scene is gone.
      EXPECT_EQ(InSceneLevelSwitcher::Get(), nullptr);
    }
  }
}

TEST(InSceneLevelSwitcher, OnScreenButtonsStartTheirLevel) {
  SwitcherRig r(true);
  r.Frame();
  Input& in = Input::Of(r.scene);
  UISystem& ui = UISystem::Of(r.scene);
  // Button rows are counted from the top but the mouse from the bottom, so y is flipped. On a 1280
  // by 720 screen the third button covers x 1080 to 1180 and 100 to 200 from the top, so its
  // centre is the mouse position 1130, 570.
  const float w = static_cast<float>(ui.screenWidth()), h = static_cast<float>(ui.screenHeight());
  // Three buttons, two per row of 100 px: button 3 sits in row 1 at the right edge minus 200.
  const Vec2 button3{w - 200 + 50, h - (100 + 50)};  // its centre, in bottom-left pixels
  in.SetMouse(button3);
  in.SetMouseButton(0, true);
  r.Frame();
  r.scene.RunGUI();
  in.SetMouseButton(0, false);
  r.Frame();
  r.scene.RunGUI();
  EXPECT_EQ(r.starts, (std::vector<int>{0, 2}));
  EXPECT_NEAR(r.CorePos().x, r.StartOf(2).x, 1e-3f);
}

TEST(LevelManagerMarkers, AreRegisteredWithoutFields) {
  for (const char* name : {"LevelManager", "FinalLevelManager", "InSceneLevelManagerDebugHelper"}) {
    // The component is made from its name as text, the way a scene file names it, so a type that
    // lost its registration gives null. A new scene per name keeps them apart.
    Scene s;
    EXPECT_NE(s.CreateObject("x")->AddComponentByName(name), nullptr) << name;
  }
}

}  // namespace
}  // namespace bw
