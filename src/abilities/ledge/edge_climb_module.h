// Pulling up over a ledge the edge probe found: a five-node capsule path (grip, rise
// along the capsule until its bottom clears the ledge, stand up, step onto the ledge),
// carried by an anchor under the ledge's object so a moving ledge takes the climb along.
#pragma once

#include "abilities/grounded_animated_ability_module.h"

namespace bw {

class EdgeClimbModule : public GroundedAnimatedAbilityModule {
 public:
  float m_MoveUpTime = 0.25f;
  float m_MoveSideTime = 0.15f;
  float m_MoveUpMargin = 0.05f;
  float m_MoveSideDistance = 0.5f;
  // runtime: the anchor object of the latest climb; the one before it is destroyed when a
  // new climb starts, so long play does not pile them up under a ledge.
  Ref<Transform> m_Anchor;

  bool IsApplicable() override;
  void StartModuleImpl() override;
  void EndModuleImpl() override;
  void GeneratePath() override;
  std::string GetSpriteState() override;
  void OnDestroy() override;

 private:
  void DisposeAnchor();
};

}  // namespace bw
