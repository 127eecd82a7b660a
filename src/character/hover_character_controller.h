// A free-flying controller without gravity or jumping.
#pragma once

#include "character/character_controller_base.h"

namespace bw {

class HoverCharacterController : public CharacterControllerBase {
 public:
  float m_InputModifier = 0;  // input acceleration
  float m_DragConstant = 0;
  float m_StoppingPower = 0;  // braking deceleration

  void DefaultUpdateMovement() override;
};

}  // namespace bw
