/*
 * Renders a loop to audio by mixing short synthesized voices into one sample buffer. Awake passes
 * the loop and the pack's tempo to Render, then registers the result. Render arranges a scratch
 * copy, walks it tick by tick and adds a voice for each note at that tick's sample position. The
 * voices add to the buffer instead of overwriting it, so overlapping notes mix. The end is folded
 * onto the start before the level is limited.
 */
#include "prototypes/beat/loop_synthesizer.h"

#include <cmath>
#include <string>

#include "platform/base/log.h"
#include "platform/io/audio.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "prototypes/beat/beat_manager_old.h"
#include "prototypes/beat/loop.h"

namespace bw {
namespace {

constexpr float kPi = 3.14159265f;
constexpr int kRate = AudioClip::kSampleRate;
constexpr double kMaxSeconds = 300;  // longer loops are refused rather than rendered

// A kick: a sine sweeping down with a quick decay.
void AddKick(std::vector<float>& out, size_t at, float v) {
  const size_t n = static_cast<size_t>(0.22f * kRate);
  double phase = 0;
  for (size_t i = 0; i < n && at + i < out.size(); ++i) {
    float t = static_cast<float>(i) / kRate;
    // The pitch starts at 158 Hz and falls towards 48; after 0.1 s it is about 55 Hz.
    float freq = 48 + 110 * std::exp(-t * 28);
    // The phase is summed sample by sample because the frequency changes; computing it as
    // frequency times time would bend the sweep.
    phase += 2 * kPi * freq / kRate;
    out[at + i] += v * 0.9f * std::exp(-t * 14) * static_cast<float>(std::sin(phase));
  }
}

// A hat / snare: deterministic noise, high-passed by differencing, short decay.
void AddHat(std::vector<float>& out, size_t at, float v) {
  const size_t n = static_cast<size_t>(0.09f * kRate);
  // The fixed seed makes each hat the same noise, so rendering a loop twice gives the same
  // samples.
  uint32_t seed = 0x9e3779b9u;
  float prev = 0;
  for (size_t i = 0; i < n && at + i < out.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    // The upper 24 bits, divided by 2^23 and shifted down, give noise from -1 to just under 1.
    float noise = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    float t = static_cast<float>(i) / kRate;
    out[at + i] += v * 0.35f * std::exp(-t * 45) * (noise - prev);
    prev = noise;
  }
}

// A soft bell on a pentatonic step picked by the note's place in the pattern.
void AddBell(std::vector<float>& out, size_t at, float v, int step) {
  static const float kScale[] = {523.25f, 587.33f, 659.25f, 783.99f, 880.0f, 1046.5f};
  // The step wraps after six notes: step 7 plays entry 1, 587.33 Hz.
  const float f = kScale[static_cast<size_t>(step) % 6];
  const size_t n = static_cast<size_t>(0.5f * kRate);
  for (size_t i = 0; i < n && at + i < out.size(); ++i) {
    float t = static_cast<float>(i) / kRate;
    // The level ramps up over the first 2.5 ms, which avoids a click, while the decay brings it to
    // about 5% by the end of the half second.
    float env = std::exp(-t * 6) * std::min(1.0f, t * 400);
    out[at + i] += v * 0.22f * env * (std::sin(2 * kPi * f * t) + 0.3f * std::sin(4 * kPi * f * t));
  }
}

}  // namespace

std::shared_ptr<AudioClip> LoopSynthesizer::Render(const Loop& source, float bpm, float gain, const std::string& clipName) {
  if (!source.introPattern || bpm <= 0) return nullptr;
  // The arrangement is built on a scratch copy, like the beat manager's.
  Loop* loop = source.Clone();
  loop->InstantiatePatterns();
  const int len = loop->LenLoop();
  // At 120 beats per minute this is 32 ticks per second, so a loop of 2048 ticks lasts 64 seconds.
  const double ticksPerSecond = bpm * 16.0 / 60.0;
  // Checked before the buffer is allocated. The scratch copy lives in the scene, so this exit has
  // to destroy it just as the normal one does.
  if (len <= 0 || len / ticksPerSecond > kMaxSeconds) {
    source.scene().DestroyImmediate(&loop->gameObject());
    return nullptr;
  }
  auto clip = std::make_shared<AudioClip>();
  clip->name = clipName;
  const size_t length = static_cast<size_t>(std::ceil(len / ticksPerSecond * kRate));
  const size_t tail = static_cast<size_t>(0.6f * kRate);  // longer than any voice
  clip->samples.assign(length + tail, 0.0f);
  for (int tick = 0; tick < len; ++tick) {
    // Computed from the tick number each time, so rounding to whole samples never adds up along
    // the loop.
    const size_t at = static_cast<size_t>(std::llround(tick / ticksPerSecond * kRate));
    for (int track = 0; track < loop->trackNum; ++track)
      for (const Note& n : loop->GetNotes(track, tick)) {
        // The track index picks the voice. Bells move up a step every 4 ticks: tick 20 on track 2
        // gives step 20 / 4 + 2 = 7.
        if (track == 0) AddKick(clip->samples, at, n.velocity);
        else if (track == 1) AddHat(clip->samples, at, n.velocity);
        else AddBell(clip->samples, at, n.velocity, tick / 4 + track);
      }
  }
  // Tails past the end wrap to the start, so the loop joins without a cut-off.
  for (size_t i = 0; i < tail && i < length; ++i) clip->samples[i] += clip->samples[length + i];
  // Only after the tail has been folded in; the clip must end exactly at the loop length to stay
  // in time when repeated.
  clip->samples.resize(length);
  // Overlapping voices can sum beyond full scale; tanh bends them back into -1..1 without hard
  // clipping. It comes last so that the folded tail is limited too.
  for (float& s : clip->samples) s = std::tanh(s * gain * 1.6f);
  source.scene().DestroyImmediate(&loop->gameObject());
  return clip;
}

void LoopSynthesizer::Awake() {
  if (!loop || !pack) {
    log::Error("LoopSynthesizer on " + name() + " needs a loop and a pack");
    return;
  }
  auto clip = Render(*loop, pack->BPM, gain, pack->audioClip);
  if (!clip) {
    log::Error("LoopSynthesizer on " + name() + ": the loop " + loop->name() +
               " has no intro pattern, no length or is longer than five minutes");
    return;
  }
  Audio::RegisterClip(std::move(clip));
}

BW_COMPONENT(LoopSynthesizer, order::Default) {
  BW_FIELDS(t, loop, pack, gain);
}

}  // namespace bw
