// The heart light the character carries, and its one split per level: the F key (in
// levels that allow it) leaves a stationary copy behind that also wakes flowers.
#pragma once

#include <string>

#include "platform/scene/core.h"

namespace bw {

class Light2D;
class Rigidbody3D;

class HeartController : public Component {
 public:
  std::string dummy;          // template of the split-off light; empty: never splits
  Ref<Light2D> heartLight;    // the carried light (also a counted light)
  Ref<Rigidbody3D> rigidbody; // the core's body, frozen except during goal animations
  // The character's GroundedCharacterController; taken from the own object when unset.
  Ref<Component> groundedCharacter;

  void ResetHeartController();
  void CreateDummy();

  HeartController* dummyInstance() const { return _dummyInst.get(); }
  float baseIntensity() const { return _intensity; }
  float dummyCount() const { return _dummyNum; }

  void Start() override;
  void Update() override;

 private:
  Ref<HeartController> _dummyInst;
  Ref<GameObject> _dummyObj;
  float _intensity = 1;
  float _dummyNum = 0;
};

}  // namespace bw
