// The shipped UI laid out at window sizes from 800x600 to 3840x2160. In play (the top bar
// with its flower count and every level button, the retry hint under it, the move and
// split hint banners, the Split light and Lost light buttons) nothing covers anything
// else, the level buttons stay inside the top bar (so they never cover the level and the
// hint texts written into it), and every menu page and the pause menu fit the screen with
// their words inside their boxes. The frames are written to
// $TMPDIR/bloomwick-ui-screenshots to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/runner.h"
#include "game_flow/game_manager.h"
#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "platform/render/render.h"
#include "platform/render/text.h"
#include "platform/ui/ui.h"
#include "support/headless_run.h"
#include "ui/game_menus.h"
#include "ui/top_bar_controller.h"
#include "ui/ui_manager.h"

namespace bw {
namespace {

struct Size {
  int w, h;
};
// The smallest, a common and the largest window, the two other corners of that range (a
// tall narrow and a wide short one) and an ultra-wide screen.
const Size kSizes[] = {{800, 600}, {1920, 1080}, {3840, 2160}, {800, 2160}, {3840, 600}, {2560, 1080}};

bool Overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
bool Inside(const Rect& in, const Rect& out, float slack = 0.5f) {
  return in.x >= out.x - slack && in.y >= out.y - slack && in.x + in.w <= out.x + out.w + slack &&
         in.y + in.h <= out.y + out.h + slack;
}
std::string Str(const Rect& r) {
  return "(" + std::to_string(int(r.x)) + "," + std::to_string(int(r.y)) + " " + std::to_string(int(r.w)) + "x" +
         std::to_string(int(r.h)) + ")";
}

// Where a text's letters land: wrapped to its box, placed by its alignment.
Rect Ink(const Text& t) {
  Rect box = t.rectTransform()->ScreenRect();
  const float px = t.fontSize * t.rectTransform()->canvas()->scaleFactor();
  std::vector<std::string> lines = WrapText(t.text, px, box.w);
  float w = 0;
  for (auto& l : lines) w = std::max(w, MeasureText(l, px).x);
  const float h = static_cast<float>(lines.size()) * TextLineHeight(px);
  const int a = static_cast<int>(t.alignment);
  const float x = a % 3 == 0 ? box.x : a % 3 == 1 ? box.x + (box.w - w) / 2 : box.x + box.w - w;
  const float y = a / 3 == 0 ? box.y : a / 3 == 1 ? box.y + (box.h - h) / 2 : box.y + box.h - h;
  return {x, y, w, h};
}

struct Game {
  Session s;
  Size size;
  explicit Game(Size sz) : size(sz) {
    RunOptions o = test::HeadlessRun();
    o.windowWidth = sz.w;
    o.windowHeight = sz.h;
    o.screenshotPath = (std::filesystem::temp_directory_path() / "bw_layout_unused.png").string();
    std::string err;
    ok = s.Open(o, err);
    EXPECT_TRUE(ok) << err;
    if (ok) s.Frames(3);
  }
  bool ok = false;
  Scene& scene() { return s.scene(); }
  Rect RectOf(const char* name) {
    GameObject* o = scene().Find(name);
    EXPECT_NE(o, nullptr) << name;
    return o ? o->GetComponent<RectTransform>()->ScreenRect() : Rect{};
  }
  void Shot(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / "bloomwick-ui-screenshots";
    std::filesystem::create_directories(dir);
    Renderer* r = Renderer::Find(scene());
    ASSERT_NE(r, nullptr);
    r->RenderFrame();
    EXPECT_TRUE(r->SaveScreenshot((dir / (name + "_" + std::to_string(size.w) + "x" + std::to_string(size.h) + ".png")).string()));
  }
};

TEST(UILayout, InPlayTheTopBarHintsAndButtonsNeverCoverEachOther) {
  for (Size sz : kSizes) {
    SCOPED_TRACE(std::to_string(sz.w) + "x" + std::to_string(sz.h));
    Game g(sz);
    ASSERT_TRUE(g.ok);
    InSceneLevelManager* lm = InSceneLevelManager::Get();
    int split = -1;
    for (int i = 0; i < lm->GetTotalLevelCount() && split < 0; ++i)
      if (lm->m_Levels[static_cast<size_t>(i)]->canSplit) split = i;
    ASSERT_GE(split, 0) << "a shipped level lets the light split";
    lm->StartLevel(split, false);
    // Everything at once: the retry hint with its bar, the split hint, the phone buttons.
    TopBarController* bar = lm->topBarController.get();
    ASSERT_NE(bar, nullptr);
    bar->retryHint->SetActive(true);
    bar->OnGetFocus();
    g.scene().Find("PhonePanel")->transform().Find("ShowLostLight")->gameObject().SetActive(true);
    // The developer's view: a button for every level, the fullest the bar gets.
    g.scene().debugControls = true;
    g.s.Frames(90);
    ASSERT_TRUE(UIManager::instance->IsWindowOpen("LightingHint Split"));

    struct Box {
      std::string what;
      Rect r;
    };
    std::vector<Box> boxes = {
        {"Menu button", g.RectOf("Menu")},
        {"Retry button", g.RectOf("Restart")},
        {"Split light button", g.RectOf("Split")},
        {"Lost light button", g.RectOf("ShowLostLight")},
        {"split hint banner", UIManager::instance->GetWindow("LightingHint Split")->GetComponent<RectTransform>()->ScreenRect()},
    };
    for (const char* text : {"RetryHint", "Flowers", "Restarts", "Count"}) {
      GameObject* o = g.scene().Find(text);
      ASSERT_NE(o, nullptr) << text;
      const Text* t = o->GetComponent<Text>();
      const Rect ink = Ink(*t);
      const Rect box = t->rectTransform()->ScreenRect();
      EXPECT_LE(ink.h, box.h + 1) << text << " runs out of its box: " << t->text;
      boxes.push_back({text, ink});
    }
    if (UIManager::instance->IsWindowOpen("LightHint Move"))
      boxes.push_back({"move hint banner",
                       UIManager::instance->GetWindow("LightHint Move")->GetComponent<RectTransform>()->ScreenRect()});
    const Rect barRect = g.RectOf("TopBar");
    const std::vector<LevelButtonRect> levels = lm->LevelButtons(static_cast<float>(sz.w));
    ASSERT_EQ(static_cast<int>(levels.size()), lm->GetTotalLevelCount());
    for (size_t i = 0; i < levels.size(); ++i) {
      const Rect r{levels[i].x, levels[i].y, levels[i].w, levels[i].h};
      EXPECT_TRUE(Inside(r, barRect)) << "level button " << i + 1 << " " << Str(r) << " leaves the top bar " << Str(barRect);
      // Big enough to hit with a pointer at every size.
      EXPECT_GE(r.w, 24) << "level button " << i + 1;
      boxes.push_back({"level button " + std::to_string(i + 1), r});
    }
    const Rect screen{0, 0, static_cast<float>(sz.w), static_cast<float>(sz.h)};
    for (size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_TRUE(Inside(boxes[i].r, screen)) << boxes[i].what << " " << Str(boxes[i].r);
      for (size_t j = i + 1; j < boxes.size(); ++j)
        if (!(boxes[i].what == "Restarts" && boxes[j].what == "Count")) {
          EXPECT_FALSE(Overlap(boxes[i].r, boxes[j].r))
              << boxes[i].what << " " << Str(boxes[i].r) << " and " << boxes[j].what << " " << Str(boxes[j].r);
        }
    }
    // The banner keeps off the lower half of the screen, where the ground in front of the
    // character (and its pits) is.
    EXPECT_LT(boxes[4].r.y + boxes[4].r.h, sz.h * 0.5f);
    // What the immediate-mode pass drew is where the layout put it.
    g.Shot("play");
    size_t drawn = 0;
    for (const UIDrawCmd& c : UISystem::Of(g.scene()).drawList().cmds)
      if (c.kind == UIDrawCmd::Kind::RoundedRect && c.source == nullptr)
        for (const LevelButtonRect& b : levels)
          if (std::fabs(c.rect.x - b.x) < 0.5f && std::fabs(c.rect.y - b.y) < 0.5f && std::fabs(c.rect.w - b.w) < 0.5f) ++drawn;
    EXPECT_EQ(drawn, levels.size()) << "every level button drawn where it was laid out";
  }
}

// Every page: inside the screen, its buttons apart, its words within their boxes.
void CheckPage(Game& g, const std::string& window) {
  SCOPED_TRACE(window);
  GameObject* w = UIManager::instance->GetWindow(window);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->activeInHierarchy());
  Transform* panelT = w->transform().Find("Panel");
  ASSERT_NE(panelT, nullptr);
  const Rect panel = panelT->gameObject().GetComponent<RectTransform>()->ScreenRect();
  const Rect screen{0, 0, static_cast<float>(g.size.w), static_cast<float>(g.size.h)};
  EXPECT_TRUE(Inside(panel, screen)) << Str(panel);
  std::vector<Rect> buttons;
  for (Button* b : w->GetComponentsInChildren<Button>()) {
    Rect r = b->gameObject().GetComponent<RectTransform>()->ScreenRect();
    EXPECT_TRUE(Inside(r, panel)) << b->gameObject().name() << " " << Str(r);
    for (const Rect& o : buttons) EXPECT_FALSE(Overlap(r, o)) << b->gameObject().name();
    buttons.push_back(r);
  }
  for (Text* t : w->GetComponentsInChildren<Text>()) {
    if (t->text.empty()) continue;
    const Rect ink = Ink(*t), box = t->rectTransform()->ScreenRect();
    EXPECT_LE(ink.h, box.h + 1) << "\"" << t->text << "\" wraps out of its box";
    EXPECT_TRUE(Inside(ink, panel, 1)) << "\"" << t->text << "\" " << Str(ink);
  }
}

TEST(UILayout, EveryMenuPageFitsTheScreenWithItsWordsInside) {
  for (Size sz : kSizes) {
    SCOPED_TRACE(std::to_string(sz.w) + "x" + std::to_string(sz.h));
    Game g(sz);
    ASSERT_TRUE(g.ok);
    GameMenus* menus = GameMenus::Get(g.scene());
    ASSERT_NE(menus, nullptr);
    menus->ShowTitle();
    g.s.Frames(30);
    CheckPage(g, GameMenus::kTitle);
    g.Shot("title");
    for (const char* page : {GameMenus::kLevels, GameMenus::kSettings, GameMenus::kControls}) {
      // Every level's button (the developer's view): the fullest the page gets.
      g.scene().debugControls = page == std::string(GameMenus::kLevels);
      if (page == std::string(GameMenus::kLevels)) menus->OpenLevels();
      if (page == std::string(GameMenus::kSettings)) menus->OpenSettings();
      if (page == std::string(GameMenus::kControls)) menus->OpenControls();
      g.s.Frames(30);
      CheckPage(g, page);
      g.Shot(page);
      if (page == std::string(GameMenus::kLevels)) menus->CloseTop();
    }
    menus->Continue();
    g.s.Frames(5);
    GameManager::instance->PauseGame();
    g.s.Frames(30);
    CheckPage(g, std::string(GameManager::instance->PauseWindowName()));
    g.Shot("pause");
    GameManager::instance->ResumeGame();
    menus->ShowClosing();
    g.s.Frames(30);
    CheckPage(g, GameMenus::kClosing);
    g.Shot("closing");
  }
}

}  // namespace
}  // namespace bw
