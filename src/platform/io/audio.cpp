/*
 * Synthesises the built-in sounds, mixes voices into one mono float stream and lets scene
 * components drive that mixer. Clips sit in a process-wide bank and are made on first need;
 * playback runs on numbered voices held by the scene's Audio service. With an SDL device open, its
 * callback mixes the voices; without one, EndOfFrame only moves their positions. AudioSource keeps
 * one voice and forwards its fields to it, while AudioLowPassFilter muffles the whole mix. m_Mutex
 * guards voices, volumes and filter state; the bank has its own lock, taken second where both are
 * held.
 */
#include "platform/io/audio.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/base/log.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

namespace {

constexpr int kRate = AudioClip::kSampleRate;
constexpr double kTwoPi = 6.283185307179586;
// Gains move to a new value over this many samples, so volume changes never click.
constexpr int kRampSamples = 256;

// ---------------------------------------------------------------- synthesis

double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Adds a note into `buf`, wrapping past the end so a looped clip has no seam.
void AddNote(std::vector<float>& buf, double start, double dur, double hz, float amp, double attack, double release,
             int partials, bool wrap) {
  const size_t n = buf.size();
  const size_t s0 = static_cast<size_t>(start * kRate);
  // The note sounds for dur and then fades for release, so it covers more samples than dur alone.
  const size_t len = static_cast<size_t>((dur + release) * kRate);
  for (size_t i = 0; i < len; ++i) {
    size_t idx = s0 + i;
    if (idx >= n) {
      if (!wrap) break;
      // A tail longer than the buffer goes round as often as needed; wrapping requires a non-empty
      // buffer.
      idx %= n;
    }
    double t = static_cast<double>(i) / kRate;
    double env;
    // Linear rise, flat hold until dur, then an exponential fall that reaches e^-5, about 0.7
    // percent, at the end of release, so the cut there is faint.
    if (t < attack) env = t / attack;
    else if (t < dur) env = 1.0;
    else env = std::exp(-(t - dur) * 5.0 / release);
    double v = 0;
    // Partial p has amplitude 1/p², so with three partials the weights are 1, 1/4 and 1/9.
    for (int p = 1; p <= partials; ++p) v += std::sin(kTwoPi * hz * p * t) / (p * p);
    buf[idx] += static_cast<float>(v * env * amp);
  }
}

// Scales the buffer so its loudest sample has magnitude `peak`. An all-zero buffer is left alone,
// which avoids dividing by zero.
void Normalize(std::vector<float>& buf, float peak) {
  float m = 0;
  for (float v : buf) m = std::max(m, std::fabs(v));
  if (m > 0)
    for (float& v : buf) v *= peak / m;
}

constexpr int kMusicBars = 4;
// Seconds per beat: about 0.79 normally and 1.0 for the final mood. Four bars of four beats
// therefore last about 12.6 s or 16 s.
double MusicBeat(bool finalMood) { return 60.0 / (finalMood ? 60.0 : 76.0); }
size_t MusicLength(bool finalMood) { return static_cast<size_t>(kMusicBars * 4 * MusicBeat(finalMood) * kRate); }

// Soft pads and a slow arpeggio over a four-chord progression; every note's tail wraps
// to the start so the loop joins without a click.
std::vector<float> SynthMusic(bool finalMood) {
  const double beat = MusicBeat(finalMood);
  const int bars = kMusicBars;
  std::vector<float> buf(MusicLength(finalMood), 0.0f);
  // Am  F  C  G  (or Dm Bb F C for the final level, lower and darker)
  const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};
  const int shift = finalMood ? -7 : 0;
  for (int b = 0; b < bars; ++b) {
    double t0 = b * 4 * beat;
    // Pads sit an octave below the chord. In the final mood each lasts 3.6 s plus 1.5 s of release
    // against a 4 s bar, so it overlaps the next bar, and the last bar's tail lands on the first.
    for (int k = 0; k < 3; ++k)
      AddNote(buf, t0, 4 * beat * 0.9, NoteHz(chords[b][k] + shift - 12), 0.16f, 1.2, 1.5, 3, true);
    for (int e = 0; e < 8; ++e) {
      // For e from 0 to 7 this picks chord tones 0, 1, 2, 1, 1, 2, 0, 1, an octave above the
      // chord, one every half beat.
      int tone = chords[b][(e % 4 == 3) ? 1 : e % 3] + shift + 12;
      AddNote(buf, t0 + e * beat * 0.5, beat * 0.2, NoteHz(tone), 0.10f, 0.01, 0.6, 2, true);
    }
  }
  Normalize(buf, 0.45f);
  return buf;
}

// Clip lengths in samples, shared by the makers below and by BuiltIn's lengths.
size_t Samples(double seconds) { return static_cast<size_t>(seconds * kRate); }
// One gap is counted for every note, the last included, which leaves room for the 0.02 s hold
// before the ring. Three notes with gap 0.09 and ring 0.9 give 1.17 s, while the last note ends at
// 0.18 + 0.02 + 0.9 = 1.10 s.
double ChimeSeconds(size_t notes, double gap, double ring) { return gap * static_cast<double>(notes) + ring; }
constexpr double kClickSeconds = 0.03;

