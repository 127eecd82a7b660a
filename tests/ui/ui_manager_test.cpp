/*
 * Checks how the window manager copies named templates, keeps the copies under window ids and
 * forgets them again. The fixture holds two templates under an inactive parent, one with a panel
 * component and one without, because that decides whether the manager learns of a copy destroyed
 * elsewhere. Tests open and close windows by id and compare the manager's answers, the log lines
 * and the children of the canvas. Destruction can be deferred, so they flush the scene or run a
 * frame before counting what is left. The last test loads the same arrangement from scene text and
 * closes its window with a click.
 */
#include <gtest/gtest.h>

#include "platform/base/log.h"
#include "platform/scene/scene_io.h"
#include "platform/ui/ui.h"
#include "ui/ui_manager.h"
#include "ui_test_util.h"

namespace bw {
namespace {

// The manager is created last in SetUp, once the canvas and both templates exist for its fields to
// refer to.
struct WindowsFixture : ::testing::Test {
  Scene scene;
  CapturingLogSink logs;
  GameObject* canvas = nullptr;
  GameObject* pauseTemplate = nullptr;
  GameObject* hintTemplate = nullptr;
  UIManager* manager = nullptr;

  void SetUp() override {
    canvas = uitest::MakeCanvas(scene);
    canvas->SetActive(false);  // the manager switches its canvas on
    GameObject* holder = scene.CreateObject("Templates");
    // An inactive parent keeps the templates out of sight while they stay active themselves, so a
    // copy placed under the canvas shows without being switched on.
    holder->SetActive(false);
    pauseTemplate = uitest::MakeRect(scene, "LightingPausingMask", holder, {0, 0}, {400, 300});
    pauseTemplate->AddComponent<UIPanelBase>();
    pauseTemplate->AddComponent<Image>();
    // This child tells copies of this template from copies of others: tests check its text or just
    // the child count.
    uitest::MakeRect(scene, "Title", pauseTemplate, {0, 100}, {300, 40})->AddComponent<Text>()->text = "Paused";
    // A window without a panel component: nothing tells the manager when it dies.
    hintTemplate = uitest::MakeRect(scene, "LightHint Move", holder, {0, -200}, {500, 60});
    manager = MakeManager("UI", {pauseTemplate, hintTemplate});
  }

  // Builds a manager from the given templates in their order, which matters when two share a name.
  // It returns the component even when another manager already exists; such an extra one lives
  // only until the end of the frame.
  UIManager* MakeManager(const char* name, std::vector<GameObject*> templates, bool withCanvas = true) {
    GameObject* o = scene.CreateObject(name);
    o->SetActive(false);  // fields first, then creation, like a scene file
    auto* m = o->AddComponent<UIManager>();
    for (auto* t : templates) m->UIZendelsArray.emplace_back(t);
    if (withCanvas) m->Canvas.Reset(&canvas->transform());
    o->SetActive(true);
    return m;
  }

