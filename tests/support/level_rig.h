// The one way to build a level manager in tests: levels side by side with start points,
// the InSceneLevelManager over them, and a core (the rig's character or a bare kinematic
// capsule), in a real Bullet world. Builds on the character rig (character_rig.h), so
// level pieces, input and stepping are the same.
//
//   test::LevelRig r(test::LevelSpec::Flow());          // lights and the real character
//   r.Build(3, [](int i, GameObject* level, InSceneLevel* l) { /* flowers, goals */ },
//           [](test::LevelRig& r) { r.manager->firstLevel = 1; });   // before anything wakes
//   r.Frame();                                           // the first frame starts level 1
//   EXPECT_EQ(r.events.Take(), std::vector<std::string>{"OnLevelStart"});
//
// With `spec.wakeOnBuild = false` (LevelSpec::Goals()) Build leaves everything asleep so the
// test can add more, and Start() wakes it all and runs the first frame.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game_flow/final_goal.h"
#include "game_flow/goal.h"
#include "game_flow/goal_core.h"
#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "platform/base/log.h"
#include "platform/io/input.h"
#include "platform/io/prefs.h"
#include "platform/physics/physics3d.h"
#include "platform/render/light2d.h"
#include "platform/scene/timeline.h"
#include "support/character_rig.h"

namespace bw::test {

// Records the level events by name while alive.
struct LevelEvents {
  std::vector<std::string> names;
  static void Start(void* p) { static_cast<LevelEvents*>(p)->names.push_back("OnLevelStart"); }
  static void CutStart(void* p) { static_cast<LevelEvents*>(p)->names.push_back("OnCutSceneStart"); }
  static void CutEnd(void* p) { static_cast<LevelEvents*>(p)->names.push_back("OnCutSceneEnd"); }
  static void Finished(void* p) { static_cast<LevelEvents*>(p)->names.push_back("OnLevelFinished"); }
  LevelEvents() {
    InSceneLevelManager::SubscribeOnLevelStart({&Start, this});
    InSceneLevelManager::SubscribeOnCutSceneStart({&CutStart, this});
    InSceneLevelManager::SubscribeOnCutSceneEnd({&CutEnd, this});
    InSceneLevelManager::SubscribeOnLevelFinished({&Finished, this});
  }
  ~LevelEvents() {
    InSceneLevelManager::UnsubscribeOnLevelStart({&Start, this});
    InSceneLevelManager::UnsubscribeOnCutSceneStart({&CutStart, this});
    InSceneLevelManager::UnsubscribeOnCutSceneEnd({&CutEnd, this});
    InSceneLevelManager::UnsubscribeOnLevelFinished({&Finished, this});
  }
  LevelEvents(const LevelEvents&) = delete;
  LevelEvents& operator=(const LevelEvents&) = delete;
  std::vector<std::string> Take() {
    auto n = std::move(names);
    names.clear();
    return n;
  }
};

struct LevelSpec {
  float spacing = 100;          // level i's origin is at x = i * spacing
  Vec3 startLocal{-5, 0, 0};    // each start point, in its level
  bool manager = true;          // false: the levels alone (for a switcher, say)
  bool underRoot = false;       // everything made under one object, `root` ("World")
  bool lights = false;          // the manager's "Main Light", "Sub Light" and "Half Light"
  enum class Core { None, Kinematic, Character } core = Core::Kinematic;
  std::string coreName = "Character";
  float coreHeight = 1.0f;      // the kinematic capsule (radius 0.25)
  bool wakeOnBuild = false;

  // The level flow: the rig's character (collider, controller, PlayerInput; its own
  // defaults), the three scene lights, start points 2 above their level; wakes on Build.
  static LevelSpec Flow() {
    LevelSpec s;
    s.startLocal = {-5, 2, 0};
    s.lights = true;
    s.core = Core::Character;
    s.wakeOnBuild = true;
    return s;
  }
  // Goals: a tagged kinematic capsule moved by its transform; asleep until Start().
  static LevelSpec Goals() { return {}; }
};

struct LightBase {
  float range, intensity;
};

class LevelRig : public CharacterRig {
 public:
  using EachLevel = std::function<void(int, GameObject*, InSceneLevel*)>;
  using Edit = std::function<void(LevelRig&)>;
  static constexpr LightBase kBase[3] = {{10, 1.0f}, {20, 0.5f}, {6, 0.8f}};

  LevelSpec spec;
  CapturingLogSink logs;
  LevelEvents events;
  InSceneLevelManager* manager = nullptr;
  std::vector<InSceneLevel*> levels;
  std::vector<GameObject*> levelObjs;
  GameObject* root = nullptr;
  GameObject* core = nullptr;
  GroundedCharacterController* controller = nullptr;
  PlayerInput* input = nullptr;
  Light2D* lights[3] = {};

  explicit LevelRig(LevelSpec s = {}) : spec(std::move(s)) {}

