// The light content of the shipped levels: three working flowers in every ordinary level,
// walls that hide them from the heart light until the player finds the angle, and the
// split level cut in two by hanging vines. Set BW_SHOT_DIR to keep a lit screenshot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "light/detectedable_light.h"
#include "light/flower.h"
#include "light/heart_controller.h"
#include "platform/io/input.h"
#include "light/light_detector.h"
#include "light_test_util.h"
#include "platform/render/camera.h"
#include "platform/io/prefs.h"
#include "platform/render/render.h"
#include "platform/render/render_components.h"
#include "platform/scene/scene_io.h"
#include "ui/ui_phone_panel.h"

using namespace bw;
using namespace bw::test;

namespace {

const std::string kGame = std::string(BW_SOURCE_DIR) + "/assets/scenes/game.json";

struct Shipped {
  Scene s;
  InSceneLevelManager* mgr = nullptr;
  Light2D* probe = nullptr;
  Shipped() {
    SceneLoadResult r = LoadSceneFile(kGame, s);
    EXPECT_TRUE(r.ok()) << r.Report();
    mgr = s.FindObjectOfType<InSceneLevelManager>();
    // A counted light of our own, moved around to look for lines of sight.
    Build b(s);
    probe = PointLight(b, "Probe Light", {0, 0}, 6, 1, LayerMask(s.LayerMask({"PlayerWall"})));
    probe->gameObject().AddComponent<DetectedableLight>()->canBeDetected = true;
    b.Done();
    s.RunFrame(1.0f / 60.0f);
    if (DetectedableLightManager::instance) DetectedableLightManager::instance->refreshLightRef();
  }
  InSceneLevel* Level(const std::string& name) {
    for (auto& l : mgr->m_Levels)
      if (l && l->gameObject().name() == name) return l.get();
    return nullptr;
  }
  // Whether only the probe light, at `from` (level units), sees flower i of the level.
  bool Sees(InSceneLevel* level, Vec2 from, int i) {
    Vec3 o = level->transform().position();
    Flower* f = level->FlowerList[static_cast<size_t>(i)].get();
    // In the flower's plane: a flower on a face round a corner is lit from that face.
    probe->transform().SetPosition({o.x + from.x, o.y + from.y, f->transform().position().z});
    // Other counted lights (the character's) are kept out of the question.
    auto* m = DetectedableLightManager::instance;
    std::vector<Ref<DetectedableLight>> keep = m->detectedableLights;
    std::vector<Ref<Light2D>> keepL = m->light2Ds;
    m->detectedableLights = {probe->gameObject().GetComponent<DetectedableLight>()};
    m->light2Ds = {probe};
    bool lit = m->isLighted(f->transform().position());
    m->detectedableLights = keep;
    m->light2Ds = keepL;
    return lit;
  }
};

}  // namespace