// Makes a tone gliding linearly from f0 to f1 Hz. Phase is accumulated sample by sample, because
// sin(2πft) with a changing f would glide at the wrong rate.
std::vector<float> SynthSweep(double dur, double f0, double f1, float amp, double decay) {
  std::vector<float> buf(Samples(dur));
  double phase = 0;
  for (size_t i = 0; i < buf.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    double f = f0 + (f1 - f0) * (t / dur);
    phase += kTwoPi * f / kRate;
    // A 5 ms rise from zero avoids a click at the start; the exponential decay runs from the first
    // sample.
    double env = std::min(1.0, t * 200.0) * std::exp(-t * decay);
    buf[i] = static_cast<float>(std::sin(phase) * env * amp);
  }
  return buf;
}

std::vector<float> SynthChime(const std::vector<int>& notes, double gap, double ring, float amp) {
  std::vector<float> buf(Samples(ChimeSeconds(notes.size(), gap, ring)), 0.0f);
  for (size_t i = 0; i < notes.size(); ++i)
    AddNote(buf, gap * static_cast<double>(i), 0.02, NoteHz(notes[i]), amp, 0.005, ring, 3, false);
  Normalize(buf, 0.6f);
  return buf;
}

std::vector<float> SynthClick() {
  std::vector<float> buf(Samples(kClickSeconds));
  // The fixed seed makes every click identical from run to run.
  uint32_t seed = 12345;
  for (size_t i = 0; i < buf.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    // The top 24 bits of the seed, 0 to 16777215, divided by 2^23 and shifted down by 1, give
    // noise in [-1, 1).
    double noise = (static_cast<double>(seed >> 8) / 8388608.0) - 1.0;
    double t = static_cast<double>(i) / kRate;
    // The weights 0.6 and 0.4 sum to 1 and the result is halved, so the click stays within ±0.5
    // without Normalize.
    buf[i] = static_cast<float>((0.6 * std::sin(kTwoPi * 1800 * t) + 0.4 * noise) * std::exp(-t * 180.0) * 0.5);
  }
  return buf;
}

// Wall and ground moves: filtered noise for whooshes and scrapes. `smooth` in (0, 1]:
// lower is darker.
std::vector<float> SynthNoise(double dur, float amp, double attack, double decay, double smooth, uint32_t seed) {
  std::vector<float> buf(Samples(dur));
  double low = 0;
  for (size_t i = 0; i < buf.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    double noise = (static_cast<double>(seed >> 8) / 8388608.0) - 1.0;
    // One-pole low-pass: `low` covers the fraction `smooth` of its distance to the new noise
    // value. At 1 the noise passes unchanged; at 0.1 quick changes are mostly lost.
    low += (noise - low) * smooth;
    double t = static_cast<double>(i) / kRate;
    // `attack` must be above zero, since the first sample would otherwise compute 0/0.
    double env = std::min(1.0, t / attack) * std::exp(-t * decay);
    buf[i] = static_cast<float>(low * env * amp);
  }
  return buf;
}

// A built-in clip's length, and how to make it: a silent device plays one by its length
// alone, and only a device that mixes it pays for making it. Length 0: no such clip.
struct Recipe {
  // Must equal the size of the vector that `make` returns, so that a voice moved on by length
  // alone ends where a mixed one would. Both sides get it from MusicLength, Samples or
  // ChimeSeconds.
  size_t length = 0;
  std::function<std::vector<float>()> make;
};
// The lambdas here capture by value because they are called after the factory function has
// returned.
Recipe Music(bool finalMood) { return {MusicLength(finalMood), [=] { return SynthMusic(finalMood); }}; }
Recipe Sweep(double dur, double f0, double f1, float amp, double decay) {
  return {Samples(dur), [=] { return SynthSweep(dur, f0, f1, amp, decay); }};
}
Recipe Chime(std::vector<int> notes, double gap, double ring, float amp) {
  const size_t n = Samples(ChimeSeconds(notes.size(), gap, ring));
  return {n, [=] { return SynthChime(notes, gap, ring, amp); }};
}
Recipe Click() { return {Samples(kClickSeconds), [] { return SynthClick(); }}; }
Recipe Noise(double dur, float amp, double attack, double decay, double smooth, uint32_t seed) {
  return {Samples(dur), [=] { return SynthNoise(dur, amp, attack, decay, smooth, seed); }};
}

