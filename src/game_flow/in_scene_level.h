// One level of the game scene: its start point, its three flowers and goal, the colours
// of the scene lights and background while it runs, and its per-level rules.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/core.h"
#include "platform/base/math.h"

namespace bw {

class Flower;

class InSceneLevel : public Component {
 public:
  Ref<Transform> m_StartPoint;
  bool UseFlowerLight = false;
  float FlowerFallTime = 2;
  bool AutoNextLevel = true;
  bool canSplit = false;
  Color BackGroundColor{0, 0, 0, 1};
  Color MainLightColor = Color::White();
  bool needOverrideHalfLightColor = false;
  Color HalfLightColor = Color::White();
  // Built when the level is first activated.
  Ref<GameObject> levelGoal;
  std::vector<Ref<Flower>> FlowerList;

  // Flowers in a good end state (Active, Falling, Reverting).
  int Score() const;
  // One "1"/"0" per flower in list order.
  std::string FlowerStatus() const;

  void Awake() override;
};

}  // namespace bw
