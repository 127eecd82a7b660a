/*
 * Adds stayPriority to one camera and takes the same amount off the other, so switching there and
 * back leaves both priorities unchanged.
 */
#include "camera/vcam_delay_script.h"

#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

BW_COMPONENT(VCamDelayScript, order::Default) { t.Field("stayPriority", &VCamDelayScript::stayPriority); }

void VCamDelayScript::OnChange(VirtualCamera* cam1, VirtualCamera* cam2) {
  if (cam1) cam1->SetPriority(cam1->priority + stayPriority);
  if (cam2) cam2->SetPriority(cam2->priority - stayPriority);
}

}  // namespace bw
