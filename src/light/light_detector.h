// Polls whether the counted lights see this object and tells the object's components
// with "OnLighted" / "OnShaded" when the answer changes.
#pragma once

#include "light/detectedable_light.h"
#include "platform/scene/core.h"

namespace bw {

class lightDetector : public Component {
 public:
  float firstCheckTime = 0.5f;  // delay after a start or reset before the first test

  // Forgets the last answer (silently) and restarts the delay.
  void ResetDetector();
  bool isLighted() const { return _isLighted; }

  void Start() override;
  void Update() override;

 private:
  bool _isLighted = false;
  float _startTime = 0;
  // The last answer asked for, and what it was worked out from.
  struct Asked {
    bool valid = false;
    const DetectedableLightManager* manager = nullptr;
    Vec3 point;
    DetectedableLightManager::Inputs inputs;
    bool lit = false;
  };
  Asked m_Asked;
  DetectedableLightManager::Inputs m_Now;
};

}  // namespace bw
