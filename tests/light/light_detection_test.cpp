// Line-of-sight light detection: counted lights, walls on a light's mask, the start delay,
// lights made during play, destroyed lights and paused time.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "light/detectedable_light.h"
#include "light/light_detector.h"
#include "light_test_util.h"

using namespace bw;
using namespace bw::test;

namespace {

struct MessageLog : Component {
  std::vector<std::string> got;
  void OnMessage(std::string_view m, int) override { got.emplace_back(m); }
};

struct World {
  Scene s;
  DetectedableLightManager* mgr = nullptr;
  lightDetector* detector = nullptr;
  MessageLog* log = nullptr;
  LayerMask walls;

  World() { AddWallLayer(s); walls = LayerMask(s.LayerMask({"PlayerWall"})); }

  Light2D* CountedLight(Build& b, const std::string& name, Vec2 pos) {
    Light2D* l = PointLight(b, name, pos, 5, 1, walls);
    l->gameObject().AddComponent<DetectedableLight>();
    return l;
  }
  void Target(Build& b, Vec2 pos) {
    GameObject* t = b.Obj("Target", {pos.x, pos.y, 0});
    detector = t->AddComponent<lightDetector>();
    log = t->AddComponent<MessageLog>();
  }
  void Manager(Build& b) { mgr = b.Obj("LightManager")->AddComponent<DetectedableLightManager>(); }
};

}  // namespace

TEST(LightDetection, AWallOnTheMaskBlocksAndRemovingItLightsThePoint) {
  World w;
  Build b(w.s);
  w.Manager(b);
  w.CountedLight(b, "Heart", {0, 0});
  BoxCollider2D* wall = Wall(b, "Wall", {5, 0}, {1, 4});
  Wall(b, "OffMask", {7, 0}, {1, 4}, 0);  // not on the light's mask: never blocks
  w.Target(b, {10, 0});
  b.Done();
  Frames(w.s, 90);
  EXPECT_TRUE(w.log->got.empty());
  EXPECT_FALSE(w.detector->isLighted());
  w.s.Destroy(&wall->gameObject());
  Frames(w.s, 2);
  EXPECT_EQ(w.log->got, std::vector<std::string>{"OnLighted"});
  // Putting a wall back reports the shade once.
  Build b2(w.s);
  Wall(b2, "Wall2", {3, 0}, {1, 4});
  b2.Done();
  Frames(w.s, 5);
  EXPECT_EQ(w.log->got, (std::vector<std::string>{"OnLighted", "OnShaded"}));
}

TEST(LightDetection, NoAnswerBeforeTheStartDelayAndAFreshAnswerAfterReset) {
  World w;
  Build b(w.s);
  w.Manager(b);
  w.CountedLight(b, "Heart", {0, 0});
  w.Target(b, {3, 0});
  b.Done();
  // firstCheckTime 0.5 s: nothing at 0.45 s, lit by 0.55 s.
  Frames(w.s, 27);
  EXPECT_TRUE(w.log->got.empty());
  Frames(w.s, 6);
  EXPECT_EQ(w.log->got, std::vector<std::string>{"OnLighted"});
  // A reset forgets silently; the still-lit point is reported again after the delay.
  w.detector->ResetDetector();
  Frames(w.s, 27);
  EXPECT_EQ(w.log->got.size(), 1u);
  Frames(w.s, 6);
  EXPECT_EQ(w.log->got, (std::vector<std::string>{"OnLighted", "OnLighted"}));
}

TEST(LightDetection, ALightMadeDuringPlayCountsAfterRefreshAndItsFirstAfterUpdate) {
  World w;
  Build b(w.s);
  w.Manager(b);
  w.CountedLight(b, "Heart", {0, 0});
  Wall(b, "Wall", {2, 0}, {1, 4});
  w.Target(b, {6, 0});
  b.Done();
  Frames(w.s, 40);
  EXPECT_FALSE(w.mgr->isLighted({6, 0, 0}));
  // A split light beyond the wall.
  Build b2(w.s);
  Light2D* split = w.CountedLight(b2, "Split", {8, 0});
  b2.Done();
  auto* marker = split->gameObject().GetComponent<DetectedableLight>();
  EXPECT_FALSE(w.mgr->isLighted({6, 0, 0}));  // not listed yet
  w.mgr->refreshLightRef();
  EXPECT_FALSE(marker->canBeDetected);
  EXPECT_FALSE(w.mgr->isLighted({6, 0, 0}));  // listed, but its after-update has not run
  Frames(w.s, 1);
  EXPECT_TRUE(marker->canBeDetected);
  EXPECT_TRUE(w.mgr->isLighted({6, 0, 0}));
  Frames(w.s, 1);
  EXPECT_EQ(w.log->got, std::vector<std::string>{"OnLighted"});
}

TEST(LightDetection, AnyFreeLightLightsAndDestroyedLightsAreSkipped) {
  World w;
  Build b(w.s);
  w.Manager(b);
  Light2D* blocked = w.CountedLight(b, "Blocked", {0, 0});
  Light2D* free = w.CountedLight(b, "Free", {6, 6});
  Wall(b, "Wall", {3, 0}, {1, 4});
  b.Done();
  Frames(w.s, 2);
  ASSERT_EQ(w.mgr->detectedableLights.size(), 2u);
  ASSERT_EQ(w.mgr->light2Ds[0].get(), blocked);  // parallel lists
  EXPECT_TRUE(w.mgr->isLighted({6, 0, 0}));
  EXPECT_FALSE(w.mgr->isLighted({std::nanf(""), 0, 0}));  // a broken position is never lit
  // Only the blocked one left: dark. The destroyed entry stays listed until a refresh.
  w.s.DestroyImmediate(&free->gameObject());
  EXPECT_EQ(w.mgr->detectedableLights.size(), 2u);
  EXPECT_FALSE(w.mgr->isLighted({6, 0, 0}));
  EXPECT_TRUE(w.mgr->isLighted({-3, 0, 0}));
  w.mgr->refreshLightRef();
  EXPECT_EQ(w.mgr->detectedableLights.size(), 1u);
  // A counted light on an inactive object is not listed.
  blocked->gameObject().SetActive(false);
  w.mgr->refreshLightRef();
  EXPECT_TRUE(w.mgr->detectedableLights.empty());
  EXPECT_FALSE(w.mgr->isLighted({-3, 0, 0}));
}