  // Counts by object name, not by window id, so it finds copies opened under other ids. Only
  // direct children of the canvas count, and objects no longer alive are skipped.
  int CopiesNamed(const std::string& n) {
    int c = 0;
    for (auto* t : canvas->transform().children())
      if (t->gameObject().name() == n && t->gameObject().IsAlive()) ++c;
    return c;
  }
};

TEST_F(WindowsFixture, CreatesACopyUnderTheCanvasAndActivatesTheCanvas) {
  EXPECT_EQ(UIManager::instance, manager);
  EXPECT_TRUE(canvas->activeSelf());
  ASSERT_TRUE(manager->CreateWindow("LightingPausingMask"));
  GameObject* w = manager->GetWindow("LightingPausingMask");
  ASSERT_NE(w, nullptr);
  EXPECT_NE(w, pauseTemplate);
  EXPECT_EQ(w->transform().parent(), &canvas->transform());
  EXPECT_TRUE(w->activeInHierarchy());
  // The copy carries the name it was opened under, which RemoveSelf needs to close it through the
  // manager.
  EXPECT_EQ(w->GetComponent<UIPanelBase>()->zendelName, "LightingPausingMask");
  ASSERT_EQ(w->transform().childCount(), 1);
  EXPECT_EQ(w->transform().GetChild(0)->gameObject().GetComponent<Text>()->text, "Paused");
  // Opening a window must leave the template itself hidden.
  EXPECT_FALSE(pauseTemplate->activeInHierarchy());
}

TEST_F(WindowsFixture, CreatingAnOpenWindowFailsWithItsLineAndKeepsTheCopy) {
  ASSERT_TRUE(manager->CreateWindow("LightingPausingMask"));
  GameObject* first = manager->GetWindow("LightingPausingMask");
  // Drops the lines of the first creation, so the warning below can only come from the second.
  logs.Clear();
  EXPECT_FALSE(manager->CreateWindow("LightingPausingMask"));
  EXPECT_TRUE(logs.Contains(LogLevel::Warning, "Window LightingPausingMaskis already existed."));
  EXPECT_EQ(manager->GetWindow("LightingPausingMask"), first);
  EXPECT_EQ(CopiesNamed("LightingPausingMask"), 1);
}

TEST_F(WindowsFixture, UnknownAndDestroyedTemplatesFailWithTheirWarnings) {
  EXPECT_FALSE(manager->CreateWindow("AllFindWindow"));
  EXPECT_TRUE(logs.Contains(LogLevel::Warning, "cant find windowID AllFindWindow"));
  // The name is still listed but its object is gone, which is a different failure from an unknown
  // name and has its own warning.
  scene.DestroyImmediate(hintTemplate);
  EXPECT_FALSE(manager->CreateWindow("LightHint Move"));
  EXPECT_TRUE(logs.Contains(LogLevel::Warning, "cant load windowZendel LightHint Move"));
  EXPECT_FALSE(manager->IsWindowOpen("LightHint Move"));
}

TEST_F(WindowsFixture, AWindowIdOtherThanTheNameAllowsTwoCopies) {
  // The second argument is the id the window is kept under; without it the template's name serves
  // as the id.
  EXPECT_TRUE(manager->CreateWindow("LightHint Move", "hint A"));
  EXPECT_TRUE(manager->CreateWindow("LightHint Move", "hint B"));
  EXPECT_EQ(CopiesNamed("LightHint Move"), 2);
  // Open windows are looked up by id, so the template's name finds neither copy.
  EXPECT_FALSE(manager->IsWindowOpen("LightHint Move"));
  EXPECT_TRUE(manager->RemoveWindow("hint A"));
  scene.FlushDestroyed();
  EXPECT_EQ(CopiesNamed("LightHint Move"), 1);
}

TEST_F(WindowsFixture, RemovingDestroysTheCopyAndASecondRemoveFails) {
  ASSERT_TRUE(manager->CreateWindow("LightHint Move"));
  GameObject* w = manager->GetWindow("LightHint Move");
  // A Ref turns false once its object is destroyed, whereas the plain pointer must not be used
  // after the flush.
  Ref<GameObject> ref(w);
  EXPECT_TRUE(manager->RemoveWindow("LightHint Move"));
  scene.FlushDestroyed();
  EXPECT_FALSE(ref);
  EXPECT_FALSE(manager->RemoveWindow("LightHint Move"));
  // The id is free again after the removal.
  EXPECT_TRUE(manager->CreateWindow("LightHint Move"));
}

TEST_F(WindowsFixture, RemovingAWindowDestroyedElsewhereReturnsTrueAndForgetsIt) {
  ASSERT_TRUE(manager->CreateWindow("LightHint Move"));
  // This template has no panel component, so the manager still holds an entry for the dead window.
  // The removal finds it, logs the line and drops it, which is why the second removal fails.
  scene.DestroyImmediate(manager->GetWindow("LightHint Move"));
  logs.Clear();
  EXPECT_TRUE(manager->RemoveWindow("LightHint Move"));
  EXPECT_TRUE(logs.Contains(LogLevel::Info, "Window \"LightHint Move\" is Destroyed by other system!"));
  EXPECT_FALSE(manager->IsWindowOpen("LightHint Move"));
  EXPECT_FALSE(manager->RemoveWindow("LightHint Move"));
}

TEST_F(WindowsFixture, APanelDestroyedFromOutsideLeavesNoStaleEntry) {
  ASSERT_TRUE(manager->CreateWindow("LightingPausingMask"));
  scene.Destroy(manager->GetWindow("LightingPausingMask"));
  scene.FlushDestroyed();
  // Here the copy has a panel, which tells the manager when it is destroyed. The entry is gone
  // without any RemoveWindow call, and the id can be used again at once.
  EXPECT_FALSE(manager->IsWindowOpen("LightingPausingMask"));
  EXPECT_TRUE(manager->CreateWindow("LightingPausingMask"));
  // That line would mean the manager had come across a dead entry instead of being told.
  EXPECT_FALSE(logs.Contains("is Destroyed by other system!"));
}

TEST_F(WindowsFixture, RemoveSelfClosesTheWindowOrDestroysAnUnmanagedPanel) {
  ASSERT_TRUE(manager->CreateWindow("LightingPausingMask"));
  GameObject* w = manager->GetWindow("LightingPausingMask");
  EXPECT_TRUE(w->GetComponent<UIPanelBase>()->Invoke("RemoveSelf"));
  // The entry goes at once; the object itself is only gone after the flush below.
  EXPECT_FALSE(manager->IsWindowOpen("LightingPausingMask"));
  scene.FlushDestroyed();
  EXPECT_EQ(CopiesNamed("LightingPausingMask"), 0);

  // A panel the manager never created: removal fails, so it destroys its own object.
  GameObject* loose = uitest::MakeRect(scene, "Loose", canvas, {0, 0}, {10, 10});
  auto* panel = loose->AddComponent<UIPanelBase>();
  // An id the manager has no window for, so RemoveWindow fails and the panel falls back to
  // destroying itself.
  panel->zendelName = "Loose";
  Ref<GameObject> ref(loose);
  panel->RemoveSelf();
  scene.FlushDestroyed();
  EXPECT_FALSE(ref);
}

TEST_F(WindowsFixture, ASecondManagerGoesAtTheEndOfTheFrameAndTheFirstStays) {
  UIManager* second = MakeManager("UI 2", {pauseTemplate});
  Ref<UIManager> ref(second);
  EXPECT_EQ(UIManager::instance, manager);
  // The extra manager is still there until the frame ends, but it never takes over the instance.
  EXPECT_TRUE(ref);
  uitest::Frame(scene);
  EXPECT_FALSE(ref);
  EXPECT_EQ(UIManager::instance, manager);
  EXPECT_TRUE(manager->CreateWindow("LightingPausingMask"));
}

TEST_F(WindowsFixture, MissingCanvasAndDuplicateTemplateNamesAreReported) {
  // The first manager has to go before this one is made, or the new one would count as the extra
  // and be removed.
  scene.DestroyImmediate(&manager->gameObject());
  EXPECT_EQ(UIManager::instance, nullptr);
  GameObject* dup = uitest::MakeRect(scene, "LightingPausingMask", nullptr, {0, 0}, {1, 1});
  dup->SetActive(false);
  UIManager* m = MakeManager("UI 3", {pauseTemplate, dup}, /*withCanvas=*/false);
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "UIManager need Canvas Reference!"));
  EXPECT_TRUE(logs.Contains(LogLevel::Warning, "UIManager: a second window template named \"LightingPausingMask\" is ignored"));
  // Without a canvas the window is a root object, still created from the first template.
  ASSERT_TRUE(m->CreateWindow("LightingPausingMask"));
  // The first template has one child, its title, and the duplicate has none, so a count of 1 shows
  // which was copied.
  EXPECT_EQ(m->GetWindow("LightingPausingMask")->transform().childCount(), 1);
}

