// A module that plays a precomputed capsule movement path instead of simulating velocity
// (climbing onto a ledge), optionally anchored to an object that moves and turns.
#pragma once

#include <memory>

#include "abilities/grounded_controller_ability_module.h"
#include "character/capsule_movement_path.h"

namespace bw {

struct MovingColPoint;

class GroundedAnimatedAbilityModule : public GroundedControllerAbilityModule {
 public:
  CapsuleMovementPath m_Path;  // the path being played
  float m_StartTime = 0;             // game time the module started
  float m_TransitionStartTime = 0;   // game time the current node started
  bool m_WasInterrupted = false;
  // Anchor on a moving object the path follows; its relative point holds the capsule
  // centre minus the anchor position.
  std::shared_ptr<MovingColPoint> m_ReferencePoint;

  void ResetState() override;
  void StartModuleImpl() override;
  void EndModuleImpl() override;
  void FixedUpdateModule() override;
  // Subclasses fill m_Path before the module starts.
  virtual void GeneratePath() {}

 private:
  // Carries the path along with the anchor's motion since its last sample; returns the
  // turn it made.
  Quat FollowAnchor(Vec3& o_Displacement);
};

}  // namespace bw
