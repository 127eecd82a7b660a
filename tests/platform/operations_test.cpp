// Named operations: what UI bindings and timeline signals call by name. Each type declares
// them once with t.Operation; a subclass reaches its registered bases' operations, its own
// declaration winning on a shared name; a number goes only to operations that take one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/render/particles.h"
#include "platform/render/vcam.h"
#include "platform/scene/core.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/scene/timeline.h"
#include "platform/ui/ui.h"

namespace bw {
namespace {

// Call log shared by the lamp types and by the tests, in the order the calls ran. It outlives a
// single test, so a test empties it with Take before it starts to count.
std::vector<std::string> g_Ran;

// Each operation leaves a visible trace: the plain ones append to g_Ran, those with a number
// change brightness. A test can thus tell which function ran and what value reached it.
class Lamp : public Component {
 public:
  float brightness = 1;
  void TurnOn() { g_Ran.push_back("Lamp.TurnOn"); }
  virtual void Flicker() { g_Ran.push_back("Lamp.Flicker"); }
  void SetBrightness(float b) { brightness = b; }
  // The int parameter is the point: InvokeFloat has to convert its float first, and storing the
  // result in brightness shows how it rounded.
  void SetSteps(int s) { brightness = static_cast<float>(s); }
};
BW_COMPONENT(Lamp, order::Default) {
  t.Operation("TurnOn", &Lamp::TurnOn);
  t.Operation("Flicker", &Lamp::Flicker);
  t.Operation("SetBrightness", &Lamp::SetBrightness);
  t.Operation("SetSteps", &Lamp::SetSteps);
  // A lambda gets the component as its first parameter and the number as its second, so an
  // operation needs no matching method on the class.
  t.Operation("Dim", [](Lamp& l, float by) { l.brightness -= by; });
}

// Declares nothing itself: everything comes from Lamp's declaration.
class PorchLamp : public Lamp {
 public:
  // Not registered under PorchLamp. It is reached through the &Lamp::Flicker pointer declared for
  // Lamp, because a call through a pointer to a virtual member picks the override.
  void Flicker() override { g_Ran.push_back("PorchLamp.Flicker"); }
};
BW_COMPONENT(PorchLamp, order::Default) {}

// Its own "TurnOn" is found before the base's.
class SmartLamp : public Lamp {
 public:
  void TurnOnSmart() { g_Ran.push_back("SmartLamp.TurnOn"); }
};
// Lamp::TurnOn is not virtual and the method here has another name, so C++ overriding plays no
// part. Only the lookup by operation name decides that this one runs.
BW_COMPONENT(SmartLamp, order::Default) { t.Operation("TurnOn", &SmartLamp::TurnOnSmart); }

class Unlit : public Component {};
BW_COMPONENT(Unlit, order::Default) {}

// Returns what ran since the last call and empties the log. The clear is needed because a
// moved-from vector is valid but its contents are unspecified.
std::vector<std::string> Take() {
  auto v = std::move(g_Ran);
  g_Ran.clear();
  return v;
}

TEST(Operations, ASubclassReachesItsBasesOperationsAndItsOwnComeFirst) {
  Scene scene;
  GameObject* o = scene.CreateObject("Porch");
  // Both lamps sit on one object, yet Invoke is called on a component, so each name is resolved
  // for that component's own type.
  auto* porch = o->AddComponent<PorchLamp>();
  auto* smart = o->AddComponent<SmartLamp>();
  Take();

  EXPECT_TRUE(porch->Invoke("TurnOn"));
  // A virtual method declared on the base runs the subclass's override.
  EXPECT_TRUE(porch->Invoke("Flicker"));
  EXPECT_TRUE(smart->Invoke("TurnOn"));
  EXPECT_TRUE(smart->Invoke("Flicker"));
  // One entry for each Invoke above, in call order. SmartLamp's Flicker comes from Lamp, since it
  // neither declares nor overrides one.
  EXPECT_EQ(Take(), (std::vector<std::string>{"Lamp.TurnOn", "PorchLamp.Flicker", "SmartLamp.TurnOn", "Lamp.Flicker"}));

  EXPECT_TRUE(porch->InvokeFloat("SetBrightness", 0.25f));
  EXPECT_FLOAT_EQ(porch->brightness, 0.25f);
}

TEST(Operations, UnknownNamesAndTheWrongArgumentKindAreRefused) {
  Scene scene;
  auto* lamp = scene.CreateObject("Lamp")->AddComponent<Lamp>();
  Take();
  struct Case {
    const char* name;
    bool withNumber;
  };
  const Case refused[] = {
      {"NoSuchThing", false}, {"NoSuchThing", true},
      {"turnon", false},          // names are exact
      {"TurnOn", true},           // takes no number
      {"SetBrightness", false},   // needs one
      {"Dim", false},
  };
  for (const Case& c : refused) {
    // Invoke finds only operations without a number and InvokeFloat only those with one, so a
    // known name still fails through the wrong entry point.
    bool ran = c.withNumber ? lamp->InvokeFloat(c.name, 3) : lamp->Invoke(c.name);
    EXPECT_FALSE(ran) << c.name << (c.withNumber ? " with a number" : "");
  }
  // A refusal must also have no side effect: nothing was logged, and brightness keeps its initial
  // 1.
  EXPECT_TRUE(Take().empty());
  EXPECT_FLOAT_EQ(lamp->brightness, 1);
  // A plain component has no operations at all.
  auto* plain = scene.CreateObject("Plain")->AddComponent<Unlit>();
  EXPECT_FALSE(plain->Invoke("TurnOn"));
}

TEST(Operations, NumbersReachFloatAndWholeNumberParametersAndBoundLambdas) {
  Scene scene;
  auto* lamp = scene.CreateObject("Lamp")->AddComponent<Lamp>();
  struct Case {
    const char* name;
    float argument;
    float brightness;
  };
  // The cases run in order on one lamp and build on each other: Dim subtracts 0.5 from the -1 left
  // by the case before it and gets -1.5. Reordering them changes the expected values.
  const Case cases[] = {
      {"SetBrightness", 0.6f, 0.6f},
      {"SetSteps", 2.6f, 3},    // a whole-number parameter rounds to the nearest
      {"SetSteps", -1.4f, -1},
      {"Dim", 0.5f, -1.5f},     // a lambda with the number
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(lamp->InvokeFloat(c.name, c.argument)) << c.name;
    EXPECT_FLOAT_EQ(lamp->brightness, c.brightness) << c.name << " " << c.argument;
  }

  // The camera's priority takes whole numbers: the slider's 12.6 is 13, adding -2.4 is -2.
  auto* cam = scene.CreateObject("Cam")->AddComponent<VirtualCamera>();
  EXPECT_TRUE(cam->InvokeFloat("SetPriority", 12.6f));
  EXPECT_EQ(cam->priority, 13);
  EXPECT_TRUE(cam->InvokeFloat("AddPriority", -2.4f));
  // 13 + (-2) = 11. Cutting off the fractions instead would give 12 - 2 = 10.
  EXPECT_EQ(cam->priority, 11);
  EXPECT_FALSE(cam->Invoke("SetPriority"));
}

TEST(Operations, AnOperationCanBindArgumentsOfItsOwn) {
  // "Stop" stops emitting and keeps the live particles; "Clear" removes them.
  Scene scene;
  auto* fx = scene.CreateObject("Fx")->AddComponent<ParticleEmitter>();
  EXPECT_TRUE(fx->Invoke("Play"));
  EXPECT_TRUE(fx->isPlaying());
  fx->Emit(5);
  // No scene step runs in this test, so the five come from Emit alone. It is an ASSERT because the
  // counts after Stop and Clear mean nothing without it.
  ASSERT_EQ(fx->particleCount(), 5);
  EXPECT_TRUE(fx->Invoke("Stop"));
  EXPECT_FALSE(fx->isPlaying());
  EXPECT_EQ(fx->particleCount(), 5);
  EXPECT_TRUE(fx->Invoke("Clear"));
  EXPECT_EQ(fx->particleCount(), 0);
}

TEST(Operations, UiBindingsAndTimelineSignalsWarnAboutMissingOperations) {
  Scene scene;
  // Has to exist before the calls below, as the expected warnings are looked up in what it
  // captured.
  CapturingLogSink logs;
  GameObject* o = scene.CreateObject("Lamp");
  auto* lamp = o->AddComponent<PorchLamp>();
  GameObject* button = scene.CreateObject("Button");
  Take();

  UICall call;
  // A UI call is aimed at one component, while the timeline signal further down is aimed at the
  // whole object and has to find a component that knows the method.
  call.target.Reset(lamp);
  call.method = "TurnOn";
  // The second argument is the control's current value. It plays no part here, so the plain TurnOn
  // is found.
  EXPECT_TRUE(call.Call(*button, 0));
  call.method = "Explode";
  EXPECT_FALSE(call.Call(*button, 0));
  EXPECT_TRUE(logs.Contains(LogLevel::Warning, "UI \"Button\": PorchLamp on \"Lamp\" has no operation \"Explode\""));
  call.method = "TurnOn";
  // From here on the control's value is passed along, so the lookup wants an operation that takes
  // a number. TurnOn, which worked a moment ago, is now refused, and the setting stays on for
  // SetBrightness.
  call.argument = UICall::Arg::Value;
  EXPECT_FALSE(call.Call(*button, 0.5f));
  EXPECT_TRUE(logs.Contains(LogLevel::Warning,
                            "UI \"Button\": PorchLamp on \"Lamp\" has no operation \"TurnOn\" taking a number"));
  call.method = "SetBrightness";
  EXPECT_TRUE(call.Call(*button, 0.5f));
  EXPECT_FLOAT_EQ(lamp->brightness, 0.5f);

  TimelineSignal signal;
  signal.target.Reset(o);
  signal.method = "Flicker";
  EXPECT_TRUE(TimelineAsset::Send(signal));
  signal.method = "Explode";
  EXPECT_FALSE(TimelineAsset::Send(signal));
  EXPECT_TRUE(logs.Contains(LogLevel::Warning, "Timeline signal Explode found no receiver on Lamp"));
  // Only the two successful plain calls left an entry. The refused ones ran nothing, and
  // SetBrightness does not log.
  EXPECT_EQ(Take(), (std::vector<std::string>{"Lamp.TurnOn", "PorchLamp.Flicker"}));
}

TEST(Operations, TheShippedTypesDeclareTheOperationsScenesCall) {
  // The names the shipped scene, its window templates and timelines bind to.
  struct Case {
    const char* type;
    // The two kinds are checked apart, and one name can differ by type: SetBGMVolume takes a
    // number on InSceneLevelManager but none on BGMConSlider.
    std::vector<const char*> plain, withNumber;
  };
  const Case cases[] = {
      {"GameManager", {"StartGame", "PauseGame", "ResumeGame"}, {}},
      {"InSceneLevelManager",
       {"TryRespawn", "Respawn", "ShowTopBar", "HideTopBar", "ResetData", "OnStartGoal", "SaveCurrentLevelPrefs",
        "EndCutScene", "PlayEnd", "CorrectCamera", "JumpToNextLevel", "JumpToNextLevelIfUnlocked", "JumpToPrevLevel"},
       {"SetBGMVolume", "SetSFXVolume", "StartLevel"}},
      {"InSceneLevelSwitcher", {"Respawn", "CorrectCamera"}, {}},
      {"Goal", {"JumpToNextLevel", "PlayOver", "StartGoalAnim", "Reset"}, {}},
      {"FinalGoal", {"JumpToNextLevel", "PlayOver", "StartGoalAnim", "Reset"}, {}},
      {"DataReseter", {"ResetData", "ReTry"}, {}},
      {"OnSquishRespawner", {"Respawn"}, {}},
      {"Flower", {"ResetStatus", "OnLighted", "OnShaded"}, {}},
      {"FlowerSetContorller", {"UpdateAllFlowers", "UpdateAllText"}, {}},
      {"HeartController", {"CreateDummy", "ResetHeartController"}, {}},
      {"LightScoreBoard", {"RefreshView"}, {}},
      {"DetectedableLightManager", {"refreshLightRef"}, {}},
      {"UIPanelBase", {"RemoveSelf"}, {}},
      {"OnClose", {"OnClosePauseUIButtonClicked"}, {}},
      {"BGMConSlider", {"SetBGMVolume"}, {}},
      {"SFXConSlider", {"SetSFXVolume"}, {}},
      {"InSceneHintTextController", {"OnGetFocus", "OnLostFocus", "StartShow", "StopShow", "OnLevelStart"}, {}},
      {"LevelControlButton", {"JumpPrev", "JumpNext", "RefreshView"}, {}},
      {"UIPhonePanel", {"OnLevelStart", "OnSplit", "OnActiveShowLostLight", "OnShowLostLight"}, {}},
      {"UIMenuButton", {"OnFastClick"}, {}},
      {"TimelinePlayer", {"Play", "Stop", "Pause", "Resume", "Evaluate"}, {}},
      {"VirtualCamera", {"SnapToTarget"}, {"SetPriority", "AddPriority"}},
      {"CameraBrain", {"SnapNow"}, {}},
      {"ImpulseSource", {"GenerateImpulse"}, {}},
      {"ParticleEmitter", {"Play", "Stop", "Clear"}, {}},
      {"AudioSource", {"Play", "Stop", "Pause", "UnPause"}, {}},
  };
  for (const Case& c : cases) {
    const ComponentType* t = TypeRegistry::Get().Find(c.type);
    // Stops the test on an unregistered type, since the lookups below dereference t.
    ASSERT_NE(t, nullptr) << c.type;
    // The second argument of FindOperation picks the kind: false for a plain operation, true for
    // one that takes a number.
    for (const char* n : c.plain) EXPECT_NE(t->FindOperation(n, false), nullptr) << c.type << "." << n;
    for (const char* n : c.withNumber) EXPECT_NE(t->FindOperation(n, true), nullptr) << c.type << "." << n << "(number)";
  }
}

}  // namespace
}  // namespace bw