// Maps a clip name to its recipe without synthesising anything, so asking for a length is cheap. A
// new name must also go into kBuiltIns, because FindClip goes by that list.
Recipe BuiltIn(std::string_view name) {
  if (name == "bgm") return Music(false);
  if (name == "bgm_final") return Music(true);
  if (name == "jump") return Sweep(0.16, 380, 760, 0.45f, 14);
  if (name == "land") return Sweep(0.08, 160, 90, 0.5f, 40);
  if (name == "fall") return Sweep(0.6, 520, 180, 0.4f, 4);
  if (name == "death") return Sweep(0.5, 300, 60, 0.5f, 5);
  if (name == "bloom") return Chime({72, 79, 84}, 0.09, 0.9, 0.3f);
  if (name == "goal") return Chime({60, 64, 67, 72, 76}, 0.12, 1.2, 0.3f);
  if (name == "split") return Chime({84, 79}, 0.06, 0.5, 0.3f);
  if (name == "click") return Click();
  if (name == "dash") return Noise(0.24, 0.9f, 0.02, 14, 0.35, 777);
  if (name == "slide") return Noise(0.4, 0.7f, 0.01, 6, 0.12, 4242);
  if (name == "wallgrab") return Sweep(0.07, 230, 140, 0.45f, 45);
  if (name == "wallrun") return Sweep(0.22, 320, 640, 0.3f, 10);
  if (name == "crouch") return Sweep(0.08, 250, 170, 0.3f, 40);
  if (name == "sprint") return Sweep(0.12, 520, 900, 0.22f, 22);
  // Ziplines and the jetpack: the trolley's catch and hiss along the wire; the burner's roar.
  if (name == "zipline") return Noise(0.5, 0.6f, 0.005, 4, 0.5, 9090);
  if (name == "jetpack") return Noise(0.35, 0.8f, 0.03, 5, 0.08, 3131);
  // Jumps and climbing: a bright second jump, a kick off a wall, a soft drop, a wooden
  // knock on a ladder's rung and a rope's rustle on a net.
  if (name == "doublejump") return Chime({79, 86}, 0.05, 0.35, 0.3f);
  if (name == "walljump") return Sweep(0.12, 260, 620, 0.45f, 18);
  if (name == "edgejump") return Sweep(0.14, 300, 700, 0.4f, 16);
  if (name == "dropdown") return Sweep(0.14, 420, 200, 0.35f, 18);
  if (name == "ladder") return Sweep(0.05, 520, 380, 0.45f, 60);
  if (name == "net") return Noise(0.18, 0.5f, 0.01, 12, 0.2, 5151);
  // Water and soft steps: a dark plunge, and a short pad of dust under the feet.
  if (name == "splash") return Noise(0.55, 0.7f, 0.004, 6, 0.3, 6161);
  if (name == "step") return Noise(0.05, 0.35f, 0.002, 70, 0.15, 2727);
  // Ledges: a soft slap of hands on stone, a scrape and heave up over the top.
  if (name == "ledgegrab") return Sweep(0.06, 210, 120, 0.5f, 50);
  if (name == "edgeclimb") return Noise(0.3, 0.55f, 0.02, 9, 0.15, 6262);
  return {};
}

// Returns an empty buffer for an unknown name, whose recipe has no `make`.
std::vector<float> MakeBuiltIn(std::string_view name) {
  Recipe r = BuiltIn(name);
  return r.make ? r.make() : std::vector<float>{};
}

// The names FindClip can make and BuiltInClipNames reports. A name known only to BuiltIn would
// play on a silent device, which needs just its length, but would not be found once a device is
// open.
const char* const kBuiltIns[] = {"bgm",   "bgm_final", "jump",     "land",    "fall",   "death", "bloom",
                                 "goal",  "split",     "click",    "dash",    "slide",  "wallgrab",
                                 "wallrun", "crouch",  "sprint",   "zipline", "jetpack",
                                 "doublejump", "walljump", "edgejump", "dropdown", "ladder", "net", "splash", "step",
                                 "ledgegrab", "edgeclimb"};

// Clips by name, shared by every Audio in the process. MixLocked takes `mu` while holding an
// Audio's m_Mutex, so code holding `mu` must not then lock m_Mutex, or the two threads could
// deadlock. std::less<> permits lookup by string_view without building a string.
struct ClipBank {
  std::mutex mu;
  std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>> clips;
};
ClipBank& Bank() {
  static ClipBank b;
  return b;
}

// Index into m_ParamDb and m_Gain: 0 master, 1 BGM, 2 SFX, the same order as ParamIndex. An
// out-of-range group counts as SFX rather than indexing outside the arrays.
int GroupIndex(AudioGroup g) {
  int i = static_cast<int>(g);
  return i >= 0 && i < 3 ? i : 2;
}

}  // namespace

// ---------------------------------------------------------------- Audio

struct Audio::Voice {
  // The slot is taken. CreateVoice hands out a slot only while this is false.
  bool used = false;
  bool playing = false;
  // Kept apart from `playing`, which stays true during a pause, so unpausing resumes from the same
  // `pos`.
  bool paused = false;
  // Nobody holds this voice's id, so the slot is cleared when its clip runs out.
  bool oneShot = false;
  std::shared_ptr<const AudioClip> clip;
  // A built-in clip not made yet (a silent device playing music): its name and length.
  // It is made when something really mixes this voice.
  std::string deferredClip;
  // Meaningful only while deferredClip is non-empty.
  size_t deferredLength = 0;
  AudioGroup group = AudioGroup::SFX;
  float volume = 1, pitch = 1;
  bool loop = false;
  // Fractional when the pitch is not a whole number; it may rest at the clip's length until the
  // next sample wraps or ends the voice.
  double pos = 0;  // in samples
};

// Returns the scene's Audio, creating and installing it on first use. The cast relies on the Audio
// slot holding nothing but an Audio.
Audio& Audio::Of(Scene& scene) {
  if (auto* a = static_cast<Audio*>(scene.service(ServiceSlot::Audio))) return *a;
  auto a = std::make_unique<Audio>();
  Audio& ref = *a;
  scene.SetService(ServiceSlot::Audio, std::move(a));
  return ref;
}

Audio::Audio() = default;

