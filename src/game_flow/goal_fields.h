// What both goals declare (their shared settings and the timeline's operations), for the
// .cpp files that declare a goal.
#pragma once

#include "game_flow/goal.h"
#include "platform/scene/reflect.h"

namespace bw {

template <class T>
void DescribeGoalBase(RecordBuilder<T>& t) {
  BW_FIELDS(t, nearScaleFactor, closeFactor);
  t.Operation("JumpToNextLevel", &GoalBase::JumpToNextLevel);
  t.Operation("PlayOver", &GoalBase::PlayOver);
  t.Operation("StartGoalAnim", &GoalBase::StartGoalAnim);
  t.Operation("Reset", &GoalBase::Reset);
}

}  // namespace bw
