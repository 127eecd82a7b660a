// The component life cycle as the game relies on it: creation, enable, the call once
// before the first frame, frame update, after-update, fixed step, disable; end-of-frame
// destruction; weak references; messages; static events.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/scene/core.h"
#include "platform/base/event.h"
#include "platform/scene/reflect.h"
#include "platform/scene/scene_io.h"

namespace bw {
namespace {

// Every LifeProbe in these tests writes to this one log. A Scene that dies at the end of a test
// still appends its shutdown calls, so tests that read the log clear it first.
std::vector<std::string> g_Calls;

// Turns each life cycle callback into a text entry "label.Callback", so one vector comparison
// checks which calls came, on which component and in what order.
class LifeProbe : public Component {
 public:
  // Read from the scene file before Awake runs, but still empty in Awake when the component comes
  // from AddComponent, because that call wakes it before the caller can assign a label.
  std::string label;
  void Awake() override { g_Calls.push_back(label + ".Awake"); }
  void OnEnable() override { g_Calls.push_back(label + ".OnEnable"); }
  void OnDisable() override { g_Calls.push_back(label + ".OnDisable"); }
  void Start() override { g_Calls.push_back(label + ".Start"); }
  void Update() override { g_Calls.push_back(label + ".Update"); }
  void LateUpdate() override { g_Calls.push_back(label + ".LateUpdate"); }
  void FixedUpdate() override { g_Calls.push_back(label + ".FixedUpdate"); }
  void OnDestroy() override { g_Calls.push_back(label + ".OnDestroy"); }
  // The argument is appended directly to the message name: "OnShaded" with 2 on the probe "kid"
  // logs "kid.OnShaded2".
  void OnMessage(std::string_view m, int arg) override { g_Calls.push_back(label + "." + std::string(m) + std::to_string(arg)); }
};
// The second argument is the execution order, where lower runs earlier. The Field line makes the
// "label" key of the JSON scene reach the member.
BW_COMPONENT(LifeProbe, 0) { t.Field("label", &LifeProbe::label); }

// Runs before LifeProbe whatever the creation order.
class EarlyProbe : public LifeProbe {};
BW_COMPONENT(EarlyProbe, -100) { t.Field("label", &EarlyProbe::label); }

// Overrides nothing, so it stands for a component that has no interest in a message sent to its
// object.
class Silent : public Component {};
BW_COMPONENT(Silent, 0) {}

// The life cycle tests leave the scene's fixed step at its default, so this value has to match it
// for one RunFrame(kStep) to give one FixedUpdate.
constexpr float kStep = 0.02f;

// Drains the log, so each check sees just the calls made since the previous Take. The clear() is
// needed because a moved-from vector is only guaranteed to be valid, not empty.
std::vector<std::string> Take() {
  auto v = std::move(g_Calls);
  g_Calls.clear();
  return v;
}

// B is switched off while its child C is not, so C is inactive only through its parent. That
// separates an object's own flag from its state in the hierarchy.
const char* kTwoObjects = R"({
  "objects": [
    {"id": "a", "name": "A", "components": [{"type": "LifeProbe", "label": "a1"}, {"type": "LifeProbe", "label": "a2"}]},
    {"id": "b", "name": "B", "active": false, "components": [{"type": "LifeProbe", "label": "b"}],
     "children": [{"id": "c", "name": "C", "components": [{"type": "LifeProbe", "label": "c"}]}]}
  ]
})";

