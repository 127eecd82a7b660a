/*
 * Start fills in unset references and makes the collider a trigger; the enter and exit handlers
 * then add and subtract the same bonus for colliders that carry targetTag.
 */
#include "camera/vcam_zone.h"

#include "platform/base/log.h"
#include "platform/physics/physics2d.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/render/vcam.h"

namespace bw {

BW_COMPONENT(VCamZone, order::Default) {
  BW_FIELDS(t, virtualCamera, trigger2D, targetTag, inZoneAdditionalProity);
}

void VCamZone::Start() {
  if (!virtualCamera) virtualCamera.Reset(gameObject().GetComponentInChildren<VirtualCamera>(true));
  if (!trigger2D) trigger2D.Reset(gameObject().GetComponent<Collider2D>());
  if (!virtualCamera || !trigger2D) {
    log::Error("VCamZone on " + gameObject().name() + " need more ref!");
    return;
  }
  if (!trigger2D->isTrigger) {
    trigger2D->isTrigger = true;
    // The physics world keeps its own copy of the flag.
    trigger2D->RefreshShape();
  }
}

// The bonus is relative, so two matching colliders inside at once add 20 with the default 10. Keep
// inZoneAdditionalProity constant between entry and exit, or the difference stays on the camera.
void VCamZone::OnTriggerEnter2D(Collider2D* other) {
  if (!other || !other->CompareTag(targetTag)) return;
  if (VirtualCamera* cam = virtualCamera.get()) cam->SetPriority(cam->priority + inZoneAdditionalProity);
}

void VCamZone::OnTriggerExit2D(Collider2D* other) {
  if (!other || !other->CompareTag(targetTag)) return;
  if (VirtualCamera* cam = virtualCamera.get()) cam->SetPriority(cam->priority - inZoneAdditionalProity);
}

}  // namespace bw
