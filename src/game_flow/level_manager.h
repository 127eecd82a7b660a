// Marker components kept for scene data: they carry no fields and no behaviour.
#pragma once

#include "platform/scene/core.h"

namespace bw {

class LevelManager : public Component {};
class FinalLevelManager : public Component {};

}  // namespace bw
