// Crouched walking in a shorter capsule, by choice ("Crouch" or "Move" down) or forced
// while the ceiling is too low to stand up.
#pragma once

#include <cstdint>
#include <string>

#include "abilities/grounded_controller_ability_module.h"
#include "abilities/ground/cached_input.h"
#include "input/button_input.h"

namespace bw {

class CrouchingModule : public GroundedControllerAbilityModule {
 public:
  float m_CrouchHeight = 0.5f;  // capsule length while crouched
  float m_CrouchAcceleration = 40;
  float m_MaxCrouchSpeed = 3;
  float m_CrouchBrakeDeceleration = 40;
  float m_CrouchFriction = 12;

  bool IsApplicable() override;
  bool CanEnd() override;
  void StartModuleImpl() override;
  void EndModuleImpl() override;
  void FixedUpdateModule() override;
  std::string GetSpriteState() override;

 private:
  CachedInput<ButtonInput> m_Crouch{"Crouch"};
  // The last room-to-stand answer, for the same pose in an unchanged world (the selection
  // asks after one step and again before the next, where nothing moved in between).
  struct RoomAnswer {
    Vec3 m_Position, m_Up;
    float m_Length = -1;
    uint64_t m_WorldVersion = 0;
    bool m_Fits = false;
  } m_Room;
  bool CanStandUp();
};

// Whether the player asks to get low: "Crouch" held, or "Move" pointing down (shared with
// the slide).
bool WantsToCrouch(const GroundedControllerAbilityModule& a_Module, CachedInput<ButtonInput>& a_Crouch);

}  // namespace bw