// Closing the device stops the callback before the voices and mutex it uses are destroyed. The
// subsystem is quit only here, because OpenDevice undoes its own init when opening fails.
Audio::~Audio() {
  if (m_Device) {
    SDL_CloseAudioDevice(m_Device);
    m_Device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

// Where the game plays silently it says so in its log; ALSA's lines go there too. SDL
// loads the same library, so the handler set here is the one it reports through.
static void AlsaLine(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/, const char* fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  // Longer messages are cut to 511 characters.
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  log::Chatter(LogLevel::Info, std::string("ALSA: ") + text);
}

// Installs AlsaLine once per process. `done` is set before the attempt, so a missing library is
// not looked for again, and the handle is never closed, which keeps the library holding the
// handler loaded.
void audio::RouteAlsaErrorsToTheLog() {
  static bool done = false;
  if (done) return;
  done = true;
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);  // kept loaded, as SDL keeps it
  if (!alsa) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&AlsaLine);
}

// Returns true once sound goes to a real device; false leaves this Audio silent, with EndOfFrame
// moving the voices. If a device is already open, it stays open whatever `mute` says.
bool Audio::OpenDevice(bool mute) {
  if (m_Device) return true;
  if (mute) return false;
  const char* drv = std::getenv("SDL_AUDIODRIVER");
  // The dummy and disk drivers reach no listener, so they count as silent and the voices need no
  // mixing.
  if (drv && (std::strcmp(drv, "dummy") == 0 || std::strcmp(drv, "disk") == 0)) return false;
  audio::RouteAlsaErrorsToTheLog();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log::Info(std::string("No sound (") + SDL_GetError() + "); playing silently");
    return false;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = kRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 1024;
  want.callback = &Audio::Callback;
  want.userdata = this;
  // Allowed changes are 0, so SDL converts to the hardware's format itself and the callback always
  // gets mono floats at kRate; `have` needs no check.
  m_Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!m_Device) {
    log::Info(std::string("No sound device (") + SDL_GetError() + "); playing silently");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  // SDL opens devices paused; the callback starts with this call.
  SDL_PauseAudioDevice(m_Device, 0);
  return true;
}

// Runs on SDL's audio thread, hence the lock. `len` is in bytes: 4096 bytes are 1024 mono float
// frames.
void Audio::Callback(void* self, unsigned char* stream, int len) {
  auto* a = static_cast<Audio*>(self);
  std::lock_guard<std::mutex> lock(a->m_Mutex);
  a->MixLocked(reinterpret_cast<float*>(stream), len / static_cast<int>(sizeof(float)));
}

float Audio::DecibelsToGain(float dB) {
  // Written as a negated test so that NaN, which fails every comparison, also gives silence.
  // Otherwise 0 dB gives 1, -20 dB gives 0.1 and +20 dB gives 10.
  if (!(dB > -80.0f)) return 0.0f;  // also -inf
  return std::pow(10.0f, dB / 20.0f);
}

static int ParamIndex(std::string_view name) {
  if (name == "MasterVolume") return 0;
  if (name == "BGMVolume") return 1;
  if (name == "SFXVolume") return 2;
  return -1;
}

// Stores only the decibels; MixLocked ramps to the new gain in its next block. An unknown name or
// NaN is refused and the old value stays, while -inf is accepted and means silence.
bool Audio::SetFloat(std::string_view name, float dB) {
  int i = ParamIndex(name);
  if (i < 0 || std::isnan(dB)) return false;
  std::lock_guard<std::mutex> lock(m_Mutex);
  // Like a mixing desk: nothing louder than +20 dB.
  m_ParamDb[i] = std::min(dB, 20.0f);
  return true;
}

// Leaves `out` untouched when the name is unknown.
bool Audio::GetFloat(std::string_view name, float& out) const {
  int i = ParamIndex(name);
  if (i < 0) return false;
  std::lock_guard<std::mutex> lock(m_Mutex);
  out = m_ParamDb[i];
  return true;
}

size_t Audio::BuiltInLength(std::string_view name) { return BuiltIn(name).length; }

// True when a built-in can be played by length alone: no device is open and the bank has no clip
// of that name. A banked clip may be a registered replacement with another length, so it must be
// played itself.
bool Audio::CanDefer(std::string_view name) const {
  if (m_Device || BuiltInLength(name) == 0) return false;
  auto& bank = Bank();
  std::lock_guard<std::mutex> lock(bank.mu);
  return bank.clips.count(name) == 0;
}

// Returns the banked clip, or makes a built-in on its first request and keeps it. The lock is held
// during synthesis, so two threads cannot both make the same clip, but other lookups wait
// meanwhile. Unknown names give null.
std::shared_ptr<const AudioClip> Audio::FindClip(std::string_view name) {
  auto& bank = Bank();
  std::lock_guard<std::mutex> lock(bank.mu);
  if (auto it = bank.clips.find(name); it != bank.clips.end()) return it->second;
  for (const char* b : kBuiltIns)
    if (name == b) {
      auto c = std::make_shared<AudioClip>();
      c->name = b;
      c->samples = MakeBuiltIn(name);
      bank.clips.emplace(c->name, c);
      return c;
    }
  return nullptr;
}

// Replaces any clip of the same name, built-ins included. Voices already playing the old clip keep
// it alive through their own shared_ptr. Null is ignored.
void Audio::RegisterClip(std::shared_ptr<const AudioClip> clip) {
  if (!clip) return;
  auto& bank = Bank();
  std::lock_guard<std::mutex> lock(bank.mu);
  bank.clips[clip->name] = std::move(clip);
}

std::vector<std::string> Audio::BuiltInClipNames() { return {std::begin(kBuiltIns), std::end(kBuiltIns)}; }

