// The game manager: pause through the time scale and the pause window, Escape only after
// the game has started, the pointer read at most once per frame (touch before mouse),
// lights switched off for unlit scenes, one instance, and the camera shake.
#include <gtest/gtest.h>

#include "game_flow/game_manager.h"
#include "game_flow/utility.h"
#include "platform/render/camera.h"
#include "platform/io/input.h"
#include "platform/render/light2d.h"
#include "platform/render/vcam.h"
#include "ui/ui_manager.h"

namespace bw {
namespace {

// Fields are set on an inactive object so that Awake sees them, as with a scene file.
template <class T, class F>
T* AddConfigured(Scene& s, const char* name, F&& configure) {
  GameObject* o = s.CreateObject(name);
  o->SetActive(false);
  T* c = o->template AddComponent<T>();
  configure(*c);
  o->SetActive(true);
  // Waking may destroy the object, as a second GameManager does. In that case the returned pointer
  // must not be used.
  return c;
}

// Input is advanced after the scene has run, so what a test sets between two calls is meant for
// the following frame.
void Frame(Scene& s) {
  s.RunFrame(1.0f / 60.0f);
  Input::Of(s).BeginFrame();
}

// Builds the UI with both pause windows closed, then the game manager. The scene has to be
// declared before menu, whose initializer creates an object in it.
struct PauseRig {
  Scene scene;
  GameObject* menu = scene.CreateObject("Menu Button");
  UIManager* ui = nullptr;
  GameManager* gm = nullptr;
  explicit PauseRig(bool phone) {
    GameObject* canvas = scene.CreateObject("Canvas");
    for (const char* name : {"LightingPhonePausingMask", "LightingPausingMask"}) {
      GameObject* w = scene.CreateObject(name, &canvas->transform());
      w->SetActive(false);
    }
    ui = AddConfigured<UIManager>(scene, "UI", [&](UIManager& u) {
      u.Canvas.Reset(&canvas->transform());
      // The window objects are the canvas children, and tests ask for them by object name, so the
      // names above must match those the game manager opens.
      for (auto* t : canvas->transform().children()) u.UIZendelsArray.emplace_back(&t->gameObject());
    });
    gm = AddConfigured<GameManager>(scene, "Game Manager", [&](GameManager& g) {
      g.debugIsPhone = phone;
      g.usingLight = true;
      g.menuButton.Reset(menu);
    });
    Frame(scene);  // Start unpauses
  }
  // Holds the key for one frame and releases it for another, so two calls in a row count as two
  // separate presses.
  void Press(const char* key) {
    Input::Of(scene).SetKey(key, true);
    Frame(scene);
    Input::Of(scene).SetKey(key, false);
    Frame(scene);
  }
};

TEST(GameManager, EscapeDoesNothingBeforeTheGameStarts) {
  PauseRig r(true);
  r.Press("Escape");
  EXPECT_FALSE(r.gm->IsGamePausing());
  EXPECT_EQ(r.scene.time().timeScale, 1.0f);
  EXPECT_TRUE(r.menu->activeSelf());
  EXPECT_FALSE(r.ui->IsWindowOpen("LightingPhonePausingMask"));

  // Calls the method by its name, as the button does; a false result would mean that the name is
  // not bound.
  EXPECT_TRUE(r.gm->Invoke("StartGame"));  // bound to a UI button
  r.Press("Escape");
  EXPECT_TRUE(r.gm->IsGamePausing());
  EXPECT_EQ(r.scene.time().timeScale, 0.0f);
  EXPECT_FALSE(r.menu->activeSelf());
  EXPECT_TRUE(r.ui->IsWindowOpen("LightingPhonePausingMask"));
  // The key still works at time scale 0, because frames go on while game time stands still. Time
  // scale, menu button and window all have to switch back together.
  r.Press("Escape");
  EXPECT_FALSE(r.gm->IsGamePausing());
  EXPECT_EQ(r.scene.time().timeScale, 1.0f);
  EXPECT_TRUE(r.menu->activeSelf());
  EXPECT_FALSE(r.ui->IsWindowOpen("LightingPhonePausingMask"));
}

TEST(GameManager, PauseWindowFollowsThePlatformVariant) {
  struct Case {
    bool phone;
    const char* window;
    const char* other;
  };
  for (const Case& c : {Case{true, "LightingPhonePausingMask", "LightingPausingMask"},
                        Case{false, "LightingPausingMask", "LightingPhonePausingMask"}}) {
    PauseRig r(c.phone);
    // Called directly and without StartGame, so only the Escape key depends on the game having
    // started.
    r.gm->PauseGame();
    EXPECT_TRUE(r.ui->IsWindowOpen(c.window)) << c.window;
    EXPECT_FALSE(r.ui->IsWindowOpen(c.other));
    // Game time stands still while paused; the frame still runs.
    float before = r.scene.time().time;
    Frame(r.scene);
    EXPECT_EQ(r.scene.time().time, before);
    r.gm->ResumeGame();
    EXPECT_FALSE(r.ui->IsWindowOpen(c.window));
    EXPECT_EQ(r.scene.time().timeScale, 1.0f);
  }
}

// The first query in a frame stores the pointer, and later screen or world queries in that frame
// share it. The read counter shows this even where the positions would agree.
TEST(GameManager, PointerIsReadOncePerFrame) {
  Scene scene;
  auto* gm = AddConfigured<GameManager>(scene, "Game Manager", [](GameManager& g) { g.usingLight = true; });
  Input& in = Input::Of(scene);
  Frame(scene);
  in.SetMouse({10, 20});
  EXPECT_EQ(gm->GetInputScreenPosition(), Vec2(10, 20));
  in.SetMouse({30, 40});
  EXPECT_EQ(gm->GetInputScreenPosition(), Vec2(10, 20));  // same frame: not read again
  gm->GetInputWorldPosition();
  // Three queries so far, two for the screen and one for the world, but a single read.
  EXPECT_EQ(gm->inputReads(), 1);
  Frame(scene);
  EXPECT_EQ(gm->GetInputScreenPosition(), Vec2(30, 40));  // the next frame reads again
  EXPECT_EQ(gm->inputReads(), 2);
}

// Mouse, first touch and second touch are at three different places, so picking the wrong one
// changes the result.
TEST(GameManager, FirstTouchWinsOverTheMouseAndWorldPositionUsesTheMainCamera) {
  Scene scene;
  GameObject* camObj = scene.CreateObject("Main Camera");
  camObj->SetTag("MainCamera");
  camObj->transform().SetPosition({7, -3, -10});
  Camera* cam = camObj->AddComponent<Camera>();
  auto* gm = AddConfigured<GameManager>(scene, "Game Manager", [](GameManager& g) { g.usingLight = true; });
  Input& in = Input::Of(scene);
  Frame(scene);
  in.SetMouse({5, 5});
  // The middle of the view, which lies straight ahead of the camera, so the expected world x and y
  // are simply the camera's own 7 and -3.
  in.SetTouch(0, TouchPhase::Began, {cam->pixelWidth() * 0.5f, cam->pixelHeight() * 0.5f});
  in.SetTouch(1, TouchPhase::Began, {300, 300});
  Frame(scene);  // touches reach the game with the next frame
  ASSERT_EQ(in.touchCount(), 2);
  Vec2 screen = gm->GetInputScreenPosition();
  EXPECT_EQ(screen, Vec2(cam->pixelWidth() * 0.5f, cam->pixelHeight() * 0.5f));
  Vec3 world = gm->GetInputWorldPosition();
  EXPECT_NEAR(world.x, 7.0f, 1e-3);  // the middle of the screen is under the camera
  EXPECT_NEAR(world.y, -3.0f, 1e-3);

}

// The manager does its work as soon as it is activated: no frame runs before the checks. The
// lights must therefore exist, with their ranges set, before it is added.
TEST(GameManager, UnlitScenesSwitchLightsOffAtCreation) {
  for (bool usingLight : {false, true}) {
    Scene scene;
    GameObject* a = scene.CreateObject("Lamp");
    auto* lamp = a->AddComponent<Light2D>();
    lamp->range = 6;
    GameObject* hidden = scene.CreateObject("Hidden Lamp");
    auto* hiddenLamp = hidden->AddComponent<Light2D>();
    hiddenLamp->range = 3;
    hidden->SetActive(false);  // inactive lights count too
    // Nothing hands this object to the manager, which finds it by name, so the text must match
    // exactly.
    GameObject* aura = scene.CreateObject("AuraRunic when light");
    AddConfigured<GameManager>(scene, "Game Manager", [&](GameManager& g) { g.usingLight = usingLight; });
    SCOPED_TRACE(usingLight);
    EXPECT_EQ(lamp->Range(), usingLight ? 6.0f : 0.0f);
    EXPECT_EQ(hiddenLamp->Range(), usingLight ? 3.0f : 0.0f);
    EXPECT_EQ(aura->activeSelf(), usingLight);
  }
}

// The first manager keeps the instance, and a later one destroys its own object while waking.
TEST(GameManager, CoreIsFoundByTagAndASecondManagerRemovesItself) {
  Scene scene;
  GameObject* core = scene.CreateObject("Character");
  core->SetTag("Core");
  auto* first = AddConfigured<GameManager>(scene, "Game Manager", [](GameManager& g) { g.usingLight = true; });
  EXPECT_EQ(GameManager::instance, first);
  // No reference was configured; the tag alone leads to the object.
  EXPECT_EQ(first->core.get(), core);
  Ref<GameObject> secondObj;
  AddConfigured<GameManager>(scene, "Game Manager 2", [&](GameManager& g) {
    g.usingLight = true;
    // Taken during configuration, because the object is gone when AddConfigured returns. A Ref
    // turns false once its target is destroyed, which a raw pointer could not show.
    secondObj.Reset(&g.gameObject());
  });
  EXPECT_FALSE(secondObj);  // destroyed at once
  EXPECT_EQ(GameManager::instance, first);
}

// The shake travels from the impulse source on the manager's object to the listener on the virtual
// camera, and the brain applies it to the main camera.
TEST(GameManager, ShakeGoesThroughTheImpulseSourceOnItsObject) {
  Scene scene;
  GameObject* camObj = scene.CreateObject("Main Camera");
  camObj->AddComponent<CameraBrain>();
  GameObject* target = scene.CreateObject("Core");
  GameObject* vcamObj = scene.CreateObject("Follow Camera");
  auto* vcam = vcamObj->AddComponent<VirtualCamera>();
  vcam->follow.Reset(&target->transform());
  // Without damping the camera sits exactly at its resting place after one frame, so the position
  // checks can ask for equality.
  vcam->damping = {0, 0, 0};
  vcamObj->AddComponent<ImpulseListener>();
  auto* gm = AddConfigured<GameManager>(scene, "Game Manager", [](GameManager& g) { g.usingLight = true; });
  Frame(scene);
  Vec3 rest = camObj->transform().position();

  gm->ShakeTessaneCamera({0, 1, 0}, 10);  // no source yet: nothing
  Frame(scene);
  EXPECT_EQ(camObj->transform().position(), rest);

  gm->gameObject().AddComponent<ImpulseSource>();
  gm->ShakeTessaneCamera({0, 1, 0}, 10);
  // Keeps the largest vertical offset over ten frames, since the shake may cross the resting
  // height in any single frame.
  float maxDy = 0;
  for (int i = 0; i < 10; ++i) {
    Frame(scene);
    maxDy = std::fmax(maxDy, std::fabs(camObj->transform().position().y - rest.y));
  }
  EXPECT_GT(maxDy, 0.1f);
  // One second later the shake must have died out completely, without leaving a small offset
  // behind.
  for (int i = 0; i < 60; ++i) Frame(scene);
  EXPECT_EQ(camObj->transform().position(), rest);
}

TEST(Utility, AlphaChangeAndObjectsOfTypeSkipHiddenAndNonRoot) {
  Color c = Utility::GetAlphaChangedColor(0.25f, Color(0.1f, 0.2f, 0.3f, 1));
  // Only the alpha is replaced; red, green and blue stay as they were.
  EXPECT_EQ(c, Color(0.1f, 0.2f, 0.3f, 0.25f));

  Scene scene;
  GameObject* root = scene.CreateObject("Root");
  root->AddComponent<Light2D>();
  GameObject* child = scene.CreateObject("Child", &root->transform());
  child->AddComponent<Light2D>();
  // Inactive but not hidden, so it still counts when objects that are not roots are allowed.
  child->SetActive(false);
  GameObject* locked = scene.CreateObject("Locked");
  locked->AddComponent<Light2D>();
  locked->hideFlags = NotEditable;
  GameObject* temp = scene.CreateObject("Temp");
  temp->AddComponent<Light2D>();
  temp->hideFlags = HideAndDontSave;
  GameObject* other = scene.CreateObject("Other Flags");
  other->AddComponent<Light2D>();
  // The flags are compared as whole values. A test for the NotEditable bit would wrongly skip this
  // object.
  other->hideFlags = NotEditable | 1;  // not exactly one of the skipped values

  EXPECT_EQ(Utility::GetAllObjsOfType<Light2D>(scene, false).size(), 3u);  // root, child, other
  // Asking for roots only also drops the child, leaving Root and Other Flags, with Root first.
  auto roots = Utility::GetAllObjsOfType<Light2D>(scene, true);
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(&roots[0]->gameObject(), root);
}

}  // namespace
}  // namespace bw
