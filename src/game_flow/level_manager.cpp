/*
 * Registers both markers under the default order, with no fields to load.
 */
#include "game_flow/level_manager.h"

#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

BW_COMPONENT(LevelManager, order::Default) {}
BW_COMPONENT(FinalLevelManager, order::Default) {}

}  // namespace bw