  void Build(int count, const EachLevel& eachLevel = nullptr, const Edit& edit = nullptr) {
    scene.BeginDeferredAwake();
    m_Asleep = true;
    std::vector<Ref<InSceneLevel>> refs;
    if (spec.underRoot) root = scene.CreateObject("World");
    Transform* top = root ? &root->transform() : nullptr;
    for (int i = 0; i < count; ++i) {
      GameObject* lo = scene.CreateObject("Level " + std::to_string(i), top);
      lo->transform().SetPosition({static_cast<float>(i) * spec.spacing, 0, 0});
      GameObject* sp = scene.CreateObject("Start", &lo->transform());
      sp->transform().SetLocalPosition(spec.startLocal);
      auto* l = lo->AddComponent<InSceneLevel>();
      l->m_StartPoint.Reset(&sp->transform());
      if (spec.lights) l->MainLightColor = Color(0.1f * static_cast<float>(i), 0.5f, 1, 1);
      if (eachLevel) eachLevel(i, lo, l);
      levels.push_back(l);
      levelObjs.push_back(lo);
      refs.emplace_back(l);
    }
    if (spec.core == LevelSpec::Core::Character) MakeCore();  // the manager refers to it
    if (spec.manager) {
      manager = scene.CreateObject("LevelManager", top)->AddComponent<InSceneLevelManager>();
      manager->m_Levels = refs;
      if (controller) manager->character.Reset(controller);
    }
    if (spec.lights && manager) {
      const char* names[3] = {"Main Light", "Sub Light", "Half Light"};
      for (int k = 0; k < 3; ++k) {
        lights[k] = scene.CreateObject(names[k], top)->AddComponent<Light2D>();
        lights[k]->SetRange(kBase[k].range);
        lights[k]->SetIntensity(kBase[k].intensity);
      }
      manager->mainLight2D.Reset(lights[0]);
      manager->mainLight2DSub.Reset(lights[1]);
      manager->mainLight2DHalf.Reset(lights[2]);
    }
    if (spec.core == LevelSpec::Core::Kinematic) MakeCore();
    if (edit) edit(*this);
    if (spec.wakeOnBuild) Wake();
  }
  // Wakes everything made so far, as when a scene file loads.
  void Wake() {
    if (!m_Asleep) return;
    m_Asleep = false;
    std::vector<GameObject*> all;
    for (auto& o : scene.objects()) all.push_back(o.get());
    scene.EndDeferredAwake(all);
  }
  // Wakes and runs the first frame, which starts the first level.
  void Start() {
    Wake();
    Frame();
  }

  // Whole frames at the game's rate.
  void Frame(float dt = 1.0f / 60.0f) {
    scene.RunFrame(dt);
    Input::Of(scene).BeginFrame();
  }
  void Frames(int n, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) Frame(dt);
  }

  void MoveCore(Vec3 p) { core->transform().SetPosition(p); }
  Prefs& prefs() { return Prefs::Of(scene); }
  Vec3 CorePos() const { return core->transform().position(); }
  Vec3 StartOf(int i) const { return levels[static_cast<size_t>(i)]->m_StartPoint->position(); }
  std::vector<bool> Active() const {
    std::vector<bool> a;
    for (auto* o : levelObjs) a.push_back(o->activeSelf());
    return a;
  }

 private:
  bool m_Asleep = false;

  void MakeCore() {
    if (spec.core == LevelSpec::Core::Character) {
      CharacterSpec c = CharacterSpec::Plain({}, true, false);
      c.name = spec.coreName;
      Spawn(c);
      core = this->c.object;
      controller = this->c.controller;
      input = this->c.input;
      if (root) core->transform().SetParent(&root->transform());
    } else if (spec.core == LevelSpec::Core::Kinematic) {
      core = scene.CreateObject(spec.coreName, root ? &root->transform() : nullptr);
      core->SetTag("Core");
      auto* body = core->AddComponent<Rigidbody3D>();
      body->isKinematic = true;
      auto* cap = core->AddComponent<CapsuleCollider>();
      cap->radius = 0.25f;
      cap->height = spec.coreHeight;
    }
  }
};

// Goal timelines as the shipped ones: the level switch half-way, the hand-back at the end.
inline TimelineAsset* GoalTimeline(GameObject* goal, float duration) {
  auto* asset = goal->AddComponent<TimelineAsset>();
  asset->duration = duration;
  TimelineSignal next;
  next.time = duration * 0.5f;
  next.target.Reset(goal);
  next.method = "JumpToNextLevel";
  TimelineSignal over;
  over.time = duration;
  over.target.Reset(goal);
  over.method = "PlayOver";
  asset->signals = {next, over};
  auto* player = goal->AddComponent<TimelinePlayer>();
  player->SetAsset(asset);
  return asset;
}

// An ordinary goal at `localPos` in its level: outer trigger of radius 2, the inner core
// trigger of radius 0.5 two levels down, a spring joint child and its timeline.
inline Goal* MakeGoal(Scene& scene, GameObject* level, Vec3 localPos, float timelineLength = 1.0f) {
  GameObject* g = scene.CreateObject("Goal", &level->transform());
  g->transform().SetLocalPosition(localPos);
  auto* outer = g->AddComponent<SphereCollider>();
  outer->isTrigger = true;
  outer->radius = 2;
  GameObject* wave = scene.CreateObject("Wave", &g->transform());
  GameObject* body = scene.CreateObject("Body", &g->transform());
  GameObject* coreObj = scene.CreateObject("GoalCore", &body->transform());
  auto* inner = coreObj->AddComponent<SphereCollider>();
  inner->isTrigger = true;
  inner->radius = 0.5f;
  coreObj->AddComponent<GoalCore>();
  GameObject* spring = scene.CreateObject("Spring", &g->transform());
  auto* anchorBody = spring->AddComponent<Rigidbody3D>();
  anchorBody->isKinematic = true;
  spring->AddComponent<SpringJoint3D>();
  GoalTimeline(g, timelineLength);
  auto* goal = g->AddComponent<Goal>();
  goal->waveObj.Reset(wave);
  return goal;
}

}  // namespace bw::test