// Loads a WAV file, converts it to mono float at kRate and registers it under `name`. On failure
// it returns null, fills `error` with the path and SDL's reason, and leaves the bank unchanged.
std::shared_ptr<const AudioClip> Audio::LoadWav(const std::string& path, const std::string& name, std::string& error) {
  SDL_AudioSpec spec{};
  Uint8* buf = nullptr;
  Uint32 len = 0;
  if (!SDL_LoadWAV(path.c_str(), &spec, &buf, &len)) {
    error = path + ": " + SDL_GetError();
    return nullptr;
  }
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS, 1, kRate) < 0) {
    error = path + ": " + SDL_GetError();
    SDL_FreeWAV(buf);
    return nullptr;
  }
  // SDL converts in place and may need len_mult times the input size while doing so, so the buffer
  // is sized for that and not for the result.
  std::vector<Uint8> work(static_cast<size_t>(len) * static_cast<size_t>(std::max(1, cvt.len_mult)));
  std::memcpy(work.data(), buf, len);
  // The samples now live in `work`, so the later failure return has nothing to free by hand.
  SDL_FreeWAV(buf);
  cvt.buf = work.data();
  cvt.len = static_cast<int>(len);
  if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) {
    error = path + ": " + SDL_GetError();
    return nullptr;
  }
  // len_cvt is the size after conversion; when no conversion was needed, the input length still
  // holds.
  int outBytes = cvt.needed ? cvt.len_cvt : static_cast<int>(len);
  auto clip = std::make_shared<AudioClip>();
  clip->name = name;
  clip->samples.resize(static_cast<size_t>(outBytes) / sizeof(float));
  std::memcpy(clip->samples.data(), work.data(), clip->samples.size() * sizeof(float));
  RegisterClip(clip);
  return clip;
}

// Returns an index into m_Voices, reusing the first free slot. Slots are never erased, so live ids
// stay valid, but a released id can be handed to another user.
int Audio::CreateVoice() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  for (size_t i = 0; i < m_Voices.size(); ++i)
    if (!m_Voices[i]->used) {
      *m_Voices[i] = Voice{};
      m_Voices[i]->used = true;
      return static_cast<int>(i);
    }
  m_Voices.push_back(std::make_unique<Voice>());
  m_Voices.back()->used = true;
  return static_cast<int>(m_Voices.size() - 1);
}

// Resetting the slot drops its clip and clears `used`. An out-of-range id, such as AudioSource's
// -1, is ignored.
void Audio::ReleaseVoice(int id) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (id >= 0 && static_cast<size_t>(id) < m_Voices.size()) *m_Voices[static_cast<size_t>(id)] = Voice{};
}

void Audio::PlayVoice(int id, std::shared_ptr<const AudioClip> clip, AudioGroup group, float volume, float pitch,
                      bool loop, double startSeconds) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (id < 0 || static_cast<size_t>(id) >= m_Voices.size()) return;
  Voice& v = *m_Voices[static_cast<size_t>(id)];
  v.clip = std::move(clip);
  // A leftover deferred name would make MixLocked swap the new clip for the old deferred one.
  v.deferredClip.clear();
  // A null clip counts as length 0, so the voice is set up but does not play.
  StartVoice(v, group, volume, pitch, loop, startSeconds, v.clip ? v.clip->samples.size() : 0);
}

// Common start for real and deferred clips; the caller holds m_Mutex. Negative start times begin
// at 0, and a start at or past the end leaves the voice not playing, even when looping.
void Audio::StartVoice(Voice& v, AudioGroup group, float volume, float pitch, bool loop, double startSeconds,
                       size_t length) {
  v.group = group;
  v.volume = volume;
  v.pitch = pitch;
  v.loop = loop;
  v.paused = false;
  v.pos = std::max(0.0, startSeconds * kRate);
  v.playing = length > 0 && v.pos < static_cast<double>(length);
}

// Starts a built-in by name and length only. False means the caller must go through FindClip and
// PlayVoice: a device is open, the name is no built-in, or the bank already has such a clip.
bool Audio::PlayBuiltInVoice(int id, std::string_view clipName, AudioGroup group, float volume, float pitch, bool loop,
                             double startSeconds) {
  if (m_Device) return false;
  const size_t length = BuiltInLength(clipName);
  if (length == 0) return false;
  {
    // This scope releases the bank's lock before m_Mutex is taken, because MixLocked takes them in
    // the opposite order.
    auto& bank = Bank();
    std::lock_guard<std::mutex> lock(bank.mu);
    if (bank.clips.count(clipName)) return false;
  }
  std::lock_guard<std::mutex> lock(m_Mutex);
  // Still true for a bad id: there is no voice to start, so the caller should not go on to make
  // the clip.
  if (id < 0 || static_cast<size_t>(id) >= m_Voices.size()) return true;
  Voice& v = *m_Voices[static_cast<size_t>(id)];
  v.clip.reset();
  v.deferredClip = std::string(clipName);
  v.deferredLength = length;
  StartVoice(v, group, volume, pitch, loop, startSeconds, v.deferredLength);
  return true;
}

// Keeps the clip and position, so VoiceTime still reports where it stopped. UnPause cannot restart
// it, because `playing` is false; that takes a new play call.
void Audio::StopVoice(int id) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (id >= 0 && static_cast<size_t>(id) < m_Voices.size()) {
    m_Voices[static_cast<size_t>(id)]->playing = false;
    m_Voices[static_cast<size_t>(id)]->paused = false;
  }
}

