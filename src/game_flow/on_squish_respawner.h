// Restarts the level when the character stays squished (by a crusher) for longer than
// `m_SquishTime`.
#pragma once

#include "platform/scene/core.h"

namespace bw {

class CapsuleVolumeIntegrity;

class OnSquishRespawner : public Component {
 public:
  Ref<CapsuleVolumeIntegrity> m_VolumePreserver;
  float m_SquishTime = 0;
  float m_LastSquishTime = 0;
  bool m_IsSquishing = false;

  void FixedUpdate() override;
  void Respawn();
};

}  // namespace bw
