// A solid platform that lets chosen colliders through: anything inside its trigger
// volume (the space below it, so a character jumps up through), and a character that
// asks to drop through. Switched off for a collider, the platform leaves the layers the
// character's casts see and stops colliding with that collider.
#pragma once

#include <vector>

#include "platform/physics/physics3d.h"
#include "platform/scene/core.h"

namespace bw {

class OneWayPlatform : public Component {
 public:
  Ref<Collider3D> m_PlatformCollider;          // the solid body; scene-set
  std::vector<Ref<Collider3D>> m_IgnoredColliders;  // runtime: who passes through now

  void DisableForObject(Collider3D* a_Collider);
  void EnableForObject(Collider3D* a_Collider);
  bool IsIgnoringCollider(const Collider3D* a_Collider) const;
  // Solid again for everyone; every level start calls it.
  void ResetStart();

  void OnEnable() override;
  void OnDisable() override;
  void OnTriggerEnter(Collider3D* a_Other) override;
  void OnTriggerExit(Collider3D* a_Other) override;
  // Switches the platform on for colliders that left the trigger while still reaching
  // into the platform's body, once they are clear of it.
  void FixedUpdate() override;

 private:
  // Whether a collider in the trigger is something that may pass: not the platform's own
  // body, and not fixed scenery (which a platform on a mover sweeps past; listing it
  // would switch the platform off under whoever stands on it).
  bool CanPass(const Collider3D* a_Other) const;
  bool ReachesIntoPlatform(const Collider3D* a_Other) const;
  void ForgetLeaving(const Collider3D* a_Other);
  void SetPlatformLayer(const char* a_LayerName, int a_Fallback);
  bool m_Subscribed = false;
  std::vector<Ref<Collider3D>> m_Leaving;  // out of the trigger, not yet clear of the body
};

// The platform the character stands on, if the ground object or one of its children
// carries one.
OneWayPlatform* FindOneWayPlatform(Transform* a_Ground);

}  // namespace bw
