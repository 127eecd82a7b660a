#include "game_flow/level_manager.h"

#include "platform/scene/reflect.h"

namespace bw {

BW_COMPONENT(LevelManager, 0) {}
BW_COMPONENT(FinalLevelManager, 0) {}

}  // namespace bw
