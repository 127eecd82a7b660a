// Turns a loop's notes into the music clip its pack plays: one drum or bell voice per
// track, rendered at the pack's tempo (16 ticks per beat) so that the music and the
// ticker agree. Runs on creation and registers the clip under the pack's clip name.
#pragma once

#include <memory>

#include "platform/scene/core.h"

namespace bw {

struct AudioClip;
class Loop;
class MusicPack;

class LoopSynthesizer : public Component {
 public:
  Ref<Loop> loop;
  Ref<MusicPack> pack;
  float gain = 0.5f;

  // The clip of `loop` (arranged on a scratch copy) at `bpm`; null without an intro pattern.
  static std::shared_ptr<AudioClip> Render(const Loop& loop, float bpm, float gain, const std::string& clipName);

  void Awake() override;
};

}  // namespace bw