TEST_F(WindowsFixture, WindowsFadeInOnUnscaledTimeWhilePaused) {
  // Added to the template, so the copy made next has a group whose alpha the panel can fade.
  pauseTemplate->AddComponent<CanvasGroup>();
  ASSERT_TRUE(manager->CreateWindow("LightingPausingMask"));
  auto* group = manager->GetWindow("LightingPausingMask")->GetComponent<CanvasGroup>();
  EXPECT_EQ(group->alpha, 0.0f);
  // Scaled time stands still from here on, so a fade that ran on it would stay at 0.
  scene.time().timeScale = 0;  // pause
  uitest::Frame(scene, 0.1f);
  EXPECT_GT(group->alpha, 0.0f);
  EXPECT_LT(group->alpha, 1.0f);
  for (int i = 0; i < 5; ++i) uitest::Frame(scene, 0.1f);
  // Six frames of 0.1 s complete the fade, while the first alone left it partway.
  EXPECT_FLOAT_EQ(group->alpha, 1.0f);
}

// Window templates can also live in the scene file's templates, with their buttons bound
// by name to components of the scene.
TEST(WindowsFromSceneFile, TemplateWindowWithABoundCloseButton) {
  // The button names its target by the id "w" inside the template. Each copy needs that reference
  // to lead to its own panel, or the click would not close the window that was opened.
  const char* text = R"({
    "settings": {},
    "objects": [
      {"id": "canvas", "name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform"}]},
      {"id": "ui", "name": "UIManager", "components": [
        {"type": "UIManager", "UIZendelsTemplates": ["AllFindWindow"], "Canvas": {"ref": "canvas"}}]}
    ],
    "templates": {
      "AllFindWindow": {"id": "w", "name": "AllFindWindow", "components": [
          {"type": "RectTransform", "sizeDelta": [600, 300]},
          {"type": "UIPanelBase"}, {"type": "Image", "cornerRadius": 16}],
        "children": [
          {"id": "close", "name": "Close", "transform": {"position": [0, -100, 0]}, "components": [
            {"type": "RectTransform", "sizeDelta": [200, 60]}, {"type": "Image"},
            {"type": "Button", "m_OnClick": [{"target": {"ref": "w", "component": "UIPanelBase"}, "method": "RemoveSelf"}]}]}
        ]}
    }
  })";
  Scene scene;
  auto res = LoadSceneText(text, "windows.json", scene);
  ASSERT_TRUE(res.ok()) << res.Report();
  ASSERT_NE(UIManager::instance, nullptr);
  ASSERT_TRUE(UIManager::instance->CreateWindow("AllFindWindow"));
  GameObject* w = UIManager::instance->GetWindow("AllFindWindow");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetComponent<UIPanelBase>()->zendelName, "AllFindWindow");
  // One frame before the click, so the new window has been through an update and layout.
  uitest::Frame(scene);
  // The close button sits 100 units below the centre of the 1280x720 canvas.
  uitest::Click(scene, {640, 260});
  // The click went from the button through its bound call to RemoveSelf and so to the manager,
  // with no direct call from the test.
  EXPECT_FALSE(UIManager::instance->IsWindowOpen("AllFindWindow"));
}

}  // namespace
}  // namespace bw
