// The flower's life: waking under the heart light, rising faster near the character,
// blooming, falling in shade and reverting, its effects and log lines, and the outcome
// it records when the level is left.
#include <gtest/gtest.h>

#include "light/detectedable_light.h"
#include "light/flower.h"
#include "light/light_detector.h"
#include "light_test_util.h"
#include "platform/base/log.h"
#include "platform/io/prefs.h"
#include "platform/render/render_components.h"
#include "platform/scene/scene_io.h"

using namespace bw;
using namespace bw::test;

namespace {

const std::string kScene = std::string(BW_SOURCE_DIR) + "/assets/scenes/test/light_flower.json";

struct FlowerWorld {
  Scene s;
  Flower* flower = nullptr;
  GameObject* core = nullptr;
  GameObject* heart = nullptr;
  explicit FlowerWorld(bool withCore = true) {
    SceneLoadResult r = LoadSceneFile(kScene, s);
    EXPECT_TRUE(r.ok()) << r.Report();
    flower = s.Find("Flower")->GetComponent<Flower>();
    core = s.Find("Core");
    heart = s.Find("HeartLight");
    if (!withCore) {
      // The light stays by the flower; the character (and its speed-up) is far away.
      heart->transform().SetParent(nullptr);
      core->transform().SetPosition({0, 1.0e6f, 0});
    }
    s.RunFrame(1.0f / 60.0f);  // the first frame starts everything
  }
  // Frames until the status changes away from `from` (or the limit); returns seconds.
  float SecondsWhile(FlowerStatus from, float limit = 10) {
    float t = 0;
    while (flower->GetStatus() == from && t < limit) {
      s.RunFrame(1.0f / 60.0f);
      t += 1.0f / 60.0f;
    }
    return t;
  }
  SpriteRenderer* Sprite() const { return flower->renderer.get(); }
};

}  // namespace

TEST(Flower, RisesInAboutOneSecondAtTheCharacterAndTwoFarAway) {
  struct Case {
    const char* what;
    bool nearCharacter;
    float expect;
  } cases[] = {{"at the character", true, 1.0f}, {"far away", false, 2.0f}};
  for (const Case& c : cases) {
    FlowerWorld w(c.nearCharacter);
    if (c.nearCharacter) w.core->transform().SetPosition({3, 0, 0});  // standing at the flower
    Frames(w.s, 1);
    EXPECT_EQ(w.flower->GetStatus(), FlowerStatus::Sleep) << c.what;
    // The detector waits 0.5 s, then the heart light wakes the flower.
    w.SecondsWhile(FlowerStatus::Sleep, 2);
    ASSERT_EQ(w.flower->GetStatus(), FlowerStatus::Raising) << c.what;
    float rise = w.SecondsWhile(FlowerStatus::Raising);
    EXPECT_EQ(w.flower->GetStatus(), FlowerStatus::Active) << c.what;
    EXPECT_NEAR(rise, c.expect, 0.05f) << c.what;
    EXPECT_EQ(w.Sprite()->color, w.flower->ActiveColor) << c.what;
    EXPECT_EQ(w.Sprite()->sortingOrder, w.flower->bloomOrder) << c.what;
  }
}

TEST(Flower, DistanceMultiplierFollowsTheCharacter) {
  FlowerWorld w;
  const struct {
    float d, m;
  } table[] = {{0, 2.0f}, {200, 1.5f}, {600, 1.25f}, {1.0e7f, 1.0f}};
  for (auto& r : table) {
    w.core->transform().SetPosition({3 + r.d, 0, 0});
    EXPECT_NEAR(w.flower->LightDistMultiplier(), r.m, 1e-3f) << r.d;
  }
}

TEST(Flower, AWallHidesTheFlowerAndFindingTheAngleWakesIt) {
  FlowerWorld w(false);
  w.s.FindByFileId("wall")->SetActive(true);  // between the light (0, 0) and the flower (3, 0)
  Frames(w.s, 60);
  EXPECT_EQ(w.flower->GetStatus(), FlowerStatus::Sleep);
  w.heart->transform().SetPosition({0, 6, 0});  // over the wall's top: a clear line again
  Frames(w.s, 2);
  EXPECT_EQ(w.flower->GetStatus(), FlowerStatus::Raising);
  // Back behind the wall while rising: it lowers, keeping its progress.
  Frames(w.s, 30);
  float progress = w.flower->raisingCounter;
  w.heart->transform().SetPosition({0, 0, 0});
  Frames(w.s, 1);
  EXPECT_EQ(w.flower->GetStatus(), FlowerStatus::Lowering);
  EXPECT_NEAR(w.flower->raisingCounter, progress - 1.0f / 60.0f, 1e-3f);
  w.SecondsWhile(FlowerStatus::Lowering);
  EXPECT_EQ(w.flower->GetStatus(), FlowerStatus::Sleep);
  EXPECT_EQ(w.Sprite()->color, w.flower->SleepColor);
}

