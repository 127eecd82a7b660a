// What the ladder and net modules share: finding their object around the character,
// dropping through a one-way platform onto it, and jumping off.
#pragma once

#include <vector>

#include "abilities/grounded_controller_ability_module.h"
#include "platform/base/layer_mask.h"
#include "platform/physics/physics3d.h"

namespace bw::climb {

// The climbable component on the first collider (in the query's order) within the sphere
// whose object carries one lying in the plane of a_Center; trigger volumes count.
template <class T>
T* FindAround(Scene& a_Scene, Vec3 a_Center, float a_Radius, LayerMask a_Mask) {
  for (Collider3D* c : Physics3D::Of(a_Scene).OverlapSphere(a_Center, a_Radius, a_Mask, QueryTriggerInteraction::Collide))
    if (T* t = c->gameObject().template GetComponent<T>(); t && t->LiesInPlane(a_Center.z)) return t;
  return nullptr;
}
// a_Point at the depth of a_Position: climbing never moves the character off its plane.
inline Vec3 AtDepthOf(Vec3 a_Point, Vec3 a_Position) { return {a_Point.x, a_Point.y, a_Position.z}; }

// Grounded, holding Down, on a one-way platform: switches it off for the character.
void TryDisablingPlatforms(GroundedControllerAbilityModule& a_Module);
// Whether the ground under the character is (or holds) a one-way platform.
bool StandsOnOneWayPlatform(const GroundedControllerAbilityModule& a_Module);
// Jumps off with the cached jump unless a jump just happened; true when it jumped.
bool TryJumpOff(GroundedControllerAbilityModule& a_Module, float a_HorizontalVelocity, float a_VerticalVelocity,
                bool a_UseNormalVerticalVelocity);
// Puts the capsule at a_Point when the way there is free; a point inside level geometry
// would leave the character stuck in it.
void HoldAt(GroundedControllerAbilityModule& a_Module, Vec3 a_Point);
// Ends the climb with a jump off (when a_CanJump and a jump is cached) or by letting go on
// "ClimbRelease" (when a_CanRelease), which stops the character; true when it ended.
bool TryLeave(GroundedControllerAbilityModule& a_Module, bool a_CanJump, bool a_CanRelease, float a_HorizontalVelocity,
              float a_VerticalVelocity, bool a_UseNormalVerticalVelocity);
// The climbed object carries the character: a moving collision point on it at the capsule.
void RideOn(GroundedControllerAbilityModule& a_Module, Transform& a_Object, Vec3 a_Up);

}  // namespace bw::climb
