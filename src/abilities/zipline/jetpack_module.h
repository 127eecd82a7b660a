// Lifts the character while "Jump" is held in the air, burning fuel that refills while
// not flying under the chosen contact conditions (ground, wall, edge, or always).
#pragma once

#include "abilities/grounded_controller_ability_module.h"

namespace bw {

class JetpackModule : public GroundedControllerAbilityModule {
 public:
  uint8_t Needs() const override { return kNeedsAir; }
  JetpackModule() { m_ModuleName = "Jetpack"; }

  float m_JetpackForce = 95;          // upward acceleration
  float m_MaxUpwardsVelocity = 7;     // the thrust never pushes the rise above this
  float m_MinUpwardsVelocity = 0;     // a fall is cut to at least this when flying starts
  bool m_UnlimitedFuel = false;
  float m_MaxFuel = 1;
  float m_FuelConsumptionRate = 0.8f;   // per second of flight
  float m_FuelRegenerationRate = 2.5f;  // per second while a refuel condition holds
  bool m_AlwaysRefuel = false;
  bool m_RefuelWhileTouchingGround = true;
  bool m_RefuelWhileTouchingWall = false;
  bool m_RefuelWhileTouchingEdge = false;
  bool m_AllowStartWhileMovingUpwards = false;

  float m_Fuel = 0;  // 0..m_MaxFuel; filled by ResetState

  void ResetState() override;
  bool IsApplicable() override;
  void StartModuleImpl() override;
  void FixedUpdateModule() override;
  void InactiveUpdateModule() override;

  float GetFuelAs01Factor() const;
  // The upward change a step of thrust adds to a vertical speed a_VerticalSpeed.
  float ThrustFor(float a_VerticalSpeed, float a_Step) const;
};

}  // namespace bw
