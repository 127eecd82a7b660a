// Plays one of several clips, picked at random, on the sound player of its own object
// (footsteps, rustles: the same sound twice in a row would be noticed).
#pragma once

#include <string>
#include <vector>

#include "platform/scene/core.h"

namespace bw {

class AudioSource;

class randomSound : public Component {
 public:
  bool playOnAwake = true;
  std::vector<std::string> audioClips;  // clip names (built-in or registered)
  Ref<AudioSource> audioSource;         // always the one on this object

  void Awake() override;
  void Start() override;
  void Play();
  // The clip index Play() picks for a clock reading in milliseconds (0-999).
  static int PickIndex(int a_Millisecond, int a_Count);
};

}  // namespace bw
