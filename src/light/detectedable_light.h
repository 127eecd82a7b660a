// Marks a 2D light as one that wakes flowers (the heart light and its split copies), and
// the scene-wide list of those lights that answers "is this point lit?".
#pragma once

#include <vector>

#include "platform/scene/core.h"

namespace bw {

class Light2D;

class DetectedableLight : public Component {
 public:
  bool canBeDetected = false;  // set after the component's first after-update pass
  void LateUpdate() override;
};

class DetectedableLightManager : public Component {
 public:
  static DetectedableLightManager* instance;

  std::vector<Ref<DetectedableLight>> detectedableLights;
  std::vector<Ref<Light2D>> light2Ds;  // parallel to detectedableLights

  void refreshLightRef();
  // Light falls in its own plane only: a point at another depth (a flower on a face that
  // a corner has turned away) is never lit, whatever lies before it in X and Y.
  bool isLighted(Vec3 pos);

  // Everything isLighted's answer depends on besides the point: each counted light's part
  // and the walls. A detector keeps it with its answer and casts its rays again only when
  // it, or the detector, moved.
  struct LightState {
    const void* light = nullptr;  // null: not counted now
    Vec3 position;
    uint32_t mask = 0;
    bool operator==(const LightState&) const = default;
  };
  struct Inputs {
    std::vector<LightState> lights;
    const void* walls = nullptr;  // the 2D world, and what its solid queries see
    uint64_t wallsVersion = 0;
    bool startInColliders = false;
    bool operator==(const Inputs&) const = default;
  };
  void CollectInputs(Inputs& out);

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  bool m_Owner = false;  // this component is the singleton
};

}  // namespace bw
