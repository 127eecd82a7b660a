/*
 * Seeds a new generator with the wall clock's millisecond part and plays the clip it picks on the
 * AudioSource that Awake finds on the same object. Awake replaces whatever the field held, and
 * without a source or clips Play() does nothing.
 */
#include "level_objects/effects/random_sound.h"

#include <chrono>

#include "platform/base/random.h"
#include "platform/io/audio.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

BW_COMPONENT(randomSound, order::Default) {
  BW_FIELDS(t, playOnAwake, audioClips, audioSource);
  t.Operation("Play", &randomSound::Play);
}

void randomSound::Awake() { audioSource.Reset(gameObject().GetComponent<AudioSource>()); }

void randomSound::Start() {
  if (playOnAwake) Play();
}

int randomSound::PickIndex(int a_Millisecond, int a_Count) {
  if (a_Count <= 0) return -1;
  Random r;
  // A new generator per call makes the pick depend on nothing but the two arguments.
  r.Seed(static_cast<uint64_t>(a_Millisecond));
  return r.Range(0, a_Count);
}

void randomSound::Play() {
  AudioSource* source = audioSource.get();
  if (audioClips.empty() || !source) return;
  // Sounds do not steer play, so the wall clock may pick: a headless run's trace is the same.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 1000);
  const int i = PickIndex(ms, static_cast<int>(audioClips.size()));
  source->SetClip(audioClips[static_cast<size_t>(i)]);
  source->Play();
}

}  // namespace bw
