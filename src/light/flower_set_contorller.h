// Shows one level's stored flowers as display flowers with their recorded outcome (used
// by the final presentation), and opens "AllFindWindow" once every flower of the campaign has bloomed.
#pragma once

#include <vector>

#include "platform/scene/core.h"

namespace bw {

class Flower;
class SpriteRenderer;

class FlowerSetContorller : public Component {
 public:
  static int activedFlowerNum_total;

  int setPrefix = 0;
  std::vector<Ref<Flower>> flowers;
  std::vector<int> flowersStatus;
  float targetIntensity = 0;
  float spriteAlpha = 0;
  bool showText = true;
  Ref<Transform> textParent;

  void UpdateAllFlowers();
  void UpdateAllText();
  int activedFlowerNum() const { return _activedFlowerNum; }
  const std::vector<Ref<SpriteRenderer>>& textSprites() const { return _textSprites; }

  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  std::vector<Ref<SpriteRenderer>> _textSprites;
  int _activedFlowerNum = 0;
};

}  // namespace bw
