// A checkpoint volume: the simple level switcher's next respawn uses level `m_Index`.
#pragma once

#include "platform/scene/core.h"

namespace bw {

class RespawnPointSetter : public Component {
 public:
  int m_Index = 0;
  void OnTriggerEnter(Collider3D* other) override;
};

}  // namespace bw
