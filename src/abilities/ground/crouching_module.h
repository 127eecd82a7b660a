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
  uint8_t Needs() const override { return kNeedsGround; }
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
  // The last room-to-stand answer, kept while the pose holds and nothing near it moved
  // (the selection asks after one step and again before the next, and a crate or a
  // platform moving elsewhere in between does not change it).
  struct RoomAnswer {
    bool m_Known = false;
    Vec3 m_Position, m_Up;
    float m_Length = -1, m_DefaultLength = -1, m_Radius = -1, m_Margin = -1;
    uint32_t m_Mask = 0;
    uint64_t m_Stamp = 0;
    Vec3 m_Lo, m_Hi;  // where what it depends on lies
    bool m_Fits = false;
  } m_Room;
  bool CanStandUp();
};

// Whether the player asks to get low: "Crouch" held, or "Move" pointing down (shared with
// the slide).
bool WantsToCrouch(const GroundedControllerAbilityModule& a_Module, CachedInput<ButtonInput>& a_Crouch);

}  // namespace bw