void Audio::PauseVoice(int id, bool paused) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (id >= 0 && static_cast<size_t>(id) < m_Voices.size()) m_Voices[static_cast<size_t>(id)]->paused = paused;
}

// Changes a voice in mid-play without moving its position.
void Audio::SetVoiceParams(int id, float volume, float pitch, bool loop) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (id < 0 || static_cast<size_t>(id) >= m_Voices.size()) return;
  Voice& v = *m_Voices[static_cast<size_t>(id)];
  v.volume = volume;
  v.pitch = pitch;
  v.loop = loop;
}

bool Audio::VoicePlaying(int id) const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (id < 0 || static_cast<size_t>(id) >= m_Voices.size()) return false;
  return m_Voices[static_cast<size_t>(id)]->playing;
}

// Position within the clip in seconds, not time elapsed: at pitch 2 it advances two seconds per
// second, and it falls back when a loop wraps.
double Audio::VoiceTime(int id) const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (id < 0 || static_cast<size_t>(id) >= m_Voices.size()) return 0;
  return m_Voices[static_cast<size_t>(id)]->pos / kRate;
}

// Plays a clip on a voice of its own that the caller never sees. The name is checked before
// CreateVoice, so an unknown clip takes no slot.
bool Audio::PlayOneShot(std::string_view clipName, AudioGroup group, float volume, float pitch) {
  std::shared_ptr<const AudioClip> clip;
  if (!CanDefer(clipName)) {
    clip = FindClip(clipName);
    if (!clip) return false;
  }
  int id = CreateVoice();
  // PlayBuiltInVoice can still refuse if a clip of that name reached the bank after CanDefer; the
  // clip is then fetched normally.
  if (clip || !PlayBuiltInVoice(id, clipName, group, volume, pitch, false, 0))
    PlayVoice(id, clip ? std::move(clip) : FindClip(clipName), group, volume, pitch, false, 0);
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Voices[static_cast<size_t>(id)]->oneShot = true;
  return true;
}

// Pointers are not owned: a filter must be removed before it dies, which AudioLowPassFilter does
// in OnDisable. Adding one twice keeps a single entry.
void Audio::AddFilter(AudioLowPassFilter* f) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (std::find(m_Filters.begin(), m_Filters.end(), f) == m_Filters.end()) m_Filters.push_back(f);
  UpdateFilterLocked();
}

void Audio::RemoveFilter(AudioLowPassFilter* f) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Filters.erase(std::remove(m_Filters.begin(), m_Filters.end(), f), m_Filters.end());
  UpdateFilterLocked();
}

void Audio::FilterChanged() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  UpdateFilterLocked();
}

// Recomputes the mixer's filter from the enabled components; the caller holds m_Mutex. The mixer
// then uses only these copied coefficients and never reads a component from the audio thread.
void Audio::UpdateFilterLocked() {
  bool on = !m_Filters.empty();
  // Several filters at once: the most muffled one wins.
  float cutoff = 22000;
  for (auto* f : m_Filters) cutoff = std::min(cutoff, f->cutoffFrequency);
  // The upper limit stays under half the sample rate, beyond which the formula no longer describes
  // a low-pass.
  cutoff = std::clamp(cutoff, 10.0f, 0.45f * kRate);
  // History is cleared only when the filter switches on, so old samples do not leak in. Clearing
  // it on every cutoff change would cause a jump in the output.
  if (on && !m_FilterOn) m_Z1 = m_Z2 = 0;
  m_FilterOn = on;
  m_Cutoff = cutoff;
  // Biquad low-pass, Butterworth Q (RBJ's cookbook).
  double w0 = kTwoPi * cutoff / kRate;
  double alpha = std::sin(w0) / (2.0 * 0.7071067811865476);
  double cw = std::cos(w0);
  // Everything is divided by a0 here so the per-sample loop need not. The coefficients give a gain
  // of 1 at 0 Hz, so low sounds keep their level.
  double a0 = 1 + alpha;
  m_B0 = (1 - cw) / 2 / a0;
  m_B1 = (1 - cw) / a0;
  m_B2 = (1 - cw) / 2 / a0;
  m_A1 = -2 * cw / a0;
  m_A2 = (1 - alpha) / a0;
}

void Audio::Mix(float* out, int frames) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  MixLocked(out, frames);
}