TEST(Flower, ARevertAfterOneAndAHalfSecondsOfATwoSecondFall) {
  FlowerWorld w(false);
  // No counted light reaches it in this test: the messages come straight from us.
  w.heart->SetActive(false);
  w.flower->startStatus = FlowerStatus::Active;
  w.flower->ResetStatus();
  ASSERT_EQ(w.flower->GetStatus(), FlowerStatus::Active);
  ASSERT_FLOAT_EQ(w.flower->fallTime, 2);
  w.flower->OnShaded();
  ASSERT_EQ(w.flower->GetStatus(), FlowerStatus::Falling);
  Frames(w.s, 90);  // 1.5 s
  EXPECT_EQ(w.flower->GetStatus(), FlowerStatus::Falling);
  EXPECT_NEAR(w.flower->fallingCounter, 1.5f, 0.02f);
  // Half way dark by now: the colour follows the counter.
  EXPECT_NEAR(w.Sprite()->color.r, 1.0f - 0.75f, 0.02f);
  w.flower->OnLighted();
  EXPECT_EQ(w.flower->GetStatus(), FlowerStatus::Reverting);
  float back = w.SecondsWhile(FlowerStatus::Reverting);
  EXPECT_EQ(w.flower->GetStatus(), FlowerStatus::Active);
  EXPECT_NEAR(back, 1.5f, 0.05f);
  // Shade during a revert continues the fall from where the counter stands.
  w.flower->OnShaded();
  Frames(w.s, 30);
  w.flower->OnLighted();
  Frames(w.s, 12);  // counter about 0.5 - 0.2
  w.flower->OnShaded();
  ASSERT_EQ(w.flower->GetStatus(), FlowerStatus::Falling);
  float rest = w.SecondsWhile(FlowerStatus::Falling);
  EXPECT_EQ(w.flower->GetStatus(), FlowerStatus::Fall);
  EXPECT_NEAR(rest, 2.0f - 0.3f, 0.05f);
}

TEST(Flower, FallingToTheEndFallsForGoodWithItsEffectAndLines) {
  FlowerWorld w(false);
  w.heart->SetActive(false);
  CapturingLogSink logs;
  w.flower->startStatus = FlowerStatus::Active;
  w.flower->ResetStatus();
  auto* col = w.flower->collider2D.get();
  ASSERT_NE(col, nullptr);
  EXPECT_FALSE(col->enabled());
  w.flower->OnShaded();
  w.SecondsWhile(FlowerStatus::Falling);
  ASSERT_EQ(w.flower->GetStatus(), FlowerStatus::Fall);
  EXPECT_TRUE(logs.Contains(LogLevel::Info, "flower Fall fromFalling"));
  EXPECT_TRUE(logs.Contains("renderer = Circle"));
  EXPECT_TRUE(logs.Contains("FallColor = RGBA(0.000, 0.000, 0.000, 1.000)"));
  EXPECT_TRUE(col->enabled());  // a fallen flower is solid
  EXPECT_EQ(w.Sprite()->color, w.flower->FallColor);
  EXPECT_EQ(w.Sprite()->sortingOrder, w.flower->normalOrder());
  Vec3 sc = w.flower->circle()->localScale();
  EXPECT_NEAR(sc.x, w.flower->baseCircleScale().x * w.flower->FallLocalScale, 1e-5f);
  ASSERT_NE(w.flower->fallEffectInstance(), nullptr);
  EXPECT_EQ(w.flower->fallEffectInstance()->name(), "FallFx");
  EXPECT_NEAR(w.flower->fallEffectInstance()->transform().position().x, 3, 1e-5f);
  // Terminal: light does nothing now.
  w.flower->OnLighted();
  Frames(w.s, 10);
  EXPECT_EQ(w.flower->GetStatus(), FlowerStatus::Fall);
  // The next level start resets everything and removes the effect.
  Ref<GameObject> fx = w.flower->fallEffectInstance();
  w.flower->startStatus = FlowerStatus::Sleep;
  w.flower->ResetStatus();
  Frames(w.s, 1);
  EXPECT_FALSE(fx);
  EXPECT_FALSE(col->enabled());
  EXPECT_EQ(w.flower->GetStatus(), FlowerStatus::Sleep);
  EXPECT_FLOAT_EQ(w.flower->fallingCounter, 0);
}

TEST(Flower, AwakeEffectOnlyWhenRisingEndsInBloom) {
  FlowerWorld w(false);
  w.heart->SetActive(false);
  CapturingLogSink logs;
  auto effects = [&] {
    int n = 0;
    for (auto& o : w.s.objects())
      if (o->name() == "AwakeFx") ++n;
    return n;
  };
  // A forced reset to Active: no effect.
  w.flower->startStatus = FlowerStatus::Active;
  w.flower->ResetStatus();
  EXPECT_EQ(effects(), 0);
  EXPECT_FALSE(logs.Contains("flower active and AwakeEffect"));
  // From Reverting back to Active: no effect either.
  w.flower->OnShaded();
  Frames(w.s, 5);
  w.flower->OnLighted();
  w.SecondsWhile(FlowerStatus::Reverting);
  EXPECT_EQ(w.flower->GetStatus(), FlowerStatus::Active);
  EXPECT_EQ(effects(), 0);
  // From Raising: the line and one effect at the flower.
  w.flower->startStatus = FlowerStatus::Sleep;
  w.flower->ResetStatus();
  w.flower->OnLighted();
  w.SecondsWhile(FlowerStatus::Raising);
  EXPECT_EQ(w.flower->GetStatus(), FlowerStatus::Active);
  EXPECT_EQ(logs.Count("flower active and AwakeEffect"), 1);
  EXPECT_EQ(effects(), 1);
}

