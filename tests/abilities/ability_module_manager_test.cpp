// The module selection contract, on a real character (collider, solver, grounded
// controller) whose modules come from scene templates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/character_rig.h"
#include "abilities/ability_module_fields.h"
#include "abilities/ability_module_manager.h"
#include "abilities/grounded_animated_ability_module.h"
#include "character/capsule_moving_collider_solver.h"
#include "platform/base/log.h"

namespace bw {

// Every framework call a test module receives, in order, as "<call> <name>".
std::vector<std::string> g_Journal;

// A module whose answers the test sets; it records what the manager asks it.
class ScriptedModule : public GroundedControllerAbilityModule {
 public:
  bool applicable = false;
  bool canEnd = true;
  int resets = 0;
  // Set while running: what the module's own step changes.
  bool stopBeingApplicableInStep = false;
  ScriptedModule* makeApplicableInStep = nullptr;
  Ref<Transform> placeOn;  // PlaceMovingColPoint registers a contact here

  void Note(const char* what) { g_Journal.push_back(std::string(what) + " " + m_ModuleName); }
  void ResetState() override {
    GroundedControllerAbilityModule::ResetState();
    ++resets;
  }
  bool IsApplicable() override {
    Note("ask");
    return applicable;
  }
  bool CanEnd() override { return canEnd; }
  void StartModuleImpl() override { Note("start"); }
  void EndModuleImpl() override { Note("end"); }
  void InactiveUpdateModule() override { Note("inactive"); }
  void FixedUpdateModule() override {
    Note("step");
    // Moves like a module would, which registers the ground contact with the solver.
    if (m_ControlledCollider) m_ControlledCollider->UpdateWithVelocity(Vec2(0, 0));
    if (stopBeingApplicableInStep) applicable = false;
    if (makeApplicableInStep) makeApplicableInStep->applicable = true;
  }
  void PlaceMovingColPoint() override {
    Note("place");
    if (placeOn && m_ControlledCollider) m_ControlledCollider->AddColPoint(placeOn.get(), placeOn->position(), {0, 1, 0});
  }
};
BW_COMPONENT(ScriptedModule, 0) { DescribeAbilityModuleFields(t); }

// Plays a path from the capsule's pose to `offset` away over `duration` seconds.
class PathModule : public GroundedAnimatedAbilityModule {
 public:
  bool applicable = false;
  Vec3 offset{2, 0, 0};
  float duration = 1;
  bool IsApplicable() override { return applicable; }
  void GeneratePath() override {
    m_Path.Clear();
    m_Path.CreateFirstNode(m_ControlledCollider->GetCapsuleTransform());
    auto last = m_Path.DuplicateAndAddLastNode();
    last->m_Position += offset;
    last->m_Duration = duration;
  }
  void StartModuleImpl() override {
    GeneratePath();
    GroundedAnimatedAbilityModule::StartModuleImpl();
  }
};
BW_COMPONENT(PathModule, 0) { DescribeAbilityModuleFields(t); }

namespace {

const char* kTemplates = R"({
  "templates": {
    "A": {"name": "A", "components": [{"type": "ScriptedModule", "m_ModuleName": "A", "m_Priority": 5}]},
    "B": {"name": "B", "components": [{"type": "ScriptedModule", "m_ModuleName": "B", "m_Priority": 5}]},
    "Low": {"name": "Low", "components": [{"type": "ScriptedModule", "m_ModuleName": "Low", "m_Priority": 3}]},
    "High": {"name": "High", "components": [{"type": "ScriptedModule", "m_ModuleName": "High", "m_Priority": 9}]},
    "Path": {"name": "Path", "components": [{"type": "PathModule", "m_ModuleName": "Path", "m_Priority": 1}]},
    "Empty": {"name": "Empty", "components": []}
  }
})";

struct ModuleWorld : test::CharacterRig {
  AbilityModuleManager* manager = nullptr;

  explicit ModuleWorld(std::vector<std::string> slots, Vec3 at = {0, 1.0f, 0}, bool ground = true) {
    g_Journal.clear();
    const nlohmann::json file = nlohmann::json::parse(kTemplates);
    for (auto& [name, object] : file.at("templates").items()) Template(name, object);
    for (auto& s : slots) Slot(s);
    if (ground) Ground(0);
    test::CharacterSpec spec = test::CharacterSpec::Plain(at);
    spec.name = "Character";
    Spawn(spec);
    manager = c.modules;
  }
  ScriptedModule* M(const std::string& name) { return dynamic_cast<ScriptedModule*>(manager->GetModuleWithName(name)); }
  int Count(const std::string& entry) const {
    int n = 0;
    for (auto& e : g_Journal) n += e == entry;
    return n;
  }
  int IndexOf(const std::string& entry) const {
    for (size_t i = 0; i < g_Journal.size(); ++i)
      if (g_Journal[i] == entry) return static_cast<int>(i);
    return -1;
  }
};

