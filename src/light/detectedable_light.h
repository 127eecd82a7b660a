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

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  bool m_Owner = false;  // this component is the singleton
};

}  // namespace bw