// Adds up all playing voices, filters the sum and applies the master gain; the caller holds
// m_Mutex. The buffer is overwritten, not added to.
void Audio::MixLocked(float* out, int frames) {
  if (frames <= 0) return;
  std::fill(out, out + frames, 0.0f);
  float target[3], start[3];
  for (int g = 0; g < 3; ++g) {
    target[g] = DecibelsToGain(m_ParamDb[g]);
    start[g] = m_Gain[g];
  }
  // A block shorter than kRampSamples squeezes the whole ramp into itself, so the target is
  // reached by the block's end.
  const int ramp = std::min(frames, kRampSamples);
  // With start 1, target 0 and a ramp of 256, sample 0 gets about 0.996, sample 127 gets 0.5, and
  // sample 255 onwards gets 0.
  auto gainAt = [&](int g, int i) {
    if (i >= ramp) return target[g];
    return start[g] + (target[g] - start[g]) * (static_cast<float>(i + 1) / static_cast<float>(ramp));
  };
  for (auto& vp : m_Voices) {
    Voice& v = *vp;
    if (v.used && v.playing && !v.paused && !v.deferredClip.empty()) {
      // A voice started silently gets its real samples here and carries on from its current `pos`.
      v.clip = FindClip(v.deferredClip);
      v.deferredClip.clear();
    }
    if (!v.used || !v.playing || v.paused || !v.clip) continue;
    const auto& s = v.clip->samples;
    const double n = static_cast<double>(s.size());
    const int g = GroupIndex(v.group);
    // Negative or NaN pitch becomes 0: the voice then holds one sample and does not reach its end.
    const double step = std::max(0.0f, v.pitch);
    for (int i = 0; i < frames; ++i) {
      if (v.pos >= n) {
        if (v.loop && n > 0) {
          // fmod keeps the fraction, so a loop of 1000 samples goes on from 1000.5 at 0.5. The n >
          // 0 test keeps an empty clip from dividing by zero.
          v.pos = std::fmod(v.pos, n);
        } else {
          v.playing = false;
          break;
        }
      }
      size_t i0 = static_cast<size_t>(v.pos);
      // The last sample blends into the first when looping; otherwise it blends with itself, which
      // avoids reading past the end.
      size_t i1 = i0 + 1 < s.size() ? i0 + 1 : (v.loop ? 0 : i0);
      // At position 10.25 the output is 0.75 of sample 10 plus 0.25 of sample 11.
      float frac = static_cast<float>(v.pos - static_cast<double>(i0));
      float sample = s[i0] + (s[i1] - s[i0]) * frac;
      out[i] += sample * v.volume * gainAt(g, i);
      v.pos += step;
    }
    // Frees the slot for CreateVoice.
    if (!v.playing && v.oneShot) v = Voice{};
  }
  for (int i = 0; i < frames; ++i) {
    double x = out[i];
    if (m_FilterOn) {
      // Transposed direct form II.
      double y = m_B0 * x + m_Z1;
      m_Z1 = m_B1 * x - m_A1 * y + m_Z2;
      m_Z2 = m_B2 * x - m_A2 * y;
      x = y;
    }
    x *= gainAt(0, i);
    // Voices add up without limit, so the sum is clamped to the range the device expects.
    out[i] = static_cast<float>(std::clamp(x, -1.0, 1.0));
  }
  // Stored only after all voices and the master pass have used the same start values; the next
  // ramp begins here.
  for (int g = 0; g < 3; ++g) m_Gain[g] = target[g];
}

// What mixing `frames` samples does to a voice's position and playing state, without the
// samples: the same steps and the same wrap and end tests, so positions stay exact.
static void Advance(double& pos, bool& playing, double n, bool loop, double step, int frames) {
  if (step == 1.0 && pos == std::floor(pos) && pos <= n && n > 0) {
    // Whole-sample steps from a whole sample: the position is plain arithmetic.
    const double q = pos + frames;
    // Landing exactly on n neither wraps nor ends the voice, because the mixer tests that only
    // before its next sample.
    if (q <= n) {
      pos = q;
    } else if (loop) {
      // With n = 100, pos = 90 and 30 frames, q is 120 and the result is 19 + 1 = 20. With 110
      // frames, q is 200 and the result is 100, not 0, as the wrap waits for the next sample.
      pos = std::fmod(q - 1 - n, n) + 1;
    } else {
      pos = n;
      playing = false;
    }
    return;
  }
  // Other pitches or fractional positions are stepped one by one, so rounding builds up as it does
  // in MixLocked.
  for (int i = 0; i < frames; ++i) {
    if (pos >= n) {
      if (loop && n > 0) {
        pos = std::fmod(pos, n);
      } else {
        playing = false;
        return;
      }
    }
    pos += step;
  }
}

// Moves the voices on when no device is open; with one, the callback does it. Unscaled time is
// used, so sounds keep real-time pace when game time is slowed or stopped.
void Audio::EndOfFrame(Scene& scene) {
  if (m_Device) return;
  m_Pending += static_cast<double>(scene.time().unscaledDeltaTime) * kRate;
  int frames = static_cast<int>(m_Pending);
  if (frames <= 0) return;
  // The fraction carries over: at 100.4 samples per frame, the first three frames advance 100, 100
  // and 101.
  m_Pending -= frames;
  // Nobody hears a silent device: voices move on by position instead of being mixed.
  std::lock_guard<std::mutex> lock(m_Mutex);
  for (auto& vp : m_Voices) {
    Voice& v = *vp;
    if (!v.used || !v.playing || v.paused) continue;
    if (!v.clip && v.deferredClip.empty()) continue;
    const double n = v.clip ? static_cast<double>(v.clip->samples.size()) : static_cast<double>(v.deferredLength);
    Advance(v.pos, v.playing, n, v.loop, std::max(0.0f, v.pitch), frames);
    if (!v.playing && v.oneShot) v = Voice{};
  }
  // Gains jump straight to their targets, so mixing that starts later does not ramp from outdated
  // values.
  for (int g = 0; g < 3; ++g) m_Gain[g] = DecibelsToGain(m_ParamDb[g]);
  // What was not mixed leaves nothing in the filter.
  m_Z1 = m_Z2 = 0;
}

// ---------------------------------------------------------------- AudioSource