TEST(LifeCycle, ObjectsActiveAtLoadWakeEnableStartThenRunTheFramePhasesInOrder) {
  g_Calls.clear();
  {
    // The scene lives in an inner scope so that its destructor has already logged by the time the
    // final Take() runs.
    Scene scene;
    ASSERT_TRUE(LoadSceneText(kTwoObjects, "two.json", scene).ok());
    // Creation and enable come per component, in file order; inactive B and its child wait.
    EXPECT_EQ(Take(), (std::vector<std::string>{"a1.Awake", "a1.OnEnable", "a2.Awake", "a2.OnEnable"}));

    scene.RunFrame(kStep);  // exactly one fixed step
    EXPECT_EQ(Take(), (std::vector<std::string>{"a1.Start", "a2.Start", "a1.FixedUpdate", "a2.FixedUpdate", "a1.Update",
                                                "a2.Update", "a1.LateUpdate", "a2.LateUpdate"}));
    scene.RunFrame(kStep * 0.5f);  // no whole step accumulated: no fixed step, no second Start
    EXPECT_EQ(Take(), (std::vector<std::string>{"a1.Update", "a2.Update", "a1.LateUpdate", "a2.LateUpdate"}));

    // Index 1 is a2, following file order. OnDisable is expected at once, inside SetEnabled, not
    // at the next frame.
    scene.FindByFileId("a")->GetComponents<LifeProbe>()[1]->SetEnabled(false);
    EXPECT_EQ(Take(), (std::vector<std::string>{"a2.OnDisable"}));
    scene.RunFrame(kStep * 0.5f);  // completes the half step left over
    EXPECT_EQ(Take(), (std::vector<std::string>{"a1.FixedUpdate", "a1.Update", "a1.LateUpdate"}));
  }
  // The scene going away disables, then destroys, everything that woke.
  auto end = Take();
  // a2 gets no second OnDisable because it was already disabled, and b and c are absent because
  // they never woke. Each component is finished completely before the next one starts.
  EXPECT_EQ(end, (std::vector<std::string>{"a1.OnDisable", "a1.OnDestroy", "a2.OnDestroy"}));
}

TEST(LifeCycle, InactiveObjectsWakeOnFirstActivationOnlyOnce) {
  g_Calls.clear();
  Scene scene;
  ASSERT_TRUE(LoadSceneText(kTwoObjects, "two.json", scene).ok());
  // Lets a1 and a2 use up their Start calls, so that later frames show only the Start calls of b
  // and c.
  scene.RunFrame(kStep);
  Take();
  GameObject* b = scene.FindByFileId("b");
  LifeProbe* c = scene.FindByFileId("c")->GetComponent<LifeProbe>();
  // The lookups find objects that are inactive, and C's component exists already; it just has not
  // woken.
  EXPECT_FALSE(c->awoken());
  b->SetActive(true);
  // The parent first, then the child that became active in the hierarchy with it.
  EXPECT_EQ(Take(), (std::vector<std::string>{"b.Awake", "b.OnEnable", "c.Awake", "c.OnEnable"}));
  scene.RunFrame(kStep);
  auto frame = Take();
  // Each phase runs over the whole scene before the next begins. The newly woken b and c get Start
  // ahead of even the FixedUpdate of a1, and then take their place after a2.
  std::vector<std::string> expect = {"b.Start", "c.Start", "a1.FixedUpdate", "a2.FixedUpdate", "b.FixedUpdate",
                                     "c.FixedUpdate", "a1.Update", "a2.Update", "b.Update", "c.Update",
                                     "a1.LateUpdate", "a2.LateUpdate", "b.LateUpdate", "c.LateUpdate"};
  EXPECT_EQ(frame, expect);
  b->SetActive(false);
  EXPECT_EQ(Take(), (std::vector<std::string>{"b.OnDisable", "c.OnDisable"}));
  b->SetActive(true);  // no second Awake or Start
  EXPECT_EQ(Take(), (std::vector<std::string>{"b.OnEnable", "c.OnEnable"}));
  scene.RunFrame(kStep * 0.5f);
  for (auto& s : Take()) EXPECT_EQ(s.find("Start"), std::string::npos) << s;
}

// Samples the child's state separately in Awake and OnEnable, since either could run too early.
// The object needs a child before it wakes, because both callbacks read GetChild(0).
class ChildWatcher : public Component {
 public:
  bool childActiveAtAwake = false, childActiveAtEnable = false;
  void Awake() override { childActiveAtAwake = transform().GetChild(0)->gameObject().activeInHierarchy(); }
  void OnEnable() override { childActiveAtEnable = transform().GetChild(0)->gameObject().activeInHierarchy(); }
};
BW_COMPONENT(ChildWatcher, 0) {}