TEST(AbilityModuleManager, ModulesComeFromTemplatesUnderModulesWithoutHoles) {
  CapturingLogSink sink;
  ModuleWorld w({"A", "", "Low", "", "Nope", "Empty", "B"});
  ASSERT_TRUE(w.manager->m_Initialised);
  ASSERT_EQ(w.manager->m_AbilityModules.size(), 3u);
  EXPECT_EQ(w.manager->m_AbilityModules[0]->GetName(), "A");
  EXPECT_EQ(w.manager->m_AbilityModules[1]->GetName(), "Low");
  EXPECT_EQ(w.manager->m_AbilityModules[2]->GetName(), "B");
  Transform* modules = w.c.object->transform().Find("Modules");
  ASSERT_NE(modules, nullptr);
  EXPECT_EQ(w.manager->m_ModuleParent.get(), modules);
  EXPECT_EQ(modules->childCount(), 3);
  for (auto& m : w.manager->m_AbilityModules) {
    EXPECT_EQ(m->transform().parent(), modules);
    EXPECT_EQ(m->m_CharacterControllerBase.get(), w.c.controller);
    EXPECT_EQ(m->m_ControlledColliderBase.get(), w.c.collider);
    EXPECT_EQ(dynamic_cast<ScriptedModule*>(m.get())->m_ControlledCollider.get(), w.c.collider);
    EXPECT_EQ(dynamic_cast<ScriptedModule*>(m.get())->resets, 1);  // reset once at initialisation
  }
  // Bad slots are scene errors that name the manager; nothing is left behind for them.
  EXPECT_TRUE(sink.Contains(LogLevel::Error, "AbilityModuleManager on 'Character': field 'm_AbilitySlots': no template named 'Nope'"));
  EXPECT_TRUE(sink.Contains(LogLevel::Error, "AbilityModuleManager on 'Character': template 'Empty' carries no ability module"));
  EXPECT_EQ(w.manager->GetModuleWithName("Missing"), nullptr);
  EXPECT_EQ(w.manager->GetModuleWithName("a"), nullptr);  // exact names only
}

TEST(AbilityModuleManager, EqualPrioritiesGoToTheEarlierSlotAndTheLaterIsNotAsked) {
  ModuleWorld w({"Low", "A", "B", "High"});
  w.M("Low")->applicable = true;
  w.M("A")->applicable = true;
  w.M("B")->applicable = true;
  w.Step();
  EXPECT_EQ(w.manager->GetCurrentModule(), w.M("A"));
  EXPECT_TRUE(w.M("A")->GetIsActive());
  EXPECT_EQ(w.Count("ask B"), 0);  // neither in the selection nor in the post-step one
  EXPECT_GT(w.Count("ask High"), 0);  // higher priorities are still asked
  EXPECT_GT(w.Count("ask Low"), 0);   // asked before A was found
  // The running module steps; the others get their inactive update, in slot order.
  EXPECT_EQ(w.Count("step A"), 1);
  EXPECT_EQ(w.Count("inactive A"), 0);
  EXPECT_LT(w.IndexOf("inactive Low"), w.IndexOf("inactive B"));
  EXPECT_LT(w.IndexOf("inactive B"), w.IndexOf("inactive High"));
  // A higher priority takes over once applicable.
  w.M("High")->applicable = true;
  w.Step();
  EXPECT_EQ(w.manager->GetCurrentModule(), w.M("High"));
  EXPECT_FALSE(w.M("A")->GetIsActive());
}

TEST(AbilityModuleManager, AModuleThatCannotEndKeepsRunning) {
  ModuleWorld w({"A", "High"});
  w.M("A")->applicable = true;
  w.Step();
  ASSERT_EQ(w.manager->GetCurrentModule(), w.M("A"));
  w.M("A")->applicable = false;
  w.M("A")->canEnd = false;
  w.Step(3);
  EXPECT_EQ(w.manager->GetCurrentModule(), w.M("A"));  // not applicable, but cannot end
  w.M("High")->applicable = true;
  w.Step(3);
  EXPECT_EQ(w.manager->GetCurrentModule(), w.M("A"));  // preferred module waits
  EXPECT_EQ(w.Count("end A"), 0);
  EXPECT_EQ(w.Count("start High"), 0);
  w.M("A")->canEnd = true;
  w.Step();
  EXPECT_EQ(w.manager->GetCurrentModule(), w.M("High"));
  EXPECT_EQ(w.Count("end A"), 1);
  EXPECT_LT(w.IndexOf("end A"), w.IndexOf("start High"));
}

