#include "level_objects/touch_use_buttons.h"

#include "character/character_controller_base.h"
#include "character/controlled_capsule_collider.h"
#include "level_objects/turning/world_turner.h"
#include "level_objects/zones/zones.h"
#include "platform/physics/physics3d.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

// After the level objects have seen this frame's triggers.
BW_COMPONENT(TouchUseButtons, order::LevelUI) { BW_FIELDS(t, m_InteractButton, m_TeleportButton); }

namespace {
void Show(GameObject* o, bool a_On) {
  if (o && o->activeSelf() != a_On) o->SetActive(a_On);
}
}  // namespace

bool TouchUseButtons::CanInteract() const {
  // An interactable in reach that can be used now subscribes to the character's interactor.
  for (const Interactor* i : scene().FindObjectsOfType<Interactor>())
    if (i->SubscriberCount() > 0) return true;
  return false;
}

bool TouchUseButtons::InPortal() const {
  Scene& s = const_cast<Scene&>(scene());
  if (s.FindObjectsOfType<PlaneTeleportTrigger>().empty()) return false;
  const CharacterControllerBase* character = s.FindObjectOfType<CharacterControllerBase>();
  const auto* capsule = character ? dynamic_cast<const ControlledCapsuleCollider*>(character->GetCollider()) : nullptr;
  if (!capsule) return false;
  // The portal takes the character whose capsule touches its trigger: the same test here.
  for (Collider3D* c : Physics3D::Of(s).OverlapCapsule(capsule->GetDownCenter(), capsule->GetUpCenter(),
                                                        capsule->m_Radius, LayerMask::All(),
                                                        QueryTriggerInteraction::Collide))
    if (const auto* portal = c->gameObject().GetComponent<PlaneTeleportTrigger>(); portal && portal->isActiveAndEnabled())
      return true;
  return false;
}

void TouchUseButtons::Update() {
  // Hidden with the controls, the buttons need no looking after.
  const GameObject* parent = m_InteractButton ? m_InteractButton.get() : m_TeleportButton.get();
  const Transform* up = parent ? parent->transform().parent() : nullptr;
  if (up && !up->gameObject().activeInHierarchy()) return;
  Show(m_InteractButton.get(), CanInteract());
  Show(m_TeleportButton.get(), InPortal());
}

}  // namespace bw