TEST(LightDetection, PausedTimeKeepsTheDelayFromRunningOut) {
  World w;
  Build b(w.s);
  w.Manager(b);
  w.CountedLight(b, "Heart", {0, 0});
  w.Target(b, {2, 0});
  b.Done();
  w.s.time().timeScale = 0;
  Frames(w.s, 120);
  EXPECT_TRUE(w.log->got.empty());
  w.s.time().timeScale = 1;
  Frames(w.s, 27);
  EXPECT_TRUE(w.log->got.empty());
  Frames(w.s, 6);
  EXPECT_EQ(w.log->got, std::vector<std::string>{"OnLighted"});
}

TEST(LightDetection, ASecondManagerStandsDown) {
  World w;
  Build b(w.s);
  w.Manager(b);
  Ref<DetectedableLightManager> second = b.Obj("Second")->AddComponent<DetectedableLightManager>();
  b.Done();
  EXPECT_EQ(DetectedableLightManager::instance, w.mgr);
  Frames(w.s, 1);
  EXPECT_FALSE(second);  // destroyed at the end of the frame
  EXPECT_EQ(DetectedableLightManager::instance, w.mgr);
}

// A level built round corners puts faces at other depths; the shadows of a face turned
// away are switched off, so only depth tells that its flowers are out of the light's sight.
TEST(LightDetection, LightFallsInItsOwnPlaneOnly) {
  World w;
  Build b(w.s);
  w.Manager(b);
  Light2D* heart = w.CountedLight(b, "Heart", {0, 0});
  GameObject* t = b.Obj("Turned Flower", {3, 0, 4});
  auto* turned = t->AddComponent<lightDetector>();
  b.Done();
  Frames(w.s, 40);
  struct Case {
    float lightZ;
    Vec3 point;
    bool lit;
  } cases[] = {
      {0, {3, 0, 0}, true},
      {0, {3, 0, 0.05f}, true},  // float noise of a turned world
      {0, {3, 0, 4}, false},     // in front in X and Y, on a face round the corner
      {4, {3, 0, 4}, true},
      {4, {3, 0, 0}, false},
  };
  for (const Case& c : cases) {
    heart->transform().SetPosition({0, 0, c.lightZ});
    EXPECT_EQ(w.mgr->isLighted(c.point), c.lit) << "light at z " << c.lightZ << ", point at z " << c.point.z;
  }
  heart->transform().SetPosition({0, 0, 0});
  Frames(w.s, 5);
  EXPECT_FALSE(turned->isLighted());
  heart->transform().SetPosition({0, 0, 4});
  Frames(w.s, 2);
  EXPECT_TRUE(turned->isLighted()) << "its face turned into the light's plane";
}

// A detector that stays where it is keeps its last answer only while nothing it depends on
// changed: every change below, made between frames, must show in the next answer.
TEST(LightDetection, AStillDetectorSeesWhatMovesAroundIt) {
  World w;
  Build b(w.s);
  w.Manager(b);
  Light2D* heart = w.CountedLight(b, "Heart", {0, 0});
  BoxCollider2D* wall = Wall(b, "Wall", {5, 20}, {1, 4});      // out of the way
  BoxCollider2D* veil = Wall(b, "Veil", {5, 30}, {1, 4});      // a trigger: never blocks
  veil->isTrigger = true;
  veil->RefreshShape();
  w.Target(b, {10, 0});
  b.Done();
  Frames(w.s, 40);
  ASSERT_TRUE(w.detector->isLighted());
  struct Step {
    const char* what;
    std::function<void()> change;
    bool lit;
  } steps[] = {
      {"a trigger slides into the line", [&] { veil->transform().SetPosition({5, 0, 0}); }, true},
      {"a wall slides into the line", [&] { wall->transform().SetPosition({5, 0, 0}); }, false},
      {"the light moves past the wall", [&] { heart->transform().SetPosition({8, 0, 0}); }, true},
      {"the light moves back", [&] { heart->transform().SetPosition({0, 0, 0}); }, false},
      {"the wall goes to a layer off the light's mask", [&] { wall->gameObject().SetLayer(0); }, true},
      {"the wall comes back to the mask", [&] { wall->gameObject().SetLayer(kWallLayer); }, false},
      {"the light's mask leaves the wall out", [&] { heart->shadowMask = LayerMask(0); }, true},
      {"the mask takes it in again", [&] { heart->shadowMask = w.walls; }, false},
      {"the wall's collider is switched off", [&] { wall->SetEnabled(false); }, true},
      {"and on", [&] { wall->SetEnabled(true); }, false},
      {"the wall rises, still across the line", [&] { wall->transform().SetPosition({5, 1.5f, 0}); }, false},
      {"its shape shrinks to above the line", [&] { wall->size = {1, 0.5f}; wall->RefreshShape(); }, true},
      {"the light is switched off", [&] { heart->SetEnabled(false); }, false},
  };
  for (const Step& s : steps) {
    s.change();
    Frames(w.s, 1);
    EXPECT_EQ(w.detector->isLighted(), s.lit) << s.what;
  }
}