TEST(LifeCycle, OnActivationAParentAlreadySeesItsChildrenActive) {
  Scene scene;
  GameObject* level = scene.CreateObject("Level");
  GameObject* flower = scene.CreateObject("Flower", &level->transform());
  // Must come before AddComponent: on an active object the watcher would wake immediately and the
  // later activation would prove nothing about Awake.
  level->SetActive(false);
  auto* w = level->AddComponent<ChildWatcher>();
  EXPECT_FALSE(w->awoken());
  // Flower was never switched off itself; it is inactive only because Level is.
  EXPECT_FALSE(flower->activeInHierarchy());
  level->SetActive(true);
  EXPECT_TRUE(w->childActiveAtAwake);
  EXPECT_TRUE(w->childActiveAtEnable);
}

TEST(LifeCycle, ExecutionOrderIsDataOfTheType) {
  g_Calls.clear();
  Scene scene;
  GameObject* o = scene.CreateObject("O");
  // The late probe is added first on purpose. In creation order it would also run first, so only
  // the registered order of -100 against 0 can put "early" ahead.
  o->AddComponent<LifeProbe>()->label = "late";
  o->AddComponent<EarlyProbe>()->label = "early";
  Take();
  scene.RunFrame(kStep);
  auto calls = Take();
  // Gives the index of an entry in the frame's log, so a smaller value means an earlier call.
  auto pos = [&](const std::string& s) { return std::find(calls.begin(), calls.end(), s) - calls.begin(); };
  EXPECT_LT(pos("early.FixedUpdate"), pos("late.FixedUpdate"));
  EXPECT_LT(pos("early.Update"), pos("late.Update"));
}

// A probe that also acts when its Update runs: switching others during the pass.
class ActingProbe : public LifeProbe {
 public:
  std::function<void()> act;
  void Update() override {
    LifeProbe::Update();
    if (act) act();
  }
};
BW_COMPONENT(ActingProbe, 0) { t.Field("label", &ActingProbe::label); }

// What is switched on or off during a pass counts from where the pass has got to: ahead of
// it, the pass sees the new state; behind it, the next pass does. A component switched
// off and on again during a pass keeps its one place; one destroyed is skipped at once.
TEST(LifeCycle, SwitchingDuringAPassTakesEffectAheadOfIt) {
  g_Calls.clear();
  Scene scene;
  std::vector<LifeProbe*> p;
  ActingProbe* actor = nullptr;
  for (int i = 1; i <= 8; ++i) {
    GameObject* o = scene.CreateObject("P" + std::to_string(i));
    LifeProbe* c = i == 3 ? (actor = o->AddComponent<ActingProbe>()) : o->AddComponent<LifeProbe>();
    c->label = "p" + std::to_string(i);
    p.push_back(c);
  }
  scene.RunFrame(kStep * 0.5f);  // everything started
  p[1]->SetEnabled(false);
  p[3]->SetEnabled(false);
  p[4]->gameObject().SetActive(false);
  scene.RunFrame(kStep * 0.1f);
  Take();
  actor->act = [&] {
    p[0]->SetEnabled(false);           // behind: it ran this pass, not the next
    p[1]->SetEnabled(true);            // behind: from the next pass
    p[3]->SetEnabled(true);            // ahead: this pass
    p[4]->gameObject().SetActive(true);  // ahead: this pass
    p[5]->SetEnabled(false);           // off and on again: once, in its place
    p[5]->SetEnabled(true);
    p[6]->SetEnabled(false);           // ahead, off: not this pass
    scene.DestroyImmediate(p[7]);      // ahead, gone
    actor->act = nullptr;
  };
  auto updates = [] {
    std::vector<std::string> u;
    for (auto& s : Take())
      if (s.size() > 7 && s.compare(s.size() - 7, 7, ".Update") == 0) u.push_back(s.substr(0, s.size() - 7));
    return u;
  };
  scene.RunFrame(kStep * 0.1f);
  EXPECT_EQ(updates(), (std::vector<std::string>{"p1", "p3", "p4", "p5", "p6"}));
  scene.RunFrame(kStep * 0.1f);
  EXPECT_EQ(updates(), (std::vector<std::string>{"p2", "p3", "p4", "p5", "p6"}));
  // Switched on again between frames, each goes back to its place in the order.
  p[0]->SetEnabled(true);
  p[6]->SetEnabled(true);
  scene.RunFrame(kStep * 0.1f);
  EXPECT_EQ(updates(), (std::vector<std::string>{"p1", "p2", "p3", "p4", "p5", "p6", "p7"}));
}

