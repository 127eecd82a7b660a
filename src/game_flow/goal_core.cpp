/*
 * Keeps a flag for whether a collider tagged "Core" is inside this trigger, and copies it to the
 * Goal found two levels up, whose Update polls it to start the goal sequence.
 */
#include "game_flow/goal_core.h"

#include "game_flow/goal.h"
#include "platform/physics/physics3d.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

BW_COMPONENT(GoalCore, order::Default) { t.Field("PlayerInGoalCore", &GoalCore::PlayerInGoalCore); }

void GoalCore::Awake() {
  // The core trigger sits under the goal's model: goal / body / core.
  Transform* p = transform().parent();
  Transform* pp = p ? p->parent() : nullptr;
  // Without a grandparent or a Goal on it the reference stays empty, and only the local flag
  // changes.
  _parentGoal.Reset(pp ? pp->gameObject().GetComponent<Goal>() : nullptr);
}

void GoalCore::OnTriggerEnter(Collider3D* other) {
  if (!other || !other->CompareTag("Core")) return;
  PlayerInGoalCore = true;
  if (Goal* g = _parentGoal.get()) g->PlayerInGoalCore = true;
}

void GoalCore::OnTriggerExit(Collider3D* other) {
  if (!other || !other->CompareTag("Core")) return;
  PlayerInGoalCore = false;
  if (Goal* g = _parentGoal.get()) g->PlayerInGoalCore = false;
}

}  // namespace bw
