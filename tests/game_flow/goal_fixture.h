// Small levels with goals built in code, in a real Bullet world: the core is a tagged
// kinematic capsule moved by its transform, goals are trigger volumes with timelines.
#pragma once

#include <string>
#include <vector>

#include "game_flow/final_goal.h"
#include "game_flow/goal.h"
#include "game_flow/goal_core.h"
#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "platform/io/input.h"
#include "platform/base/log.h"
#include "platform/physics/physics3d.h"
#include "platform/io/prefs.h"
#include "platform/scene/timeline.h"

namespace bw::goaltest {

inline void Frame(Scene& s, float dt = 1.0f / 60.0f) {
  s.RunFrame(dt);
  Input::Of(s).BeginFrame();
}

inline void Frames(Scene& s, int n) {
  for (int i = 0; i < n; ++i) Frame(s);
}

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

struct LevelRig {
  Scene scene;
  CapturingLogSink logs;
  GameObject* core = nullptr;
  InSceneLevelManager* manager = nullptr;
  std::vector<InSceneLevel*> levels;
  std::vector<GameObject*> levelObjs;

  // Everything made until Start() wakes up together, as when a scene file loads, so
  // levels see their flowers and goals; `build(i, levelObject, level)` fills level i.
  template <class F>
  void Build(int count, F&& build) {
    scene.tags = {"Core"};
    scene.BeginDeferredAwake();
    std::vector<Ref<InSceneLevel>> refs;
    for (int i = 0; i < count; ++i) {
      GameObject* lo = scene.CreateObject("Level " + std::to_string(i));
      lo->transform().SetPosition({static_cast<float>(i) * 100, 0, 0});
      GameObject* sp = scene.CreateObject("Start", &lo->transform());
      sp->transform().SetLocalPosition({-5, 0, 0});
      auto* l = lo->AddComponent<InSceneLevel>();
      l->m_StartPoint.Reset(&sp->transform());
      build(i, lo, l);
      levels.push_back(l);
      levelObjs.push_back(lo);
      refs.emplace_back(l);
    }
    GameObject* o = scene.CreateObject("LevelManager");
    manager = o->AddComponent<InSceneLevelManager>();
    manager->m_Levels = refs;
    core = scene.CreateObject("Character");
    core->SetTag("Core");
    auto* body = core->AddComponent<Rigidbody3D>();
    body->isKinematic = true;
    auto* cap = core->AddComponent<CapsuleCollider>();
    cap->radius = 0.25f;
    cap->height = 1.0f;
  }
  void Start() {
    std::vector<GameObject*> all;
    for (auto& o : scene.objects()) all.push_back(o.get());
    scene.EndDeferredAwake(all);
    Frame(scene);
  }
  void MoveCore(Vec3 p) { core->transform().SetPosition(p); }
  Prefs& prefs() { return Prefs::Of(scene); }
};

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

}  // namespace bw::goaltest