TEST(ShippedLevels, EveryOrdinaryLevelHasThreeWorkingFlowers) {
  Shipped w;
  ASSERT_NE(w.mgr, nullptr);
  ASSERT_NE(DetectedableLightManager::instance, nullptr);
  ASSERT_GE(w.mgr->GetTotalLevelCount(), 2);
  std::set<int> ids;
  for (int li = 0; li + 1 < w.mgr->GetTotalLevelCount(); ++li) {
    InSceneLevel* level = w.mgr->m_Levels[static_cast<size_t>(li)].get();
    ASSERT_NE(level, nullptr);
    // Levels other than the current one wake when they start.
    level->gameObject().SetActive(true);
    ASSERT_EQ(level->gameObject().GetComponentsInChildren<Flower>().size(), 3u) << level->gameObject().name();
    for (Flower* f : level->gameObject().GetComponentsInChildren<Flower>()) {
      EXPECT_NE(f->gameObject().GetComponent<lightDetector>(), nullptr);
      EXPECT_NE(f->renderer.get(), nullptr);
      EXPECT_NE(f->paddingRenderer.get(), nullptr);
      EXPECT_NE(f->RaisingCircle.get(), nullptr);
      EXPECT_NE(f->transform().Find("Circle"), nullptr);
      ASSERT_NE(f->flowerLight2D.get(), nullptr);
      // Flower light is blocked by PlayerWall only.
      EXPECT_EQ(f->flowerLight2D->shadowMask.value, w.s.LayerMask({"PlayerWall"}));
      EXPECT_TRUE(f->autoId || f->id != 0);
    }
    // Their store ids: the level number followed by the position.
    Prefs::Of(w.s).DeleteAll();
    for (Flower* f : level->gameObject().GetComponentsInChildren<Flower>()) {
      f->SetStatus(FlowerStatus::Active, true);
      f->OnLevelFinished();
      ids.insert(f->id);
    }
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(Prefs::Of(w.s).GetInt("flower " + std::to_string((li + 1) * 10 + k)), 2);
    level->gameObject().SetActive(li == 0);
  }
  EXPECT_EQ(ids.size(), 3u * static_cast<size_t>(w.mgr->GetTotalLevelCount() - 1));
}

TEST(ShippedLevels, WallsHideFlowersUntilThePlayerFindsTheAngle) {
  Shipped w;
  InSceneLevel* first = w.Level("First Steps");
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->FlowerList.size(), 3u);
  Vec2 start = first->m_StartPoint->position().xy() - first->transform().position().xy();
  // From the start the near flower is in sight, the one beyond the block is not.
  EXPECT_TRUE(w.Sees(first, start, 1));
  EXPECT_FALSE(w.Sees(first, start, 2));
  // Standing by the goal's flower it is.
  Vec2 f2 = first->FlowerList[2]->transform().position().xy() - first->transform().position().xy();
  EXPECT_TRUE(w.Sees(first, f2 + Vec2{1.5f, 0.5f}, 2));
  // The flower on the high platform hides from the floor right below it.
  Vec2 f0 = first->FlowerList[0]->transform().position().xy() - first->transform().position().xy();
  EXPECT_FALSE(w.Sees(first, {f0.x, 1.5f}, 0));
  EXPECT_TRUE(w.Sees(first, f0 + Vec2{0, 1.5f}, 0));
}

TEST(ShippedLevels, TheSplitLevelNeedsTheSplitToKeepTwoFlowersLit) {
  Shipped w;
  InSceneLevel* leap = w.Level("Long Leap");
  ASSERT_NE(leap, nullptr);
  EXPECT_TRUE(leap->canSplit);
  leap->gameObject().SetActive(true);
  ASSERT_EQ(leap->FlowerList.size(), 3u);
  Vec3 o = leap->transform().position();
  auto local = [&](int i) { return leap->FlowerList[static_cast<size_t>(i)]->transform().position().xy() - o.xy(); };
  // Left of the vines the first flower is in sight; from anywhere near the other two it
  // is not, so one light cannot keep both.
  Vec2 left = local(1);
  EXPECT_TRUE(w.Sees(leap, left + Vec2{2, -1}, 1));
  for (int i : {0, 2}) {
    Vec2 other = local(i);
    EXPECT_FALSE(w.Sees(leap, other + Vec2{0, 0.5f}, 1)) << "from flower " << i;
    EXPECT_TRUE(w.Sees(leap, other + Vec2{0, 0.5f}, i)) << "flower " << i;
  }
}

