// Gives the camera that has just become live a small extra priority, so that it is not
// given up again at once; bound to the brain's live-camera-changed notification.
#pragma once

#include "platform/scene/core.h"
#include "platform/render/vcam.h"

namespace bw {

class VCamDelayScript : public Component, public LiveCameraListener {
 public:
  int stayPriority = 1;

  // cam1: the newly live camera, cam2: the previous one; either may be null.
  void OnChange(VirtualCamera* cam1, VirtualCamera* cam2);
  void OnLiveCameraChanged(VirtualCamera* live, VirtualCamera* previous) override { OnChange(live, previous); }
};

}  // namespace bw
