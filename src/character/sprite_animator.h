// Places the character's sprite at the capsule's feet every frame (smoothed between
// fixed steps), faces it, tilts it to what it stands or hangs on, and plays the sprite
// state the controller reports.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/core.h"
#include "platform/base/math.h"
#include "platform/base/ref.h"

namespace bw {

class SpriteAnimationPlayer;
class CharacterControllerBase;
class ControlledCapsuleCollider;
template <class T>
class RecordBuilder;

// Added to the sprite's local position while the named state plays.
struct AnimationOffset {
  std::string m_Name;
  Vec3 m_Offset;
  static void Describe(RecordBuilder<AnimationOffset>& t);
};

class SpriteAnimator : public Component {
 public:
  enum class SpriteInterpolation : int { None = 0, Interpolate = 1, Extrapolate = 2 };

  Ref<SpriteAnimationPlayer> m_SpriteAnimator;
  std::vector<AnimationOffset> m_AnimOffsets;
  std::string m_Prefix;
  Ref<Transform> m_SpriteTransformHook;  // positioned, turned and mirrored; the sprite hangs below
  Ref<CharacterControllerBase> m_CharacterController;
  Ref<ControlledCapsuleCollider> m_CapsuleCollider;
  float m_MoveSpeedThreshhold = 0;
  SpriteInterpolation m_SpriteInterpolation = SpriteInterpolation::None;
  float m_InterpolationLimit = 2;
  bool m_BlockRotation = false;
  std::string m_CurrentAnimationName;
  bool m_HasAnimationName = false;  // none has been started yet
  int m_CurrentIndex = 0;
  float m_CurrentSpeed = 0;
  Vec2 m_LastGoodDirection;
  Vec3 m_LastFixedUpdatePosition;
  Vec3 m_CurrentFixedUpdatePosition;
  float m_LastZRot = 0;
  float m_StartHeight = 0;

  void StartAnimation(const std::string& a_Name);
  Vec3 GetInterpolatedPosition() const;

  void Start() override;
  void FixedUpdate() override;
  void Update() override;

 private:
  ControlledCapsuleCollider* Capsule() const;
  float FrameFraction() const;
};

}  // namespace bw