BW_COMPONENT(AudioSource, order::Default) {
  t.Field("clip", &AudioSource::clip);
  // These numbers are the indices that GroupIndex passes to the mixer's gain arrays.
  t.Enum("group", &AudioSource::group, {{"Master", 0}, {"BGM", 1}, {"SFX", 2}});
  BW_FIELDS(t, volume, pitch, loop, playOnAwake);
  t.Operation("Play", &AudioSource::Play);
  t.Operation("Stop", &AudioSource::Stop);
  t.Operation("Pause", &AudioSource::Pause);
  t.Operation("UnPause", &AudioSource::UnPause);
}

// The voice is created once and kept while disabled, because OnDisable only stops it; OnDestroy
// gives it back.
void AudioSource::OnEnable() {
  if (!m_Audio) m_Audio = &Audio::Of(scene());
  if (m_Voice < 0) m_Voice = m_Audio->CreateVoice();
  if (playOnAwake) Play();
}

void AudioSource::OnDisable() {
  if (m_Audio && m_Voice >= 0) m_Audio->StopVoice(m_Voice);
}

void AudioSource::OnDestroy() {
  if (m_Audio && m_Voice >= 0) m_Audio->ReleaseVoice(m_Voice);
  // Forgetting the id keeps later calls from touching a slot that may by then belong to another
  // user.
  m_Voice = -1;
}

// Restarts the voice with the current fields, trying the deferred route first so a silent device
// need not make the clip. It also works before OnEnable, creating the voice itself.
void AudioSource::Play() {
  if (!m_Audio) m_Audio = &Audio::Of(scene());
  if (m_Voice < 0) m_Voice = m_Audio->CreateVoice();
  if (m_Audio->PlayBuiltInVoice(m_Voice, clip, group, volume, pitch, loop, m_StartTime)) {
    // A start time set by SetTime serves one successful Play; the next starts from 0.
    m_StartTime = 0;
    // Remembers what the voice was given, so Update sends only later changes.
    m_SentVolume = volume;
    m_SentPitch = pitch;
    m_SentLoop = loop;
    return;
  }
  auto c = Audio::FindClip(clip);
  // The voice is left as it was, so an earlier clip plays on, and the start time waits for the
  // next Play. An empty name logs nothing.
  if (!c) {
    if (!clip.empty()) log::Warning("AudioSource on " + name() + ": no clip named \"" + clip + "\"");
    return;
  }
  m_Audio->PlayVoice(m_Voice, std::move(c), group, volume, pitch, loop, m_StartTime);
  m_StartTime = 0;
  m_SentVolume = volume;
  m_SentPitch = pitch;
  m_SentLoop = loop;
}

void AudioSource::Stop() {
  if (m_Audio && m_Voice >= 0) m_Audio->StopVoice(m_Voice);
}
void AudioSource::Pause() {
  if (m_Audio && m_Voice >= 0) m_Audio->PauseVoice(m_Voice, true);
}
void AudioSource::UnPause() {
  if (m_Audio && m_Voice >= 0) m_Audio->PauseVoice(m_Voice, false);
}
// Stays true while paused.
bool AudioSource::isPlaying() const { return m_Audio && m_Voice >= 0 && m_Audio->VoicePlaying(m_Voice); }
// Gives the pending start time only until a voice exists; after that it reports the voice's own
// position.
float AudioSource::playTime() const {
  return m_Audio && m_Voice >= 0 ? static_cast<float>(m_Audio->VoiceTime(m_Voice)) : m_StartTime;
}
// Does not move a playing voice; the value is used by the next Play.
void AudioSource::SetTime(float seconds) { m_StartTime = std::max(0.0f, seconds); }
// A playing voice keeps its old clip until the next Play.
void AudioSource::SetClip(std::string n) { clip = std::move(n); }
void AudioSource::SetPitch(float p) {
  pitch = p;
  Update();
}
void AudioSource::SetVolume(float v) {
  volume = v;
  Update();
}

// Comparing with the last sent values avoids taking the mixer's lock each time nothing has
// changed. The setters call this to apply a change at once.
void AudioSource::Update() {
  // Fields changed by game code reach the playing voice.
  if (!m_Audio || m_Voice < 0) return;
  if (volume != m_SentVolume || pitch != m_SentPitch || loop != m_SentLoop) {
    m_Audio->SetVoiceParams(m_Voice, volume, pitch, loop);
    m_SentVolume = volume;
    m_SentPitch = pitch;
    m_SentLoop = loop;
  }
}

// ---------------------------------------------------------------- AudioLowPassFilter

BW_COMPONENT(AudioLowPassFilter, order::Default) { t.Field("cutoffFrequency", &AudioLowPassFilter::cutoffFrequency); }

void AudioLowPassFilter::SetCutoff(float hz) {
  cutoffFrequency = hz;
  Update();
}

void AudioLowPassFilter::OnEnable() {
  m_Audio = &Audio::Of(scene());
  // AddFilter reads the current cutoff, so it counts as sent; this also covers changes made while
  // disabled.
  m_Sent = cutoffFrequency;
  m_Audio->AddFilter(this);
}

void AudioLowPassFilter::OnDisable() {
  if (m_Audio) m_Audio->RemoveFilter(this);
}

// A disabled filter is not in the Audio's list, so its changes wait for OnEnable.
void AudioLowPassFilter::Update() {
  if (m_Audio && isActiveAndEnabled() && cutoffFrequency != m_Sent) {
    m_Sent = cutoffFrequency;
    m_Audio->FilterChanged();
  }
}

}  // namespace bw
