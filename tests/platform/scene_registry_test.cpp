// Lookups by type through the scene's registries answer exactly as a walk over every
// object would, through adds, destroys, activation, enabling and re-parenting; the frame
// passes reach every component that overrides them, in execution order, and only those.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/scene/core.h"
#include "platform/scene/reflect.h"

namespace bw {
namespace {

class RegBase : public Component {};
BW_COMPONENT(RegBase, 0) {}
class RegDerived : public RegBase {};
BW_COMPONENT(RegDerived, 0) {}
class RegOther : public Component {};
BW_COMPONENT(RegOther, 0) {}
// Added in code without a declaration: no shared verdict, every pass.
class RegUndeclared : public RegBase {};

// The reference: every object in scene order, every component in object order.
template <class T>
std::vector<T*> Walk(const Scene& s, bool includeInactive) {
  std::vector<T*> out;
  for (auto& o : s.objects()) {
    if (!includeInactive && !o->activeInHierarchy()) continue;
    for (auto& c : o->components())
      if (auto* t = dynamic_cast<T*>(c.get()); t && c->IsAlive() && (includeInactive || c->enabled())) out.push_back(t);
  }
  return out;
}

template <class T>
void ExpectSame(const Scene& s, int step) {
  for (bool inactive : {false, true}) {
    EXPECT_EQ(s.FindObjectsOfType<T>(inactive), Walk<T>(s, inactive)) << "step " << step << " inactive " << inactive;
    auto walk = Walk<T>(s, inactive);
    EXPECT_EQ(s.FindObjectOfType<T>(inactive), walk.empty() ? nullptr : walk.front()) << "step " << step;
  }
}

TEST(SceneRegistry, TypeLookupsMatchAWalkOverTheSceneThroughRandomChanges) {
  Scene s;
  std::mt19937 rng(7);
  std::vector<Ref<GameObject>> objs;  // weak: destroyed objects drop out
  auto pick = [&]() -> GameObject* {
    objs.erase(std::remove_if(objs.begin(), objs.end(), [](const Ref<GameObject>& o) { return !o; }), objs.end());
    if (objs.empty()) return nullptr;
    return objs[rng() % objs.size()].get();
  };
  for (int i = 0; i < 6; ++i) objs.push_back(s.CreateObject("o" + std::to_string(i)));
  objs[0].get()->AddComponent<RegBase>();
  objs[1].get()->AddComponent<RegDerived>();
  size_t most = 0;
  // The registries exist from here on (built on the first lookup) and must be kept.
  ExpectSame<RegBase>(s, -1);
  for (int step = 0; step < 400; ++step) {
    GameObject* o = pick();
    switch (rng() % 10) {
      case 0: objs.push_back(s.CreateObject("n", (o && rng() % 2) ? &o->transform() : nullptr)); break;
      case 1: if (o) o->AddComponent<RegBase>(); break;  // an earlier object: it keeps its place
      case 2: if (o) o->AddComponent<RegDerived>(); break;
      case 3: if (o) o->AddComponent<RegOther>(); break;
      case 4: if (o) o->AddComponent<RegUndeclared>(); break;
      case 5:
        if (o && !o->components().empty())
          s.DestroyImmediate(o->components()[rng() % o->components().size()].get());
        break;
      case 6: if (o) s.DestroyImmediate(o); break;
      case 7: if (o) o->SetActive(!o->activeSelf()); break;
      case 8:
        if (o && !o->components().empty()) {
          Component* c = o->components()[rng() % o->components().size()].get();
          c->SetEnabled(!c->enabled());
        }
        break;
      case 9:
        if (GameObject* p = pick(); o && p) o->transform().SetParent(rng() % 3 ? &p->transform() : nullptr);
        break;
    }
    if (step % 3 == 0) s.RunFrame(0.02f);  // end-of-frame destruction and the passes run too
    ExpectSame<RegBase>(s, step);
    ExpectSame<RegDerived>(s, step);
    ExpectSame<RegOther>(s, step);
    ExpectSame<RegUndeclared>(s, step);
    ExpectSame<Component>(s, step);
    most = std::max(most, s.FindObjectsOfType<RegBase>(true).size());
  }
  EXPECT_GE(most, 8u) << "the changes built up a scene worth comparing";
  // GetComponent and its relatives answer by the same type tests.
  for (auto& o : s.objects()) {
    std::vector<RegBase*> want;
    for (auto& c : o->components())
      if (auto* b = dynamic_cast<RegBase*>(c.get())) want.push_back(b);
    EXPECT_EQ(o->GetComponents<RegBase>(), want);
    EXPECT_EQ(o->GetComponent<RegBase>(), want.empty() ? nullptr : want.front());
  }
}

std::vector<std::string> g_Passes;

class UpdatesOnly : public Component {
 public:
  void Update() override { g_Passes.push_back("U.Update"); }
};
BW_COMPONENT(UpdatesOnly, 10) {}
// Inherits its base's Update: the pass must still reach it.
class InheritsUpdate : public UpdatesOnly {};
BW_COMPONENT(InheritsUpdate, 5) {}
class FixedAndLate : public Component {
 public:
  void FixedUpdate() override { g_Passes.push_back("F.FixedUpdate"); }
  void LateUpdate() override { g_Passes.push_back("F.LateUpdate"); }
  void OnGUI() override { g_Passes.push_back("F.OnGUI"); }
};
BW_COMPONENT(FixedAndLate, -5) {}
// Enables a later component during the pass: as before, it runs in that same pass.
class Enabler : public Component {
 public:
  Component* target = nullptr;
  void Update() override {
    g_Passes.push_back("E.Update");
    if (target) target->SetEnabled(true);
  }
};
BW_COMPONENT(Enabler, 0) {}

TEST(SceneRegistry, PassesReachTheComponentsThatOverrideThemInExecutionOrder) {
  Scene s;
  GameObject* o = s.CreateObject("o");
  o->AddComponent<UpdatesOnly>();
  o->AddComponent<InheritsUpdate>();
  o->AddComponent<FixedAndLate>();
  auto* e = o->AddComponent<Enabler>();
  auto* late = s.CreateObject("late")->AddComponent<UpdatesOnly>();
  s.RunFrame(0.02f);  // everything started
  g_Passes.clear();
  late->SetEnabled(false);
  e->target = late;
  const ComponentType* data = TypeRegistry::Get().Find("RegOther");
  ASSERT_NE(data, nullptr);
  EXPECT_FALSE(data->hasUpdate || data->hasFixedUpdate || data->hasLateUpdate || data->hasGUI);
  const ComponentType* inherits = TypeRegistry::Get().Find("InheritsUpdate");
  ASSERT_NE(inherits, nullptr);
  EXPECT_TRUE(inherits->hasUpdate);
  EXPECT_FALSE(inherits->hasFixedUpdate);
  s.RunFrame(0.02f);
  s.RunGUI();
  const std::vector<std::string> want = {"F.FixedUpdate", "E.Update",     "U.Update",
                                         "U.Update",      "U.Update",     "F.LateUpdate", "F.OnGUI"};
  // InheritsUpdate (band 5) runs after Enabler (0) and before UpdatesOnly (10); the late
  // one, enabled again during the pass, still runs in it.
  EXPECT_EQ(g_Passes, want);
}

}  // namespace
}  // namespace bw
