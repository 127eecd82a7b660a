/*
 * Checks rect layout, buttons, sliders, immediate-mode GUI buttons and a scroller against small UI
 * trees built in code, with no renderer involved. The input tests write pointer state into the
 * scene's Input, run a frame so the widgets can react, then read back flags, values or counters. A
 * press and its release need a frame apiece, because the end of a frame clears the input's edges.
 * Pointer positions count from the bottom-left of the screen, while ScreenRect and Gui rects count
 * from the top-left, so y flips between them: 670 for the pointer is 50 from the top.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/io/input.h"
#include "platform/base/log.h"
#include "platform/ui/ui.h"
#include "ui/ui_phone_panel.h"
#include "ui_test_util.h"

namespace bw {
namespace {

TEST(RectLayout, AnchorsPivotAndOffsetsScaleWithTheScreen) {
  Scene scene;
  GameObject* canvas = uitest::MakeCanvas(scene);
  // Stretched over the top 60 units of the canvas.
  GameObject* bar = uitest::MakeRect(scene, "Bar", canvas, {0, 0}, {0, 60});
  auto* brt = bar->GetComponent<RectTransform>();
  // With both anchors on the top edge, the width is the parent's plus sizeDelta.x (0) and the
  // height is sizeDelta.y (60). The pivot on the top edge makes the bar hang down from it, so its
  // screen y is 0.
  brt->anchorMin = {0, 1};
  brt->anchorMax = {1, 1};
  brt->pivot = {0.5f, 1};
  // A 100x40 box 20 units right of and 10 above the bar's bottom-left corner, pivot at its corner.
  GameObject* box = uitest::MakeRect(scene, "Box", bar, {20, 10}, {100, 40});
  auto* rt = box->GetComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};

  // The box's y follows from the bar: its bottom is 10 above the bar's bottom at 60, so at 50, and
  // with a height of 40 its top lands at 10. The other two sizes keep the 16:9 shape, so
  // everything just doubles or halves.
  struct Case {
    int w, h;
    Rect bar, box;  // screen pixels, origin top-left
  } cases[] = {
      {1280, 720, {0, 0, 1280, 60}, {20, 10, 100, 40}},
      {2560, 1440, {0, 0, 2560, 120}, {40, 20, 200, 80}},
      {640, 360, {0, 0, 640, 30}, {10, 5, 50, 20}},
  };
  for (const Case& c : cases) {
    // No frame runs between the resize and the reads, so ScreenRect has to reflect the new size by
    // itself.
    UISystem::Of(scene).SetScreenSize(c.w, c.h);
    Rect b = brt->ScreenRect(), x = rt->ScreenRect();
    EXPECT_FLOAT_EQ(b.x, c.bar.x) << c.w;
    EXPECT_FLOAT_EQ(b.y, c.bar.y) << c.w;
    EXPECT_FLOAT_EQ(b.w, c.bar.w) << c.w;
    EXPECT_FLOAT_EQ(b.h, c.bar.h) << c.w;
    EXPECT_FLOAT_EQ(x.x, c.box.x) << c.w;
    EXPECT_FLOAT_EQ(x.y, c.box.y) << c.w;
    EXPECT_FLOAT_EQ(x.w, c.box.w) << c.w;
    EXPECT_FLOAT_EQ(x.h, c.box.h) << c.w;
  }
  // A wider screen than the reference blends width and height scale (log average).
  UISystem::Of(scene).SetScreenSize(2560, 720);
  // The width scale is 2560 / 1280 = 2 and the height scale 720 / 720 = 1; their log average is
  // sqrt(2 * 1), about 1.41, where a plain average would give 1.5.
  EXPECT_NEAR(canvas->GetComponent<Canvas>()->scaleFactor(), std::sqrt(2.0f), 1e-5);
  // A least room: the scale shrinks on the side that would hold less, and only there.
  Canvas* cv = canvas->GetComponent<Canvas>();
  cv->minimumSize = {1100, 720};
  // In the last case the blend is sqrt(0.625 * 0.833), about 0.722, which leaves 800 / 0.722 =
  // 1108 units of width. That is just over the 1100 minimum, so the blend must stand unchanged.
  struct Room {
    int w, h;
    float scale;
  } rooms[] = {
      {2560, 720, 1.0f},                    // the blend would leave 720 / 1.41 units tall
      {800, 2160, 800.0f / 1100},           // the blend would leave 584 wide
      {1920, 1080, 1.5f},                   // room enough: the blend alone
      {800, 600, std::sqrt(0.625f * 600 / 720)},
  };
  for (const Room& r : rooms) {
    UISystem::Of(scene).SetScreenSize(r.w, r.h);
    EXPECT_NEAR(cv->scaleFactor(), r.scale, 1e-5) << r.w << "x" << r.h;
    EXPECT_GE(cv->size().x, 1100 - 0.01f);
    EXPECT_GE(cv->size().y, 720 - 0.01f);
  }
}

// A canvas with one 200x60 button in the middle of the 1280x720 screen, covering x 540 to 740 and
// y 330 to 390. The clicks counter is fed by a listener on the button and is not reset between
// clicks, so tests that click repeatedly compare running totals or zero it themselves.
struct ButtonFixture : ::testing::Test {
  Scene scene;
  CapturingLogSink logs;
  GameObject* canvas = nullptr;
  Button* button = nullptr;
  int clicks = 0, presses = 0, releases = 0;

  void SetUp() override {
    canvas = uitest::MakeCanvas(scene);
    GameObject* b = uitest::MakeRect(scene, "Resume", canvas, {0, 0}, {200, 60});  // centre (640, 360)
    b->AddComponent<Image>();
    button = b->AddComponent<Button>();
    button->onClick.push_back([this] { ++clicks; });
    uitest::Frame(scene);
  }
  // Sets the pointer's place and button state together, then runs one frame. A click therefore
  // takes two calls, down and then up; repeating a call with the same state means the button is
  // held or stays up.
  void Pointer(Vec2 at, bool down) {
    Input::Of(scene).SetMouse(at);
    Input::Of(scene).SetMouseButton(0, down);
    uitest::Frame(scene);
  }
};

// The last case presses 5 pixels inside one corner and releases 5 pixels inside the opposite one:
// moving between press and release is fine as long as both ends are on the button.
TEST_F(ButtonFixture, ClickNeedsPressAndReleaseInside) {
  struct Case {
    Vec2 press, release;
    int clicks;
  } cases[] = {
      {{640, 360}, {640, 360}, 1},  // inside, inside
      {{640, 360}, {1000, 360}, 0}, // dragged off before release
      {{100, 100}, {640, 360}, 0},  // pressed elsewhere
      {{545, 335}, {735, 385}, 1},  // near the corners
  };
  for (const Case& c : cases) {
    clicks = 0;
    Pointer(c.press, true);
    Pointer(c.release, false);
    EXPECT_EQ(clicks, c.clicks) << c.press.x << "," << c.press.y << " -> " << c.release.x;
    EXPECT_FALSE(button->isPressed());
  }
}

TEST_F(ButtonFixture, PressReleaseAndSelectionFollowThePointer) {
  Pointer({640, 360}, true);
  EXPECT_TRUE(button->isPressed());
  EXPECT_TRUE(UISystem::Of(scene).IsPointerOverGameObject());
  EXPECT_EQ(UISystem::Of(scene).currentSelectedGameObject(), &button->gameObject());
  Pointer({640, 360}, false);
  EXPECT_FALSE(button->isPressed());
  // Only a move, with the button up: the hover must leave without any press.
  Pointer({10, 10}, false);
  EXPECT_FALSE(UISystem::Of(scene).IsPointerOverGameObject());
  // A press on empty screen clears the selection.
  Pointer({10, 10}, true);
  EXPECT_EQ(UISystem::Of(scene).currentSelectedGameObject(), nullptr);
  Pointer({10, 10}, false);
}

TEST_F(ButtonFixture, TouchDrivesItLikeTheMouse) {
  Input& in = Input::Of(scene);
  // The finger id is deliberately not 0, and the release lands a little away from the press but
  // still inside the button.
  in.SetTouch(3, TouchPhase::Began, {640, 360});
  uitest::Frame(scene);
  EXPECT_TRUE(button->isPressed());
  in.SetTouch(3, TouchPhase::Ended, {650, 365});
  uitest::Frame(scene);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonFixture, DisabledHiddenOrCoveredButtonsDoNotClick) {
  button->interactable = false;
  Pointer({640, 360}, true);
  Pointer({640, 360}, false);
  EXPECT_EQ(clicks, 0);
  button->interactable = true;

  // A panel drawn later over the button takes the pointer.
  GameObject* cover = uitest::MakeRect(scene, "Cover", canvas, {0, 0}, {400, 400});
  // The cover spans 440 to 840 by 160 to 560, so it hides the whole button. Having no Button of
  // its own, it still swallows the click because its Image is a raycast target.
  cover->AddComponent<Image>();
  Pointer({640, 360}, true);
  Pointer({640, 360}, false);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(UISystem::Of(scene).RaycastTop({640, 360}), cover);
  cover->GetComponent<Image>()->raycastTarget = false;  // decoration only
  Pointer({640, 360}, true);
  Pointer({640, 360}, false);
  EXPECT_EQ(clicks, 1);

  button->gameObject().SetActive(false);
  Pointer({640, 360}, true);
  Pointer({640, 360}, false);
  EXPECT_EQ(clicks, 1);
}

// The pointer pass keeps its last answer while neither the pointer nor the UI moves; every
// change to what lies under a pointer held still must still reach the hover.
TEST_F(ButtonFixture, HoverFollowsTheUIUnderAPointerHeldStill) {
  UISystem& ui = UISystem::Of(scene);
  Input::Of(scene).SetMouse({640, 360});
  uitest::Frame(scene);
  GameObject* cover = uitest::MakeRect(scene, "Cover", canvas, {0, 0}, {200, 60});
  cover->AddComponent<Image>();
  auto* coverButton = cover->AddComponent<Button>();
  cover->SetActive(false);
  // The raw coverButton pointer dangles once the cover is destroyed and may then only be compared.
  // This reference yields null at that point, which lets the loop skip the cover's check.
  Ref<Button> coverAlive(coverButton);
  auto* group = button->gameObject().AddComponent<CanvasGroup>();
  auto* rect = button->gameObject().GetComponent<RectTransform>();
  // Detaching and attaching again makes the object the canvas's last child, which is drawn last
  // and so hit first.
  auto toTop = [&](GameObject* o) {
    o->transform().SetParent(nullptr, false);
    o->transform().SetParent(&canvas->transform(), false);
  };
  // The steps build on one another, so their order matters. Moved aside by 150, the button covers
  // x 690 to 890 and misses the pointer at 640; grown to 400 wide it covers 590 to 990 and is hit.
  // On the doubled screen the scale is 2, so the offset (-320, -180) puts the centre at 1280 - 640
  // = 640 and 720 - 360 = 360. With the reference resolution doubled too, the scale drops to 1 and
  // the centre moves to (960, 540), off the pointer.
  struct Step {
    const char* what;
    std::function<void()> change;
    Button* hovered;  // null: neither
  } steps[] = {
      {"nothing changed", [] {}, button},
      {"moved away", [&] { button->transform().SetLocalPosition({400, 0, 0}); }, nullptr},
      {"moved back", [&] { button->transform().SetLocalPosition({0, 0, 0}); }, button},
      {"anchored to the corner", [&] { rect->anchorMin = rect->anchorMax = {0, 0}; }, nullptr},
      {"anchored back", [&] { rect->anchorMin = rect->anchorMax = {0.5f, 0.5f}; }, button},
      {"moved aside a little", [&] { button->transform().SetLocalPosition({150, 0, 0}); }, nullptr},
      {"grown to the point", [&] { rect->sizeDelta = {400, 60}; }, button},
      {"shrunk off it", [&] { rect->sizeDelta = {200, 60}; }, nullptr},
      {"centred again", [&] { button->transform().SetLocalPosition({0, 0, 0}); }, button},
      {"covered by a later sibling", [&] { cover->SetActive(true); }, coverButton},
      {"brought back on top", [&] { toTop(&button->gameObject()); }, button},
      {"lets raycasts through", [&] { group->blocksRaycasts = false; }, coverButton},
      {"blocks them again", [&] { group->blocksRaycasts = true; }, button},
      {"the cover on top again", [&] { toTop(cover); }, coverButton},
      {"the cover destroyed", [&] { scene.Destroy(cover); }, button},
      {"the screen doubled", [&] { ui.SetScreenSize(2560, 1440); }, nullptr},
      {"moved to the point at that size", [&] { button->transform().SetLocalPosition({-320, -180, 0}); }, button},
      {"the canvas drawn at its own size", [&] { canvas->GetComponent<Canvas>()->referenceResolution = {2560, 1440}; }, nullptr},
  };
  for (const Step& s : steps) {
    s.change();
    uitest::Frame(scene);
    uitest::Frame(scene);  // destruction lands at the end of the first
    // Taken after the change has settled, so a rise during the next frame would mean the pass
    // walked the UI again for nothing.
    const int walks = ui.pointerWalks();
    uitest::Frame(scene);  // a still frame changes nothing
    EXPECT_EQ(ui.pointerWalks(), walks) << s.what;
    EXPECT_EQ(button->isHighlighted(), s.hovered == button) << s.what;
    if (Button* c = coverAlive.get(); c && c->isActiveAndEnabled()) {
      EXPECT_EQ(c->isHighlighted(), s.hovered == c) << s.what;
    }
  }
}

TEST_F(ButtonFixture, SceneBindingsCallNamedOperationsAndReportBadOnes) {
  // The panel sits 300 above the centre and is only 10x10, so it stays clear of the clicks on the
  // button.
  GameObject* panelObj = uitest::MakeRect(scene, "Phone", canvas, {0, 300}, {10, 10});
  auto* phone = panelObj->AddComponent<UIPhonePanel>();
  GameObject* lost = uitest::MakeRect(scene, "ShowLostLight", panelObj, {0, 0}, {10, 10});
  lost->SetActive(false);
  phone->showLostLightButton.Reset(lost);

  UICall ok;
  ok.target.Reset(phone);
  ok.method = "OnActiveShowLostLight";
  UICall bad = ok;
  bad.method = "NoSuchThing";
  // The bad call goes first, so the lost light turning active also shows that a failed binding
  // does not stop those after it.
  button->m_OnClick = {bad, ok};
  Pointer({640, 360}, true);
  Pointer({640, 360}, false);
  EXPECT_TRUE(lost->activeSelf());
  EXPECT_TRUE(logs.Contains(LogLevel::Warning, "UI \"Resume\": UIPhonePanel on \"Phone\" has no operation \"NoSuchThing\""));

  scene.DestroyImmediate(panelObj);
  Pointer({640, 360}, true);
  Pointer({640, 360}, false);
  EXPECT_TRUE(logs.Contains(LogLevel::Warning, "UI \"Resume\": the target of \"OnActiveShowLostLight\" is missing"));
  // Both clicks also reached the onClick listener, whatever became of the scene bindings.
  EXPECT_EQ(clicks, 2);
}

TEST(SliderWidget, DragsClampAndNotify) {
  Scene scene;
  GameObject* canvas = uitest::MakeCanvas(scene);
  GameObject* o = uitest::MakeRect(scene, "Music", canvas, {0, 0}, {428, 28});  // x 426..854
  auto* s = o->AddComponent<Slider>();
  s->SetValueWithoutNotify(0.5f);
  std::vector<float> seen;
  s->onValueChanged.push_back([&](float v) { seen.push_back(v); });
  uitest::Frame(scene);
  Input& in = Input::Of(scene);
  // The track runs between the handle's half widths: 440 .. 840.
  in.SetMouse({540, 360});
  in.SetMouseButton(0, true);
  uitest::Frame(scene);
  // (540 - 440) / 400 = 0.25 of the way along the track.
  EXPECT_FLOAT_EQ(s->value(), 0.25f);
  in.SetMouse({2000, 100});  // dragged past the end, off the slider
  uitest::Frame(scene);
  EXPECT_FLOAT_EQ(s->value(), 1.0f);
  in.SetMouseButton(0, false);
  uitest::Frame(scene);
  in.SetMouse({440, 360});  // released: moving no longer drags
  uitest::Frame(scene);
  EXPECT_FLOAT_EQ(s->value(), 1.0f);
  // Two entries only: neither the release nor the move after it may notify. Compared before the
  // SetValue calls below.
  EXPECT_EQ(seen, (std::vector<float>{0.25f, 1.0f}));

  s->wholeNumbers = true;
  s->maxValue = 10;
  s->SetValue(3.4f);
  EXPECT_FLOAT_EQ(s->value(), 3.0f);
  // Not a number cannot be clamped by ordinary comparisons, so it needs its own answer: the low
  // end of the range.
  s->SetValue(std::nanf(""));
  EXPECT_FLOAT_EQ(s->value(), 0.0f);
}

TEST(ImmediateGui, ButtonClicksHeadlessAndDraws) {
  Scene scene;
  Rect r{1180, 0, 100, 100};  // top-right corner, in top-left pixels
  int clicked = 0;
  // Gui::Button has to run before BeginFrame, which clears the press and release edges it reads.
  auto frame = [&] {
    scene.RunFrame(1.0f / 60);
    if (Gui::Button(scene, r, "1")) ++clicked;
    Input::Of(scene).BeginFrame();
  };
  Input& in = Input::Of(scene);
  frame();
  in.SetMouse({1230, 670});  // bottom-left origin: 50 px below the top
  in.SetMouseButton(0, true);
  frame();
  EXPECT_EQ(clicked, 0);
  in.SetMouseButton(0, false);
  frame();
  EXPECT_EQ(clicked, 1);
  // A further frame with the button up must not count the same release twice.
  frame();
  EXPECT_EQ(clicked, 1);
  // Outside the button nothing happens.
  in.SetMouse({100, 670});
  in.SetMouseButton(0, true);
  frame();
  in.SetMouseButton(0, false);
  frame();
  EXPECT_EQ(clicked, 1);
  const UIDrawList& dl = UISystem::Of(scene).BuildDrawList();
  bool label = false;
  for (auto& c : dl.cmds)
    if (c.kind == UIDrawCmd::Kind::Text && c.text == "1") label = true;
  EXPECT_TRUE(label);
}

TEST(ImmediateGui, DebugButtonsTakeThePointerBeforeTheWidgetsUnderThem) {
  Scene scene;
  GameObject* canvas = uitest::MakeCanvas(scene);
  // A screen widget in the top-right corner, under where the debug buttons go.
  GameObject* o = uitest::MakeRect(scene, "Retry", canvas, {590, 310}, {100, 100});
  // Its centre is (640 + 590, 360 + 310) = (1230, 670), so the widget covers exactly the debug
  // button's rect.
  o->AddComponent<Image>();
  int widgetClicks = 0, guiClicks = 0;
  o->AddComponent<Button>()->onClick.push_back([&] { ++widgetClicks; });
  Input& in = Input::Of(scene);
  auto frame = [&](bool gui) {
    scene.RunFrame(1.0f / 60);
    if (gui && Gui::Button(scene, {1180, 0, 100, 100}, "1")) ++guiClicks;
    in.BeginFrame();
  };
  for (bool gui : {true, false}) {
    // An idle frame before the press. Widgets take their input inside RunFrame, ahead of the
    // Gui::Button call, so the debug button must already be known from the frame before; in the
    // second pass this frame lets it lapse.
    frame(gui);
    in.SetMouse({1230, 670});
    in.SetMouseButton(0, true);
    frame(gui);
    in.SetMouseButton(0, false);
    frame(gui);
  }
  EXPECT_EQ(guiClicks, 1);
  EXPECT_EQ(widgetClicks, 1) << "only once the debug button is gone";
}

TEST(Scroll, SpeedZeroNeverMovesAndANegativeSpeedWrapsAtTheEnd) {
  Scene scene;
  GameObject* canvas = uitest::MakeCanvas(scene);
  GameObject* strip = uitest::MakeRect(scene, "Credits", canvas, {100, 20}, {4000, 50});
  GameObject* o = scene.CreateObject("Scroller");
  // Kept inactive while the fields are set, so the scroller first becomes active with its target
  // and speed in place.
  o->SetActive(false);
  auto* sc = o->AddComponent<UIScroll>();
  sc->target.Reset(strip);
  sc->speed = 0;
  sc->endPos = -200;
  o->SetActive(true);
  for (int i = 0; i < 30; ++i) uitest::Frame(scene, 0.25f);
  EXPECT_EQ(strip->transform().localPosition(), Vec3(100, 20, 0));

  sc->speed = -100;  // 25 units a frame
  // From 100 to -200 is 300 units, which at 25 a frame takes exactly 12 frames. Reaching endPos
  // does not wrap yet; the 13th step does.
  for (int i = 0; i < 12; ++i) uitest::Frame(scene, 0.25f);
  EXPECT_FLOAT_EQ(strip->transform().localPosition().x, -200);  // at the end, not past it
  uitest::Frame(scene, 0.25f);
  EXPECT_FLOAT_EQ(strip->transform().localPosition().x, 100);  // past it: back to the start
  EXPECT_FLOAT_EQ(strip->transform().localPosition().y, 20);
}

}  // namespace
}  // namespace bw
