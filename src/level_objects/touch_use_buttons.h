// The on-screen buttons for what the character stands at: "Open" while a door (any
// interactable) is in reach and can be used, "Enter" while the character stands in a
// portal. They sit among the on-screen controls, so they show only in touch play; each
// presses the element its own UIButtonInputOverride names ("Interact", "TeleportEnter").
#pragma once

#include "platform/scene/core.h"

namespace bw {

class TouchUseButtons : public Component {
 public:
  Ref<GameObject> m_InteractButton;
  Ref<GameObject> m_TeleportButton;

  void Update() override;

  // What the buttons show for (tests read them too).
  bool CanInteract() const;
  bool InPortal() const;
};

}  // namespace bw