TEST(LifeCycle, ObjectsAddedDuringPlayStartBeforeTheirFirstUpdate) {
  g_Calls.clear();
  Scene scene;
  // Runs a frame on the empty scene, so the object below really joins a scene that is already
  // playing.
  scene.RunFrame(kStep);
  GameObject* o = scene.CreateObject("Later");
  o->AddComponent<LifeProbe>()->label = "x";
  // Awake ran before the label was set, which is why it reads "".
  EXPECT_EQ(Take(), (std::vector<std::string>{".Awake", ".OnEnable"}));
  scene.RunFrame(kStep);
  EXPECT_EQ(Take(), (std::vector<std::string>{"x.Start", "x.FixedUpdate", "x.Update", "x.LateUpdate"}));
}

TEST(LifeCycle, DestroyWaitsForTheEndOfTheFrameAndEmptiesWeakReferences) {
  g_Calls.clear();
  Scene scene;
  GameObject* parent = scene.CreateObject("P");
  GameObject* child = scene.CreateObject("C", &parent->transform());
  auto* pp = parent->AddComponent<LifeProbe>();
  pp->label = "p";
  auto* cp = child->AddComponent<LifeProbe>();
  cp->label = "c";
  // One weak reference each to an object, a component and a Transform. Two of them point into the
  // child, which is never destroyed directly, to show that destroying the parent empties those as
  // well.
  Ref<GameObject> refObj(parent);
  Ref<LifeProbe> refChild(cp);
  Ref<Transform> refTr(&child->transform());
  scene.RunFrame(kStep);
  Take();

  // Only marks the object. Teardown comes at the end of the next RunFrame, after LateUpdate.
  scene.Destroy(parent);
  EXPECT_TRUE(refObj);  // still there until the frame ends
  EXPECT_TRUE(parent->IsAlive());
  scene.RunFrame(kStep);
  auto calls = Take();
  // The whole frame still ran for the doomed object, then children went first.
  std::vector<std::string> expect = {"p.FixedUpdate", "c.FixedUpdate", "p.Update", "c.Update", "p.LateUpdate",
                                     "c.LateUpdate", "c.OnDisable", "c.OnDestroy", "p.OnDisable", "p.OnDestroy"};
  EXPECT_EQ(calls, expect);
  EXPECT_FALSE(refObj);
  EXPECT_FALSE(refChild);
  EXPECT_FALSE(refTr);
  // From here the test uses only weak references and name lookups, as the raw pointers no longer
  // refer to live objects.
  EXPECT_EQ(refChild.get(), nullptr);
  EXPECT_EQ(scene.Find("P"), nullptr);
  EXPECT_EQ(scene.Find("C"), nullptr);
  scene.RunFrame(kStep);
  EXPECT_TRUE(Take().empty());
}

TEST(LifeCycle, DestroyingAComponentLeavesTheObject) {
  g_Calls.clear();
  Scene scene;
  GameObject* o = scene.CreateObject("O");
  auto* p = o->AddComponent<LifeProbe>();
  p->label = "p";
  Ref<LifeProbe> ref(p);
  // Passing the component instead of its object limits the destruction to that component; it too
  // is carried out at the end of the frame.
  scene.Destroy(p);
  scene.RunFrame(kStep);
  EXPECT_FALSE(ref);
  EXPECT_EQ(o->GetComponent<LifeProbe>(), nullptr);
  EXPECT_NE(scene.Find("O"), nullptr);
}

