/*
 * Forwards a static lookup to the level manager's own cached Get, so the result is null when no
 * manager is active.
 */
#include "game_flow/in_scene_level_manager_debug_helper.h"

#include "game_flow/in_scene_level_manager.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

BW_COMPONENT(InSceneLevelManagerDebugHelper, order::Default) {}

InSceneLevelManager* InSceneLevelManagerDebugHelper::GetInSceneLevelManager() { return InSceneLevelManager::Get(); }

}  // namespace bw