TEST(ShippedLevels, LitScreenshotOfTheFirstLevel) {
  Shipped w;
  InSceneLevel* first = w.Level("First Steps");
  ASSERT_NE(first, nullptr);
  Vec3 f1 = first->FlowerList[1]->transform().position();
  w.probe->transform().SetPosition({f1.x - 2, f1.y + 0.5f, 0});
  Renderer& r = Renderer::CreateSoftware(w.s, 640, 360);
  LightMap2D::InstallInto(w.s);
  Camera* cam = Camera::main(w.s);
  ASSERT_NE(cam, nullptr);
  for (int i = 0; i < 150; ++i) {
    cam->transform().SetPosition({f1.x + 4, f1.y + 2, -10});
    w.s.RunFrame(1.0f / 60.0f);
  }
  EXPECT_EQ(first->FlowerList[1]->GetStatus(), FlowerStatus::Active);
  r.RenderFrame();
  if (const char* dir = std::getenv("BW_SHOT_DIR")) r.SaveScreenshot(std::string(dir) + "/shipped_level1.png");
  // The lit flower's head stands out against the dark level.
  Vec3 head = first->FlowerList[1]->renderer->transform().position();
  Vec3 p = cam->WorldToScreenPoint(head);
  Color c = r.ReadPixel(static_cast<int>(p.x), r.height() - 1 - static_cast<int>(p.y));
  EXPECT_GT((c.r + c.g + c.b) / 3, 0.3f);
}

TEST(ShippedLevels, FSplitsTheHeartLightInLongLeapOnly) {
  Shipped w;
  GameObject* core = w.s.FindWithTag("Core");
  ASSERT_NE(core, nullptr);
  auto* heart = core->GetComponent<HeartController>();
  ASSERT_NE(heart, nullptr);
  ASSERT_NE(heart->heartLight.get(), nullptr);
  ASSERT_NE(heart->heartLight->gameObject().GetComponent<DetectedableLight>(), nullptr);
  const float base = heart->heartLight->intensity;
  Input& in = Input::Of(w.s);
  auto pressF = [&] {
    in.SetKey("F", true);
    w.s.RunFrame(1.0f / 60.0f);
    in.BeginFrame();
    in.SetKey("F", false);
    w.s.RunFrame(1.0f / 60.0f);
    in.BeginFrame();
  };
  auto copies = [&] { return static_cast<int>(w.s.FindObjectsOfType<HeartController>().size()) - 1; };
  pressF();  // First Steps: no split
  EXPECT_EQ(copies(), 0);
  int leap = -1;
  for (int i = 0; i < w.mgr->GetTotalLevelCount(); ++i)
    if (w.mgr->m_Levels[static_cast<size_t>(i)]->gameObject().name() == "Long Leap") leap = i;
  ASSERT_GE(leap, 0);
  w.mgr->StartLevel(leap, false);
  w.s.RunFrame(1.0f / 60.0f);
  UIPhonePanel* phone = w.s.FindObjectOfType<UIPhonePanel>();
  ASSERT_NE(phone, nullptr);
  ASSERT_NE(phone->splitButton.get(), nullptr);
  EXPECT_TRUE(phone->splitButton->activeSelf()) << "a split level offers the split button";
  pressF();
  ASSERT_EQ(copies(), 1);
  EXPECT_FALSE(phone->splitButton->activeSelf()) << "split by key, the button offered a split already made";
  HeartController* copy = heart->dummyInstance();
  ASSERT_NE(copy, nullptr);
  EXPECT_NEAR(copy->heartLight->intensity, 0.7f * base, 1e-5f);
  EXPECT_NEAR(heart->heartLight->intensity, 0.7f * base, 1e-5f);
  // Counted once its first frame is over.
  w.s.RunFrame(1.0f / 60.0f);
  EXPECT_TRUE(copy->heartLight->gameObject().GetComponent<DetectedableLight>()->canBeDetected);
  EXPECT_EQ(DetectedableLightManager::instance->detectedableLights.size(), 3u);  // heart, copy, our probe
  // A restart of the level takes the copy away and gives the heart its light back.
  w.mgr->Respawn();
  w.s.RunFrame(1.0f / 60.0f);
  EXPECT_EQ(copies(), 0);
  EXPECT_FLOAT_EQ(heart->heartLight->intensity, base);
}
