// A small mixer over SDL2 audio. Sources play mono clips (44100 Hz float samples) into
// the groups "BGM" (music) and "SFX" (effects), which feed "Master"; the mixer exposes
// float parameters in decibels ("BGMVolume", "SFXVolume", "MasterVolume"); -80 dB or
// less is silence. An enabled AudioLowPassFilter anywhere in the scene muffles the
// master bus. Without a sound card, with --mute or SDL_AUDIODRIVER=dummy the device is
// silent but mixing still runs at the pace of the game, so playback ends on time and
// tests can read the mixed samples with Mix().
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/core.h"

namespace bw {

struct AudioClip {
  static constexpr int kSampleRate = 44100;
  std::string name;
  std::vector<float> samples;  // mono
  float duration() const { return static_cast<float>(samples.size()) / kSampleRate; }
};

enum class AudioGroup : int { Master = 0, BGM = 1, SFX = 2 };

class AudioLowPassFilter;
class AudioSource;

namespace audio {
// ALSA's own error lines (a machine without a sound card gets eight while SDL looks for
// one) go to the log as chatter instead of the terminal. Once; OpenDevice does it first.
void RouteAlsaErrorsToTheLog();
}  // namespace audio

class Audio : public SceneService {
 public:
  static Audio& Of(Scene& scene);
  Audio();
  ~Audio() override;

  // Opens the sound card unless muted or none is there; false means a silent device.
  bool OpenDevice(bool mute);
  bool deviceOpen() const { return m_Device != 0; }

  // Mixer parameters in decibels. Unknown names (and NaN) are refused.
  bool SetFloat(std::string_view name, float dB);
  bool GetFloat(std::string_view name, float& out) const;
  static float DecibelsToGain(float dB);  // -80 dB or less -> 0

  // Clips: built-in synthesised ones ("bgm", "bgm_final", "jump", "land", "bloom",
  // "fall", "goal", "click", "split", "death"; the moves' "dash", "slide", "wallgrab",
  // "wallrun", "crouch", "sprint", and "zipline", "jetpack", "doublejump", "walljump",
  // "edgejump", "dropdown", "ladder", "net", "splash", "step") are made on first use and shared.
  static std::shared_ptr<const AudioClip> FindClip(std::string_view name);
  static void RegisterClip(std::shared_ptr<const AudioClip> clip);
  // Samples in a built-in clip, known without making it (0: no such clip).
  static size_t BuiltInLength(std::string_view name);
  // A WAV file, converted to mono 44100 Hz; registered under `name`.
  static std::shared_ptr<const AudioClip> LoadWav(const std::string& path, const std::string& name, std::string& error);
  static std::vector<std::string> BuiltInClipNames();

  // A fire-and-forget effect; false when the clip is unknown.
  bool PlayOneShot(std::string_view clip, AudioGroup group = AudioGroup::SFX, float volume = 1.0f, float pitch = 1.0f);

  // Pulls `frames` mixed mono samples (what the device would play next).
  void Mix(float* out, int frames);
  // Silent device: advance playback by the frame's (unscaled) time.
  void EndOfFrame(Scene& scene) override;

  // --- used by AudioSource / AudioLowPassFilter ---
  struct Voice;
  int CreateVoice();
  void ReleaseVoice(int id);
  void PlayVoice(int id, std::shared_ptr<const AudioClip> clip, AudioGroup group, float volume, float pitch, bool loop,
                 double startSeconds);
  // Plays a built-in clip on a silent device without making it (nobody hears it, and the
  // music takes long to make); it is made if the voice is ever mixed. False when the clip
  // should be found and played as usual.
  bool PlayBuiltInVoice(int id, std::string_view clip, AudioGroup group, float volume, float pitch, bool loop,
                        double startSeconds);
  void StopVoice(int id);
  void PauseVoice(int id, bool paused);
  void SetVoiceParams(int id, float volume, float pitch, bool loop);
  bool VoicePlaying(int id) const;
  double VoiceTime(int id) const;
  void AddFilter(AudioLowPassFilter* f);
  void RemoveFilter(AudioLowPassFilter* f);
  void FilterChanged();

 private:
  static void Callback(void* self, unsigned char* stream, int len);
  void MixLocked(float* out, int frames);
  // Settings of a voice starting `startSeconds` into a clip of `length` samples.
  static void StartVoice(Voice& v, AudioGroup group, float volume, float pitch, bool loop, double startSeconds,
                         size_t length);
  void UpdateFilterLocked();
  // A built-in clip not made yet, on a silent device: played by its length alone.
  bool CanDefer(std::string_view clip) const;

  mutable std::mutex m_Mutex;
  unsigned m_Device = 0;
  float m_ParamDb[3] = {0, 0, 0};  // Master, BGM, SFX
  float m_Gain[3] = {1, 1, 1};      // current (ramped) gains
  std::vector<std::unique_ptr<Voice>> m_Voices;
  std::vector<AudioLowPassFilter*> m_Filters;
  // Master-bus biquad: coefficients and state.
  bool m_FilterOn = false;
  float m_Cutoff = 5000;
  double m_B0 = 1, m_B1 = 0, m_B2 = 0, m_A1 = 0, m_A2 = 0;
  double m_Z1 = 0, m_Z2 = 0;
  double m_Pending = 0;  // silent-device time not yet mixed, in samples
};

// A sound player on a scene object.
class AudioSource : public Component {
 public:
  std::string clip;                // clip name
  AudioGroup group = AudioGroup::SFX;
  float volume = 1;
  float pitch = 1;                 // play speed: 2 plays twice as fast, an octave up
  bool loop = false;
  bool playOnAwake = true;         // plays whenever the component becomes enabled

  void Play();
  void Stop();
  void Pause();
  void UnPause();
  bool isPlaying() const;
  float playTime() const;          // seconds into the clip
  void SetTime(float seconds);     // where the next Play() starts
  void SetClip(std::string name);
  void SetPitch(float p);
  void SetVolume(float v);

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Update() override;

 private:
  Audio* m_Audio = nullptr;
  int m_Voice = -1;
  float m_StartTime = 0;
  float m_SentVolume = -1, m_SentPitch = -1;
  bool m_SentLoop = false;
};

// Muffles the master bus while enabled (the final level's "muffled" sound).
class AudioLowPassFilter : public Component {
 public:
  float cutoffFrequency = 5000;  // Hz
  void SetCutoff(float hz);
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  Audio* m_Audio = nullptr;
  float m_Sent = -1;
};

}  // namespace bw
