/*
 * Answers the light code's questions about the level flow by forwarding them to the level manager,
 * the current level or the UI manager. The scene queries go through Manager, and the level fields
 * through Level on top of it, so a manager belonging to another scene counts as none. Without one,
 * flags are false, scores are zero and the fall time is the caller's fallback, while Character and
 * CurrentLevelFlowers search the scene instead.
 */
#include "light/level_link.h"

#include <string>

#include "platform/base/log.h"
#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "character/character_controller_base.h"
#include "ui/ui_manager.h"

namespace bw::level_link {

namespace {
// The manager of this scene only: a flower of one scene must not read another's flags.
InSceneLevelManager* Manager(Scene& scene) {
  InSceneLevelManager* m = InSceneLevelManager::Get();
  return m && &m->scene() == &scene ? m : nullptr;
}
InSceneLevel* Level(Scene& scene) {
  InSceneLevelManager* m = Manager(scene);
  return m ? m->GetCurrentLevel() : nullptr;
}
}  // namespace

bool IsCuttingScene(Scene& scene) {
  InSceneLevelManager* m = Manager(scene);
  return m && m->isCuttingScene;
}
bool IsGoalAniming(Scene& scene) {
  InSceneLevelManager* m = Manager(scene);
  return m && m->isGoalAniming;
}
float FlowerFallTime(Scene& scene, float fallback) {
  InSceneLevel* l = Level(scene);
  return l ? l->FlowerFallTime : fallback;
}
bool UseFlowerLight(Scene& scene) {
  InSceneLevel* l = Level(scene);
  return l && l->UseFlowerLight;
}
// False without a level, so the split key does nothing there.
bool CanSplit(Scene& scene) {
  InSceneLevel* l = Level(scene);
  return l && l->canSplit;
}

Transform* Character(Scene& scene) {
  if (InSceneLevelManager* m = Manager(scene))
    if (CharacterControllerBase* c = m->character.get()) return &c->transform();
  // Also reached when the manager's character reference is empty; the result is null if no object
  // has the tag.
  GameObject* core = scene.FindWithTag("Core");
  return core ? &core->transform() : nullptr;
}

void OnFlowerFall(Scene& scene, Flower* flower) {
  if (InSceneLevelManager* m = Manager(scene)) m->OnFlowerFall(flower);
}

// These belong to the class, not to an instance, so subscribing works before a manager exists, and
// they are not filtered by scene.
StaticEvent& OnLevelStart() { return InSceneLevelManager::OnLevelStart; }
StaticEvent& OnCutSceneStart() { return InSceneLevelManager::OnCutSceneStart; }
StaticEvent& OnCutSceneEnd() { return InSceneLevelManager::OnCutSceneEnd; }
StaticEvent& OnLevelFinished() { return InSceneLevelManager::OnLevelFinished; }

void CreateWindow(std::string_view name) {
  if (UIManager::instance) {
    UIManager::instance->CreateWindow(name);
    return;
  }
  log::Info("CreateWindow " + std::string(name));
}

void RemoveWindow(std::string_view name) {
  if (UIManager::instance) {
    UIManager::instance->RemoveWindow(name);
    return;
  }
  log::Info("RemoveWindow " + std::string(name));
}

}  // namespace bw::level_link

#include "light/flower.h"

namespace bw::level_link {
std::vector<Flower*> CurrentLevelFlowers(Scene& scene) {
  std::vector<Flower*> out;
  if (InSceneLevel* l = Level(scene)) {
    // Empty references are skipped, so positions in the result can differ from those in
    // FlowerList. An empty level gives an empty result, not the search below.
    for (auto& f : l->FlowerList)
      if (Flower* p = f.get()) out.push_back(p);
    return out;
  }
  for (Flower* f : scene.FindObjectsOfType<Flower>())
    if (f->sensing) out.push_back(f);
  return out;
}
}  // namespace bw::level_link

namespace bw::level_link {
int UnlockedLevelIndex(Scene& scene) {
  InSceneLevelManager* m = Manager(scene);
  return m ? m->GetUnlockedLevelIndex() : 0;
}
int TotalLevelCount(Scene& scene) {
  InSceneLevelManager* m = Manager(scene);
  return m ? m->GetTotalLevelCount() : 0;
}
int CurrentScore(Scene& scene) {
  InSceneLevelManager* m = Manager(scene);
  return m ? m->GetCurrentScore() : 0;
}
int FullScore(Scene& scene) {
  InSceneLevelManager* m = Manager(scene);
  return m ? m->GetFullScore() : 0;
}
}  // namespace bw::level_link

namespace bw::level_link {
int AutoFlowerId(Scene& scene, Flower& flower) {
  InSceneLevelManager* m = Manager(scene);
  InSceneLevel* level = flower.gameObject().GetComponentInParent<InSceneLevel>();
  if (!m || !level) return 0;
  int li = -1;
  for (size_t i = 0; i < m->m_Levels.size(); ++i)
    if (m->m_Levels[i].get() == level) li = static_cast<int>(i);
  if (li < 0) return 0;
  auto flowers = level->gameObject().GetComponentsInChildren<Flower>(true);
  for (size_t k = 0; k < flowers.size(); ++k)
    if (flowers[k] == &flower) {
      // The numbers are joined as text, not added: the third flower of the second level has li 1
      // and k 2, giving "2" and "3", so 23.
      std::string digits = std::to_string(li + 1) + std::to_string(k + 1);
      // Nine digits always fit an int; a longer number could make stoi throw, so it becomes 0.
      return digits.size() < 10 ? std::stoi(digits) : 0;
    }
  return 0;
}
}  // namespace bw::level_link