TEST(AbilityModuleManager, LockingTheRunningModuleEndsItAtTheNextSelection) {
  ModuleWorld w({"A", "B"});
  ScriptedModule* a = w.M("A");
  a->applicable = true;
  w.Step();
  ASSERT_EQ(w.manager->GetCurrentModule(), a);
  a->SetLocked(true);
  EXPECT_EQ(w.manager->GetCurrentModule(), a);  // locking alone ends nothing
  EXPECT_TRUE(a->GetIsActive());
  EXPECT_EQ(w.Count("end A"), 0);
  w.manager->UpdateBestApplicableModule();
  EXPECT_EQ(w.manager->GetCurrentModule(), nullptr);
  EXPECT_FALSE(a->GetIsActive());
  EXPECT_EQ(w.Count("end A"), 1);
  // A locked module is never selected, however applicable; it still gets inactive updates.
  g_Journal.clear();
  w.Step(2);
  EXPECT_EQ(w.manager->GetCurrentModule(), nullptr);
  EXPECT_EQ(w.Count("ask A"), 0);
  EXPECT_EQ(w.Count("inactive A"), 2);
}

TEST(AbilityModuleManager, UnlockingResetsStateAndUnlockListsApplyInOrder) {
  CapturingLogSink sink;
  ModuleWorld w({"A", "B"});
  ScriptedModule* a = w.M("A");
  ScriptedModule* b = w.M("B");
  a->SetLocked(true);
  EXPECT_EQ(a->resets, 1);  // locking does not reset
  a->SetLocked(false);
  EXPECT_EQ(a->resets, 2);
  AbilityUnlockList list;
  list.m_List = {{"B", true}, {"Ghost", false}, {"A", true}, {"A", false}, {"B", false}, {"B", true}};
  w.manager->ApplyAbilityUnlockList(list);
  EXPECT_FALSE(a->IsLocked());  // the last item for a name decides
  EXPECT_TRUE(b->IsLocked());
  EXPECT_EQ(a->resets, 3);
  EXPECT_EQ(b->resets, 2);
  EXPECT_TRUE(sink.Contains(LogLevel::Info,
                            "Trying to unlock module with name Ghost but this ability cannot be found on the character"));
}

TEST(AbilityModuleManager, SwitchWithinAStepEndsABeforeBStartsAndBPlacesItsOwnPoints) {
  ModuleWorld w({"A", "B"});
  GameObject* platform = w.Box({5, -3, 0}, {1, 1, 1}, 0, "Platform");
  ScriptedModule* a = w.M("A");
  ScriptedModule* b = w.M("B");
  b->placeOn = &platform->transform();
  a->applicable = true;
  w.Step(2);
  // The controller's part of a step alone, so the solver (which runs later in the step
  // and uses the points up) does not hide what the selection left for it.
  w.c.controller->FixedUpdate();  // A runs; its move registers the ground contact
  ASSERT_EQ(w.manager->GetCurrentModule(), a);
  ASSERT_EQ(w.c.solver->m_ColPoints.size(), 1u);
  EXPECT_NE(w.c.solver->m_ColPoints[0].m_Transform->parent(), &platform->transform());
  a->stopBeingApplicableInStep = true;
  a->makeApplicableInStep = b;
  g_Journal.clear();
  w.c.controller->FixedUpdate();
  EXPECT_EQ(w.manager->GetCurrentModule(), b);
  // Within the one step: A steps, then the post-step selection ends A and starts B.
  int step = w.IndexOf("step A"), end = w.IndexOf("end A"), start = w.IndexOf("start B"), place = w.IndexOf("place B");
  ASSERT_GE(step, 0);
  EXPECT_LT(step, end);
  EXPECT_LT(end, start);
  EXPECT_LT(start, place);
  EXPECT_EQ(w.Count("place B"), 1);
  // The ground point A left is gone; only B's own remains.
  ASSERT_EQ(w.c.solver->m_ColPoints.size(), 1u);
  EXPECT_EQ(w.c.solver->m_ColPoints[0].m_Transform->parent(), &platform->transform());
  // A change to no module leaves the points alone.
  b->applicable = false;
  w.manager->PostFixedUpdateModuleSelection();
  EXPECT_EQ(w.manager->GetCurrentModule(), nullptr);
  EXPECT_EQ(w.c.solver->m_ColPoints.size(), 1u);
}

