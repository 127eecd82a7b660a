// The inner trigger of a goal: tells its goal (on the parent of its parent) whether the
// core is inside.
#pragma once

#include "platform/scene/core.h"

namespace bw {

class Goal;

class GoalCore : public Component {
 public:
  bool PlayerInGoalCore = false;

  Goal* parentGoal() const { return _parentGoal.get(); }

  void Awake() override;
  void OnTriggerEnter(Collider3D* other) override;
  void OnTriggerExit(Collider3D* other) override;

 private:
  Ref<Goal> _parentGoal;
};

}  // namespace bw
