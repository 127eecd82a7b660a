/*
 * Both physics callbacks end in one jump, whatever entered: the switcher's index is set, that
 * level is started and then the camera is moved to the character. Without an active switcher
 * nothing happens.
 */
#include "game_flow/level_transition.h"

#include "game_flow/in_scene_level_switcher.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

BW_COMPONENT(LevelTransition, order::Default) { t.Field("m_Index", &LevelTransition::m_Index); }

void LevelTransition::Transition() {
  InSceneLevelSwitcher* sw = InSceneLevelSwitcher::Get();
  if (!sw) return;
  sw->m_CurrentIndex = m_Index;
  sw->StartLevel(sw->m_CurrentIndex);
  sw->CorrectCamera();
}

void LevelTransition::OnTriggerEnter(Collider3D*) { Transition(); }
void LevelTransition::OnTriggerEnter2D(Collider2D*) { Transition(); }

}  // namespace bw