TEST(LifeCycle, MessagesReachEnabledReceiversAndNeedNone) {
  g_Calls.clear();
  Scene scene;
  GameObject* root = scene.CreateObject("Root");
  GameObject* kid = scene.CreateObject("Kid", &root->transform());
  GameObject* off = scene.CreateObject("Off", &root->transform());
  root->AddComponent<Silent>();
  kid->AddComponent<LifeProbe>()->label = "kid";
  off->AddComponent<LifeProbe>()->label = "off";
  // An inactive receiver must be passed over, so "off" may not show up in the broadcast below.
  off->SetActive(false);
  Take();
  // SendMessage stays on the object itself: Kid is enabled and would have logged the message had
  // it gone down the hierarchy.
  root->SendMessage("OnLighted", 1);  // only Silent on Root: nothing happens, nothing fails
  EXPECT_TRUE(Take().empty());
  root->BroadcastMessage("OnShaded", 2);
  EXPECT_EQ(Take(), (std::vector<std::string>{"kid.OnShaded2"}));
  // Has no added components at all, and uses the message calls without their argument.
  GameObject* lonely = scene.CreateObject("Lonely");
  lonely->SendMessage("OnLighted");
  lonely->BroadcastMessage("OnLighted");
  EXPECT_TRUE(Take().empty());
}

// ---------------------------------------------------------------- static events

std::vector<int> g_Raised;
void First() { g_Raised.push_back(1); }
void Second() { g_Raised.push_back(2); }
// A target for bound member callbacks; the id shows which instance was called.
struct Listener {
  int id;
  void OnEvent() { g_Raised.push_back(id); }
};

TEST(StaticEvents, RaiseInSubscriptionOrderAndUnsubscribeTheMostRecentEqualCallback) {
  g_Raised.clear();
  StaticEvent e;
  e.Raise();  // empty: nothing
  EXPECT_TRUE(g_Raised.empty());

  // The event is given pointers to these locals, so they must stay alive while a Raise can still
  // reach them. Both are unsubscribed before the test ends.
  Listener l10{10}, l20{20};
  e.Subscribe(StaticEvent::Free(&First));
  e.Subscribe(StaticEvent::Bind<&Listener::OnEvent>(&l10));
  e.Subscribe(StaticEvent::Free(&Second));
  e.Subscribe(StaticEvent::Free(&First));  // the same callback twice
  e.Subscribe(StaticEvent::Bind<&Listener::OnEvent>(&l20));
  e.Raise();
  EXPECT_EQ(g_Raised, (std::vector<int>{1, 10, 2, 1, 20}));

  g_Raised.clear();
  // A newly built callback matches the stored one by value. Removing the earlier copy instead
  // would leave 10, 2, 1, 20.
  e.Unsubscribe(StaticEvent::Free(&First));  // the later of the two goes
  e.Raise();
  EXPECT_EQ(g_Raised, (std::vector<int>{1, 10, 2, 20}));

  g_Raised.clear();
  // Equality covers the target as well as the method, so l20 stays subscribed.
  e.Unsubscribe(StaticEvent::Bind<&Listener::OnEvent>(&l10));  // same method, other target stays
  e.Unsubscribe(StaticEvent::Free(&Second));
  e.Unsubscribe(StaticEvent::Free(&Second));  // not subscribed any more: no effect
  e.Raise();
  EXPECT_EQ(g_Raised, (std::vector<int>{1, 20}));

  g_Raised.clear();
  e.Unsubscribe(StaticEvent::Free(&First));
  e.Unsubscribe(StaticEvent::Bind<&Listener::OnEvent>(&l20));
  e.Raise();
  EXPECT_TRUE(g_Raised.empty());
  EXPECT_EQ(e.Count(), 0u);
}

TEST(StaticEvents, ACallbackThatUnsubscribesWhileRaisingDoesNotDisturbTheRaise) {
  g_Raised.clear();
  // Static because a member function of a local struct cannot use the automatic variables of the
  // enclosing function.
  static StaticEvent e;
  struct Self {
    static void Once() {
      g_Raised.push_back(7);
      e.Unsubscribe(StaticEvent::Free(&Once));
    }
  };
  e.Subscribe(StaticEvent::Free(&Self::Once));
  e.Subscribe(StaticEvent::Free(&Second));
  e.Raise();
  e.Raise();
  // The first Raise gives 7 and 2, the second only 2. If the removal shifted the list under the
  // running Raise, Second would be skipped the first time and the result would be 7, 2.
  EXPECT_EQ(g_Raised, (std::vector<int>{7, 2, 2}));
  // Second is still subscribed and the static event outlives the test, so a repeated run in the
  // same process would otherwise start with it.
  e.Clear();
}

}  // namespace
}  // namespace bw
