/*
 * Collects a level's goal and flowers from its own children when it wakes, then answers score
 * queries from that list. Score and status string test each flower the same way, so the number of
 * '1' characters equals the score.
 */
#include "game_flow/in_scene_level.h"

#include "game_flow/final_goal.h"
#include "game_flow/goal.h"
#include "light/flower.h"
#include "platform/render/light2d.h"
#include "platform/base/log.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

BW_COMPONENT(InSceneLevel, order::Default) {
  BW_FIELDS(t, m_StartPoint, UseFlowerLight, FlowerFallTime, AutoNextLevel, canSplit, BackGroundColor,
               MainLightColor, needOverrideHalfLightColor, HalfLightColor);
}

int InSceneLevel::Score() const {
  int n = 0;
  for (auto& f : FlowerList)
    if (f && f->IsGoodEndStatus()) ++n;
  return n;
}

std::string InSceneLevel::FlowerStatus() const {
  std::string s;
  // An empty reference still adds a '0', so positions keep matching the list: good, lost, good
  // gives "101".
  for (auto& f : FlowerList) s += (f && f->IsGoodEndStatus()) ? '1' : '0';
  return s;
}

void InSceneLevel::Awake() {
  GameObject& self = gameObject();
  if (Goal* g = self.GetComponentInChildren<Goal>())
    levelGoal.Reset(&g->gameObject());
  else if (FinalGoal* fg = self.GetComponentInChildren<FinalGoal>())
    levelGoal.Reset(&fg->gameObject());
  else
    log::Error("No goal found in " + self.name());

  FlowerList.clear();
  for (Flower* f : self.GetComponentsInChildren<Flower>()) FlowerList.emplace_back(f);
  if (FlowerList.size() != 3) log::Error("InSceneLevel " + self.name() + " must have 3 flowers");

  // Flower light is blocked only by the walls on "PlayerWall".
  int wall = scene().LayerFromName("PlayerWall");
  if (wall < 0 && !FlowerList.empty())
    log::Error("InSceneLevel " + self.name() + ": the scene has no layer \"PlayerWall\" for flower shadows");
  // LayerFromName can give a negative index, which must not reach LayerMask::Of, so a default mask
  // is used instead.
  for (auto& f : FlowerList)
    if (f && f->flowerLight2D) f->flowerLight2D->SetFilterLayerMask(wall >= 0 ? LayerMask::Of(wall) : LayerMask());
}

}  // namespace bw
