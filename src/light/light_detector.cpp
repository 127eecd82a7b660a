/*
 * Turns repeated light tests into messages sent when the answer flips. Update gathers the
 * manager's inputs and repeats the test only if the manager, the position or those inputs differ
 * from the last test's.
 */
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
  // Stays false without a manager, so a lit object then gets OnShaded.
  bool lit = false;
  if (mgr) {
    const Vec3 point = transform().position();
    mgr->CollectInputs(m_Now);
    Asked& a = m_Asked;
    if (!(a.valid && a.manager == mgr && a.point == point && a.inputs == m_Now)) {
      a.valid = true;
      a.manager = mgr;
      a.point = point;
      std::swap(a.inputs, m_Now);
      a.lit = mgr->isLighted(point);
    }
    lit = a.lit;
  }
  if (lit && !_isLighted) {
    // Set before the message, so a receiver that asks isLighted gets the new answer.
    _isLighted = true;
    gameObject().SendMessage("OnLighted");
  } else if (!lit && _isLighted) {
    _isLighted = false;
    gameObject().SendMessage("OnShaded");
  }
}

BW_COMPONENT(lightDetector, order::Detection) { t.Field("firstCheckTime", &lightDetector::firstCheckTime); }

}  // namespace bw
