// Raises a virtual camera's priority while the player's core is inside a 2D zone.
#pragma once

#include <string>

#include "platform/scene/core.h"

namespace bw {

class VirtualCamera;
class Collider2D;

class VCamZone : public Component {
 public:
  Ref<VirtualCamera> virtualCamera;
  Ref<Collider2D> trigger2D;
  std::string targetTag = "Core";
  int inZoneAdditionalProity = 10;

  void Start() override;
  void OnTriggerEnter2D(Collider2D* other) override;
  void OnTriggerExit2D(Collider2D* other) override;
};

}  // namespace bw
