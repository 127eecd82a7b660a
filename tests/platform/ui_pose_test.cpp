// UI rectangles placed by screen point, images turned by their rotation and labels grown
// by their scale.
#include <gtest/gtest.h>

#include "platform/scene/core.h"
#include "platform/ui/ui.h"

namespace bw {
namespace {

struct PoseRig {
  Scene s;
  GameObject* canvas = nullptr;
  PoseRig() {
    canvas = s.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>();
    // The expected positions depend on this size; the 720 in the screen position test is this
    // height.
    UISystem::Of(s).SetScreenSize(1280, 720);
  }
  // A null parent places the rectangle directly under the canvas.
  RectTransform* Rect(const char* name, GameObject* parent, Vec2 size) {
    GameObject* o = s.CreateObject(name, &(parent ? parent : canvas)->transform());
    auto* rt = o->AddComponent<RectTransform>();
    rt->sizeDelta = size;
    return rt;
  }
  // Returns the first draw command that came from src, or null if it drew nothing. Each call
  // rebuilds the draw list, so read what you need from one result before asking for the next, as
  // the tests do.
  const UIDrawCmd* CmdOf(const Object* src) {
    const UIDrawList& list = UISystem::Of(s).BuildDrawList();
    auto cmds = list.From(src);
    return cmds.empty() ? nullptr : cmds.front();
  }
};

TEST(RectTransformScreenPosition, PlacesThePivotOnAScreenPointWhateverTheAnchors) {
  PoseRig r;
  RectTransform* panel = r.Rect("Panel", nullptr, {400, 300});
  panel->anchorMin = panel->anchorMax = {1, 0};  // bottom-right corner of the screen
  panel->SetAnchoredPosition({-250, 200});
  RectTransform* child = r.Rect("Child", &panel->gameObject(), {50, 20});
  // The child's anchors are spread over the whole panel, which itself hangs from a screen corner.
  // SetScreenPosition therefore has to work back through both layouts to find the offset.
  child->anchorMin = {0, 0};
  child->anchorMax = {1, 1};
  child->pivot = {0, 0.5f};
  struct Case { Vec2 p; };
  for (Case c : {Case{{0, 0}}, Case{{640, 360}}, Case{{1279.5f, 12.25f}}}) {
    child->SetScreenPosition(c.p);
    Vec2 at = child->ScreenPosition();
    EXPECT_NEAR(at.x, c.p.x, 1e-3f);
    EXPECT_NEAR(at.y, c.p.y, 1e-3f);
    // The pivot is the rect's left middle.
    Rect sr = child->ScreenRect();
    EXPECT_NEAR(sr.x, c.p.x, 1e-3f);
    // ScreenRect measures y from the top of the screen, while screen points measure it from the
    // bottom. For a point at y 12.25 the rect's middle is at 707.75, and 720 - 707.75 gives 12.25
    // back.
    EXPECT_NEAR(720 - (sr.y + sr.h / 2), c.p.y, 1e-3f);
  }
}

TEST(ImageTurn, AnImageDrawsTurnedAboutItsPivotAndALabelGrowsWithItsScale) {
  PoseRig r;
  RectTransform* bar = r.Rect("Bar", nullptr, {200, 10});
  bar->pivot = {0, 0.5f};
  auto* img = bar->gameObject().AddComponent<Image>();
  const UIDrawCmd* flat = r.CmdOf(img);
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(flat->angle, 0);
  bar->transform().SetLocalEulerAngles({0, 0, 30});
  const UIDrawCmd* turned = r.CmdOf(img);
  ASSERT_NE(turned, nullptr);
  EXPECT_NEAR(turned->angle, 30, 1e-3f);
  EXPECT_NEAR(turned->pivot.x, 0, 1e-4f);
  // The command's pivot is in pixels within the rect, not a fraction: {0, 0.5} of a 200 by 10 bar
  // is {0, 5}.
  EXPECT_NEAR(turned->pivot.y, 5, 1e-4f);
  bar->transform().SetLocalEulerAngles({0, 0, -45});
  EXPECT_NEAR(r.CmdOf(img)->angle, -45, 1e-3f) << "read back in (-180, 180]";

  RectTransform* labelRect = r.Rect("Label", nullptr, {200, 60});
  auto* label = labelRect->gameObject().AddComponent<Text>();
  label->text = "12 Hit";
  label->fontSize = 20;
  // The size is copied out before the list is rebuilt. The scaled label is compared with this
  // drawn size, not with fontSize, so the check is only about the factor of 1.5.
  const float plain = r.CmdOf(label)->pixelSize;
  labelRect->transform().SetLocalScale({1.5f, 1.5f, 1});
  EXPECT_NEAR(r.CmdOf(label)->pixelSize, plain * 1.5f, 1e-4f);
}

}  // namespace
}  // namespace bw
