// The shipped windows drawn by the software renderer: the pause screen and a hint. The
// PNGs land in $TMPDIR/bloomwick-ui-screenshots for a person to look at; the checks read
// pixels back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/base/log.h"
#include "platform/render/camera.h"
#include "platform/render/render.h"
#include "platform/scene/scene_io.h"
#include "platform/ui/ui.h"
#include "ui/ui_manager.h"
#include "ui_test_util.h"

namespace bw {
namespace {

float Luma(Color c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

struct ShippedWindows : ::testing::Test {
  Scene scene;
  Renderer* renderer = nullptr;
  void SetUp() override {
    auto res = LoadSceneFile(std::string(BW_SOURCE_DIR) + "/assets/scenes/test/ui_windows.json", scene);
    ASSERT_TRUE(res.ok()) << res.Report();
    renderer = &Renderer::CreateSoftware(scene, 1280, 720);
    // A mid-grey world behind the UI, so dimming shows.
    GameObject* cam = scene.CreateObject("Main Camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<Camera>()->backgroundColor = Color(0.35f, 0.4f, 0.45f, 1);
    ASSERT_NE(UIManager::instance, nullptr);
  }
  // Written outside the source tree (tests run from the project root).
  std::string Shot(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / "bloomwick-ui-screenshots";
    std::filesystem::create_directories(dir);
    std::string p = (dir / (name + ".png")).string();
    EXPECT_TRUE(renderer->SaveScreenshot(p));
    return p;
  }
};

// The windows as the shipped scene has them (the fixture's scene is made from the same
// source, without the levels around it).
TEST(ShippedScene, EveryWindowOfTheGameOpensAndCloses) {
  Scene scene;
  auto res = LoadSceneFile(std::string(BW_SOURCE_DIR) + "/assets/scenes/game.json", scene);
  ASSERT_TRUE(res.ok()) << res.Report();
  ASSERT_NE(UIManager::instance, nullptr);
  uitest::Frame(scene);
  for (const char* w : {"LightingPausingMask", "LightingPhonePausingMask", "LightHint Move", "LightingHint Split",
                        "AllFindWindow"}) {
    UIManager::instance->RemoveWindow(w);  // the first level may have opened its hint
    EXPECT_TRUE(UIManager::instance->CreateWindow(w)) << w;
    uitest::Frame(scene);
    GameObject* o = UIManager::instance->GetWindow(w);
    ASSERT_NE(o, nullptr) << w;
    EXPECT_TRUE(o->activeInHierarchy()) << w;
    EXPECT_FALSE(UISystem::Of(scene).BuildDrawList().cmds.empty()) << w;
    EXPECT_TRUE(UIManager::instance->RemoveWindow(w)) << w;
  }
}

TEST_F(ShippedWindows, PauseScreenDimsTheWorldAndShowsItsButtons) {
  uitest::Frame(scene);
  renderer->RenderFrame();
  Color before = renderer->ReadPixel(100, 400);
  ASSERT_TRUE(UIManager::instance->CreateWindow("LightingPausingMask"));
  for (int i = 0; i < 20; ++i) uitest::Frame(scene);  // past the fade-in
  renderer->RenderFrame();
  Shot("pause");
  // The mask dims what is behind it; the panel is a darker card on top of it.
  Color mask = renderer->ReadPixel(100, 400);
  Color panel = renderer->ReadPixel(640, 600);
  EXPECT_LT(Luma(mask), Luma(before) * 0.6f);
  EXPECT_LT(Luma(panel), Luma(mask) * 0.8f);
  // The title's text is drawn in the warm accent colour somewhere on its line.
  int warm = 0;
  for (int x = 500; x < 780; ++x) {
    Color c = renderer->ReadPixel(x, 360 - 225);
    if (c.r > 0.6f && c.r > c.b + 0.2f) ++warm;
  }
  EXPECT_GT(warm, 10);
  // The resume button is lighter than the panel around it.
  EXPECT_GT(Luma(renderer->ReadPixel(640 - 150, 360 - 110)), Luma(renderer->ReadPixel(640 - 240, 360 - 110)));
}

TEST_F(ShippedWindows, PhonePauseScreenHasLargerTouchTargets) {
  ASSERT_TRUE(UIManager::instance->CreateWindow("LightingPhonePausingMask"));
  for (int i = 0; i < 20; ++i) uitest::Frame(scene);
  renderer->RenderFrame();
  Shot("pause_phone");
  GameObject* w = UIManager::instance->GetWindow("LightingPhonePausingMask");
  Transform* resume = w->transform().Find("Panel")->Find("Resume");
  ASSERT_NE(resume, nullptr);
  Rect r = resume->gameObject().GetComponent<RectTransform>()->ScreenRect();
  EXPECT_GE(r.h, 70.0f) << "big enough for a thumb";
  // Tapping it resumes: the close operation runs on the window (no game manager here, so
  // the window stays; the tap reaches the button all the same).
  Input::Of(scene).SetTouch(0, TouchPhase::Began, {r.x + r.w / 2, 720 - (r.y + r.h / 2)});
  uitest::Frame(scene);
  EXPECT_TRUE(resume->gameObject().GetComponent<Button>()->isPressed());
}

TEST_F(ShippedWindows, HintBannerFadesInAtTheBottom) {
  ASSERT_TRUE(UIManager::instance->CreateWindow("LightHint Move"));
  uitest::Frame(scene);
  renderer->RenderFrame();
  // The banner's body stands out from the world more and more as it fades in.
  float world = Luma(renderer->ReadPixel(640, 300));
  float early = std::fabs(Luma(renderer->ReadPixel(640 - 390, 720 - 80)) - world);
  for (int i = 0; i < 60; ++i) uitest::Frame(scene);
  renderer->RenderFrame();
  Shot("hint_move");
  float later = std::fabs(Luma(renderer->ReadPixel(640 - 390, 720 - 80)) - world);
  EXPECT_GT(later, early + 0.1f);
  int bright = 0;
  for (int x = 300; x < 980; ++x)
    if (Luma(renderer->ReadPixel(x, 720 - 80)) > 0.5f) ++bright;
  EXPECT_GT(bright, 20) << "the hint's words";
}

}  // namespace
}  // namespace bw
