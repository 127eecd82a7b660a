// A small game scene built in code for the level flow: levels with start points, the
// level manager with its three scene lights, and a real character (capsule collider,
// grounded controller, player input) in a real Bullet world.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"
#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "input/player_input.h"
#include "platform/io/input.h"
#include "platform/render/light2d.h"
#include "platform/base/log.h"
#include "platform/io/prefs.h"

namespace bw::leveltest {

// Records the level events by name while alive.
struct EventLog {
  std::vector<std::string> names;
  static void Start(void* p) { static_cast<EventLog*>(p)->names.push_back("OnLevelStart"); }
  static void CutStart(void* p) { static_cast<EventLog*>(p)->names.push_back("OnCutSceneStart"); }
  static void CutEnd(void* p) { static_cast<EventLog*>(p)->names.push_back("OnCutSceneEnd"); }
  static void Finished(void* p) { static_cast<EventLog*>(p)->names.push_back("OnLevelFinished"); }
  // The subscriptions hold this object's address, so an EventLog must stay where it was built:
  // after a copy or a move the events would still write to the first one.
  EventLog() {
    InSceneLevelManager::SubscribeOnLevelStart({&Start, this});
    InSceneLevelManager::SubscribeOnCutSceneStart({&CutStart, this});
    InSceneLevelManager::SubscribeOnCutSceneEnd({&CutEnd, this});
    InSceneLevelManager::SubscribeOnLevelFinished({&Finished, this});
  }
  // The events belong to the manager's class and outlive the log. Each pair must match the one
  // subscribed, or a later test would write through a dangling pointer.
  ~EventLog() {
    InSceneLevelManager::UnsubscribeOnLevelStart({&Start, this});
    InSceneLevelManager::UnsubscribeOnCutSceneStart({&CutStart, this});
    InSceneLevelManager::UnsubscribeOnCutSceneEnd({&CutEnd, this});
    InSceneLevelManager::UnsubscribeOnLevelFinished({&Finished, this});
  }
  std::vector<std::string> Take() {
    // Hands over what was recorded since the last call. A moved-from vector is valid but its
    // content is unspecified, so the clear makes sure that the next list starts empty.
    auto n = std::move(names);
    names.clear();
    return n;
  }
};

struct LightBase {
  float range, intensity;
};

struct Rig {
  // Members are destroyed in reverse order, so the event log and the log sink go before the scene.
  // Level events raised while the scene is torn down are therefore not recorded.
  Scene scene;
  CapturingLogSink logs;
  EventLog events;
  InSceneLevelManager* manager = nullptr;
  std::vector<InSceneLevel*> levels;
  std::vector<GameObject*> levelObjs;
  GameObject* core = nullptr;
  GroundedCharacterController* controller = nullptr;
  PlayerInput* input = nullptr;
  Light2D* lights[3] = {};
  // In the order of lights[]: main, sub, half. Build gives the lights these values, so they are
  // the starting point a test can compare with.
  static constexpr LightBase kBase[3] = {{10, 1.0f}, {20, 0.5f}, {6, 0.8f}};

  // Levels 100 units apart, start points 2 above their level's origin. `edit` runs after
  // everything is made and before anything wakes, like scene data.
  void Build(int count, const std::function<void(Rig&)>& edit = nullptr) {
    // Tag and layer names are declared before they are used: the character is tagged Core below,
    // and a level looks up PlayerWall for its flower lights when it wakes.
    scene.tags = {"Core"};
    scene.layerNames[8] = "PlayerWall";
    scene.BeginDeferredAwake();
    for (int i = 0; i < count; ++i) {
      GameObject* lo = scene.CreateObject("Level " + std::to_string(i));
      lo->transform().SetPosition({static_cast<float>(i) * 100, 0, 0});
      GameObject* sp = scene.CreateObject("Start", &lo->transform());
      // An offset from the level, so level 2, placed at x 200, has its start point at 195, 2.
      sp->transform().SetLocalPosition({-5, 2, 0});
      auto* l = lo->AddComponent<InSceneLevel>();
      l->m_StartPoint.Reset(&sp->transform());
      // Red differs by 0.1 from level to level, so a test can tell from the colour which level is
      // in force; level 3 has 0.3.
      l->MainLightColor = Color(0.1f * static_cast<float>(i), 0.5f, 1, 1);
      levels.push_back(l);
      levelObjs.push_back(lo);
    }
    core = scene.CreateObject("Character");
    core->SetTag("Core");
    auto* collider = core->AddComponent<ControlledCapsuleCollider>();
    controller = core->AddComponent<GroundedCharacterController>();
    controller->m_ControlledCollider.Reset(collider);
    input = core->AddComponent<PlayerInput>();
    input->m_CharacterController.Reset(controller);

    GameObject* mo = scene.CreateObject("LevelManager");
    manager = mo->AddComponent<InSceneLevelManager>();
    // The order of this list gives the levels their indices, which are the same as in levels,
    // levelObjs and StartOf.
    for (auto* l : levels) manager->m_Levels.emplace_back(l);
    manager->character.Reset(controller);
    const char* names[3] = {"Main Light", "Sub Light", "Half Light"};
    for (int k = 0; k < 3; ++k) {
      lights[k] = scene.CreateObject(names[k])->AddComponent<Light2D>();
      lights[k]->SetRange(kBase[k].range);
      lights[k]->SetIntensity(kBase[k].intensity);
    }
    manager->mainLight2D.Reset(lights[0]);
    manager->mainLight2DSub.Reset(lights[1]);
    manager->mainLight2DHalf.Reset(lights[2]);
    if (edit) edit(*this);
    std::vector<GameObject*> all;
    for (auto& o : scene.objects()) all.push_back(o.get());
    scene.EndDeferredAwake(all);
  }
  // The first frame runs every Start: the level manager starts its first level.
  void Frame(float dt = 1.0f / 60.0f) { scene.RunFrame(dt); }
  void Frames(int n, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) Frame(dt);
  }
  Prefs& prefs() { return Prefs::Of(scene); }
  Vec3 CorePos() const { return core->transform().position(); }
  Vec3 StartOf(int i) const { return levels[static_cast<size_t>(i)]->m_StartPoint->position(); }
  std::vector<bool> Active() const {
    std::vector<bool> a;
    for (auto* o : levelObjs) a.push_back(o->activeSelf());
    return a;
  }
};

}  // namespace bw::leveltest
