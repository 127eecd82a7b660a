// A trigger volume that sends the level switcher to another level when anything enters.
#pragma once

#include "platform/scene/core.h"

namespace bw {

class LevelTransition : public Component {
 public:
  int m_Index = 0;
  // Also reachable from 2D triggers, so either physics world can carry it.
  void Transition();
  void OnTriggerEnter(Collider3D*) override;
  void OnTriggerEnter2D(Collider2D*) override;
};

}  // namespace bw