TEST(Flower, WithoutSensingNothingChanges) {
  FlowerWorld w(false);
  Frames(w.s, 1);
  w.flower->sensing = false;
  w.flower->OnLighted();
  w.flower->SetStatus(FlowerStatus::Active, true);
  Frames(w.s, 120);
  EXPECT_EQ(w.flower->GetStatus(), FlowerStatus::Sleep);
}

TEST(Flower, LeavingTheLevelStoresTheBestOutcomeAndScoreOnce) {
  struct Case {
    FlowerStatus status;
    int stored;
  } table[] = {{FlowerStatus::Sleep, 0},   {FlowerStatus::Raising, 2}, {FlowerStatus::Lowering, 0},
               {FlowerStatus::Active, 2},  {FlowerStatus::Falling, 2}, {FlowerStatus::Reverting, 2},
               {FlowerStatus::Fall, 1},    {FlowerStatus::Fine, 0},    {FlowerStatus::None, 0}};
  for (const Case& c : table) {
    FlowerWorld w(false);
    w.heart->SetActive(false);
    Frames(w.s, 1);
    Prefs& p = Prefs::Of(w.s);
    p.DeleteAll();
    w.flower->SetStatus(c.status, true);
    w.flower->OnLevelFinished();
    EXPECT_EQ(p.GetInt("flower 11", -1), c.stored == 0 ? -1 : c.stored) << FlowerStatusName(c.status);
    EXPECT_EQ(p.GetInt("score", 0), c.stored == 2 ? 1 : 0) << FlowerStatusName(c.status);
  }
  // A second finish with an equal or lower outcome stores nothing more.
  FlowerWorld w(false);
  w.heart->SetActive(false);
  Frames(w.s, 1);
  Prefs& p = Prefs::Of(w.s);
  p.DeleteAll();
  w.flower->SetStatus(FlowerStatus::Active, true);
  w.flower->OnLevelFinished();
  w.flower->OnLevelFinished();
  w.flower->SetStatus(FlowerStatus::Fall, true);
  w.flower->OnLevelFinished();
  EXPECT_EQ(p.GetInt("flower 11"), 2);
  EXPECT_EQ(p.GetInt("score"), 1);
  // A better outcome later raises it once.
  p.SetInt("flower 11", 1);
  w.flower->SetStatus(FlowerStatus::Reverting, true);
  w.flower->OnLevelFinished();
  EXPECT_EQ(p.GetInt("flower 11"), 2);
  EXPECT_EQ(p.GetInt("score"), 2);
}

TEST(Flower, LightIntensityFlickersAroundItsBaseWithAStablePhase) {
  FlowerWorld w(false);
  w.flower->RandomScale = 0;
  EXPECT_FLOAT_EQ(w.flower->GetLightIntensity(), w.flower->LightIntensity);
  w.flower->RandomScale = 0.05f;
  float lo = 1e9f, hi = -1e9f;
  for (int i = 0; i < 400; ++i) {
    w.s.RunFrame(1.0f / 60.0f);
    float v = w.flower->GetLightIntensity();
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_GE(lo, w.flower->LightIntensity - 1e-5f);
  EXPECT_LE(hi, w.flower->LightIntensity + 0.1f + 1e-5f);
  EXPECT_GT(hi - lo, 0.08f);  // a full swing over 6.6 s
  // Two flowers at the same x share a phase; the phase does not depend on time.
  FlowerWorld v(false);
  v.flower->RandomScale = 0.05f;
  for (int i = 0; i < 400; ++i) v.s.RunFrame(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(v.flower->GetLightIntensity(), w.flower->GetLightIntensity());
}

TEST(Flower, TheTraceNamesEveryStatus) {
  const char* names[] = {"None", "Sleep", "Raising", "Lowering", "Active", "Falling", "Reverting", "Fall", "Fine"};
  for (int i = 0; i <= 8; ++i) EXPECT_STREQ(FlowerStatusName(static_cast<FlowerStatus>(i)), names[i]);
  EXPECT_STREQ(FlowerStatusName(static_cast<FlowerStatus>(42)), "None");
  EXPECT_TRUE(IsGoodEndStatus(FlowerStatus::Active));
  EXPECT_TRUE(IsGoodEndStatus(FlowerStatus::Falling));
  EXPECT_TRUE(IsGoodEndStatus(FlowerStatus::Reverting));
  EXPECT_FALSE(IsGoodEndStatus(FlowerStatus::Raising));
  EXPECT_FALSE(IsGoodEndStatus(FlowerStatus::Fall));
}