TEST(AbilityModuleManager, ForceExitEndsTheRunningModule) {
  ModuleWorld w({"A"});
  w.M("A")->applicable = true;
  w.Step();
  w.c.controller->SpawnAndResetAtPosition({3, 1, 0});
  EXPECT_EQ(w.manager->GetCurrentModule(), nullptr);
  EXPECT_FALSE(w.M("A")->GetIsActive());
  EXPECT_EQ(w.Count("end A"), 1);
  w.manager->ForceExitModules();  // nothing running: nothing happens
  EXPECT_EQ(w.Count("end A"), 1);
}

// ---------------------------------------------------------------- animated paths

TEST(GroundedAnimatedAbilityModule, APathCutShortLeavesTheCapsuleAtItsInterpolatedPose) {
  const float dt = 0.02f;
  struct Case {
    const char* what;
    int steps;       // steps the module runs before it is no longer applicable
    float expectedX;  // capsule centre x when it has ended
  };
  // The first step starts the path (time 0); each later step advances it by dt.
  const Case cases[] = {{"cut at 0.5 s", 26, 10 + 2 * (25 * dt)}, {"cut at 0.2 s", 11, 10 + 2 * (10 * dt)},
                        {"finished", 60, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModuleWorld w({"Path"}, {10, 5, 0}, false);
    auto* m = dynamic_cast<PathModule*>(w.manager->GetModuleWithName("Path"));
    ASSERT_NE(m, nullptr);
    m->applicable = true;
    w.Step(c.steps);
    m->applicable = false;
    w.Step();
    EXPECT_EQ(w.manager->GetCurrentModule(), nullptr);
    EXPECT_NEAR(w.c.collider->GetCapsuleTransform().GetPosition().x, c.expectedX, 1e-3f);
    EXPECT_NEAR(w.c.collider->GetCapsuleTransform().GetPosition().y, 5, 0.05f);  // the first free-fall step
    EXPECT_TRUE(m->m_Path.m_PathNodes.empty());  // the rest of the path is dropped
  }
}

TEST(GroundedAnimatedAbilityModule, AnAnchoredPathFollowsAMovingTurningObject) {
  ModuleWorld w({"Path"}, {4, 0, 0}, false);
  auto* m = dynamic_cast<PathModule*>(w.manager->GetModuleWithName("Path"));
  GameObject* anchor = w.scene.CreateObject("Anchor");
  anchor->transform().SetPosition({3, 0, 0});
  // A path that stays put relative to the anchor for a long while: the capsule must ride on it.
  m->offset = {0, 0, 0};
  m->duration = 100;
  m->applicable = true;
  auto point = std::make_shared<MovingColPoint>();
  point->m_Transform.Reset(&anchor->transform());
  point->m_PrevPoint = anchor->transform().position();
  point->m_PrevRot = anchor->transform().rotation();
  point->m_PointRelativeToThis = w.c.collider->GetCapsuleTransform().GetPosition() - anchor->transform().position();
  m->m_ReferencePoint = point;
  w.Step();
  ASSERT_EQ(w.manager->GetCurrentModule(), m);
  const Vec3 local = anchor->transform().InverseTransformPoint(w.c.collider->GetCapsuleTransform().GetPosition());
  for (int i = 0; i < 60; ++i) {
    anchor->transform().Translate({0.05f, 0.02f, 0});
    anchor->transform().Rotate({0, 0, 3});
    w.Step();
    SCOPED_TRACE(i);
    Vec3 expected = anchor->transform().TransformPoint(local);
    ASSERT_NEAR(Vec3::Distance(w.c.collider->GetCapsuleTransform().GetPosition(), expected), 0, 1e-3f);
    Vec3 up = anchor->transform().up();
    ASSERT_NEAR(Vec3::Distance(w.c.collider->GetCapsuleTransform().GetUpDirection(), up), 0, 1e-3f);
  }
  // 180 degrees turned: the capsule is upside down on the other side of the anchor.
  EXPECT_NEAR(w.c.collider->GetCapsuleTransform().GetUpDirection().y, -1, 1e-3f);
}

}  // namespace
}  // namespace bw
