// The character's own sounds that no ability module starts: the jump off the ground, the
// landing (louder the harder it lands), soft steps while running, and a splash where it
// falls into water. Mixed to be heard an hour on end: quiet, short, slightly varied in
// pitch, and never stacked (a landing or a step waits for the one before).
#pragma once

#include <string>
#include <vector>

#include "platform/base/random.h"
#include "platform/scene/core.h"

namespace bw {

class ControlledCapsuleCollider;
class GroundedCharacterController;

class CharacterSounds : public Component {
 public:
  Ref<GroundedCharacterController> m_CharacterController;
  Ref<ControlledCapsuleCollider> m_Collider;
  std::string m_JumpClip = "jump";
  float m_JumpVolume = 0.3f;
  // Jumps made by these modules have a sound of their own (AbilitySounds plays it).
  std::vector<std::string> m_QuietForModules;
  std::string m_LandClip = "land";
  float m_LandVolume = 0.55f;
  float m_LandThreshold = 6;  // speed lost into the ground that sounds at all
  float m_LandFullAt = 22;    // ... and that sounds at full volume
  std::string m_StepClip = "step";
  float m_StepVolume = 0.18f;
  float m_StepSpeed = 2;      // running at least this fast along the ground steps
  float m_StepInterval = 0.28f;  // seconds between steps at a walk; shorter when faster
  float m_MinGap = 0.12f;     // seconds between two landings
  float m_PitchJitter = 0.05f;  // each sound plays up to this much higher or lower

  void OnEnable() override;
  void OnDisable() override;
  void FixedUpdate() override;
  void OnJump();
  // How many sounds this component has started (tests).
  int playCount() const { return m_Plays; }

 private:
  void Play(const std::string& a_Clip, float a_Volume);
  GroundedCharacterController* m_Subscribed = nullptr;
  Random m_Rng{0x5eed};
  float m_LastLand = -1e9f;
  float m_StepTimer = 0;
  int m_Plays = 0;
};

// Plays a clip when the character enters this trigger (deep water's splash).
class TriggerSound : public Component {
 public:
  std::string m_Clip = "splash";
  float m_Volume = 0.5f;
  std::string m_Tag = "Core";

  void OnTriggerEnter(Collider3D* a_Other) override;
  int playCount() const { return m_Plays; }

 private:
  int m_Plays = 0;
};

}  // namespace bw
