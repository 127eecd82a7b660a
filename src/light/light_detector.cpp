#include "light/light_detector.h"

#include "light/detectedable_light.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

void lightDetector::ResetDetector() {
  _startTime = time().time;
  _isLighted = false;
}

void lightDetector::Start() { ResetDetector(); }

void lightDetector::Update() {
  // Scaled engine time: while the game is paused the start delay does not run out.
  if (time().time < _startTime + firstCheckTime) return;
  DetectedableLightManager* mgr = DetectedableLightManager::instance;
  bool lit = mgr && mgr->isLighted(transform().position());
  if (lit && !_isLighted) {
    _isLighted = true;
    gameObject().SendMessage("OnLighted");
  } else if (!lit && _isLighted) {
    _isLighted = false;
    gameObject().SendMessage("OnShaded");
  }
}

BW_COMPONENT(lightDetector, order::Detection) { t.Field("firstCheckTime", &lightDetector::firstCheckTime); }

}  // namespace bw
