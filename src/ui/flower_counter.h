// The flowers of the level being played that are lit, out of the level's flowers
// ("2 / 3"), on a text of the top bar; hidden in a level without flowers and in the final
// level.
#pragma once

#include <string>

#include "platform/scene/core.h"

namespace bw {

class Text;

class FlowerCounter : public Component {
 public:
  Ref<Text> label;      // the count; default: the Text on this object
  std::string prefix;   // put before the count

  void Awake() override;
  void Update() override;

 private:
  int m_Shown = -1, m_Total = -1;
};

}  // namespace bw
