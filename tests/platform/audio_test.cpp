// The mixer: decibel parameters, silence at -80 dB, the master low-pass, play speed,
// the synthesised clips and WAV loading. Samples are pulled from the silent device.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/base/log.h"
#include "platform/io/audio.h"
#include "support/captured_stderr.h"

namespace bw {
namespace {

// Registers generated sine clips, plays them from sources in a fresh scene and measures the
// samples the mixer hands back. Tone makes a clip, Fixture holds the scene and starts sources, and
// Rms reduces a stretch of output to one loudness figure. Pulling samples also moves playback on,
// so tests usually draw and drop a short block after a change before they measure. Clips are
// registered by name outside a scene, which lets a test create one before its Fixture.
constexpr int kRate = AudioClip::kSampleRate;

// The peak is 0.5, so the expected RMS is 0.5 / sqrt(2), about 0.354. A whole number of cycles,
// such as 440 Hz for 1 s or 500 Hz for 0.05 s (25 cycles), lets the clip loop without a jump.
std::shared_ptr<const AudioClip> Tone(const std::string& name, double hz, double seconds) {
  auto c = std::make_shared<AudioClip>();
  c->name = name;
  c->samples.resize(static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < c->samples.size(); ++i)
    c->samples[i] = static_cast<float>(0.5 * std::sin(6.283185307179586 * hz * static_cast<double>(i) / kRate));
  Audio::RegisterClip(c);
  return c;
}

// Takes one float per frame and consumes the audio it measures, so two calls look at successive
// stretches. frames must be above zero because it divides the sum.
float Rms(Audio& a, int frames) {
  std::vector<float> buf(static_cast<size_t>(frames));
  a.Mix(buf.data(), frames);
  double s = 0;
  for (float v : buf) s += static_cast<double>(v) * v;
  return static_cast<float>(std::sqrt(s / frames));
}

struct Fixture {
  Scene scene;
  Audio& audio = Audio::Of(scene);
  // Starts playing at once and loops by default, so a measurement may run longer than the clip.
  AudioSource* Source(const std::string& clip, AudioGroup g, bool loop = true) {
    GameObject* o = scene.CreateObject("Source " + clip);
    auto* s = o->AddComponent<AudioSource>();
    s->clip = clip;
    s->group = g;
    s->loop = loop;
    s->Play();
    return s;
  }
};

TEST(Audio, ParametersAreSetAndReadInDecibelsAndUnknownOnesRefused) {
  Fixture f;
  float v = 1;
  ASSERT_TRUE(f.audio.GetFloat("BGMVolume", v));
  EXPECT_EQ(v, 0.0f);
  EXPECT_TRUE(f.audio.SetFloat("BGMVolume", -10));
  EXPECT_TRUE(f.audio.SetFloat("SFXVolume", -20.5f));
  ASSERT_TRUE(f.audio.GetFloat("BGMVolume", v));
  EXPECT_EQ(v, -10.0f);
  ASSERT_TRUE(f.audio.GetFloat("SFXVolume", v));
  EXPECT_EQ(v, -20.5f);
  EXPECT_TRUE(f.audio.SetFloat("SFXVolume", -INFINITY));  // a slider at 0
  ASSERT_TRUE(f.audio.GetFloat("SFXVolume", v));
  EXPECT_TRUE(std::isinf(v));
  EXPECT_FALSE(f.audio.SetFloat("Volume", 0));
  EXPECT_FALSE(f.audio.GetFloat("bgmvolume", v));
  EXPECT_FALSE(f.audio.SetFloat("BGMVolume", NAN));
  ASSERT_TRUE(f.audio.GetFloat("BGMVolume", v));
  EXPECT_EQ(v, -10.0f);  // unchanged by the refused NaN
  EXPECT_FLOAT_EQ(Audio::DecibelsToGain(0), 1.0f);
  EXPECT_NEAR(Audio::DecibelsToGain(-20), 0.1f, 1e-6f);
  // Gain is 10^(dB/20), which would give 0.0001 here; the floor makes it exactly zero.
  EXPECT_EQ(Audio::DecibelsToGain(-80), 0.0f);
}

TEST(Audio, GroupVolumeScalesItsSourcesAndMinus80IsSilence) {
  Fixture f;
  Tone("t440", 440, 1.0);
  f.Source("t440", AudioGroup::SFX);
  Rms(f.audio, 1024);  // let the gain ramp settle
  float full = Rms(f.audio, 4410);
  // 0.1 s holds 44 whole cycles of 440 Hz, so the window does not skew the figure.
  EXPECT_NEAR(full, 0.5f / std::sqrt(2.0f), 0.01f);

  f.audio.SetFloat("SFXVolume", -20);
  Rms(f.audio, 1024);
  EXPECT_NEAR(Rms(f.audio, 4410) / full, 0.1f, 0.005f);

  f.audio.SetFloat("SFXVolume", -80);
  Rms(f.audio, 1024);
  std::vector<float> buf(4410);
  f.audio.Mix(buf.data(), 4410);
  for (float s : buf) ASSERT_EQ(s, 0.0f);

  f.audio.SetFloat("SFXVolume", -79);  // just above the floor is quiet, not silent
  Rms(f.audio, 1024);
  EXPECT_GT(Rms(f.audio, 4410), 0.0f);

  // Music is its own group: SFX at the floor does not touch it.
  f.audio.SetFloat("SFXVolume", -80);
  Tone("t220", 220, 1.0);
  f.Source("t220", AudioGroup::BGM);
  Rms(f.audio, 1024);
  // The same peak at 220 Hz gives the same RMS, here over 22 whole cycles, while the SFX source
  // plays on unheard.
  EXPECT_NEAR(Rms(f.audio, 4410), full, 0.02f);
  f.audio.SetFloat("MasterVolume", -80);
  Rms(f.audio, 1024);
  EXPECT_EQ(Rms(f.audio, 4410), 0.0f);
}

TEST(Audio, TheLowPassFilterMufflesHighTonesAndKeepsLowOnes) {
  struct Case {
    double hz;
    float minRatio, maxRatio;
  } cases[] = {{12000, 0.0f, 0.03f}, {200, 0.95f, 1.05f}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.hz);
    Fixture f;
    std::string name = "lp" + std::to_string(static_cast<int>(c.hz));
    Tone(name, c.hz, 1.0);
    f.Source(name, AudioGroup::SFX);
    GameObject* muffler = f.scene.CreateObject("Muffler");
    auto* lp = muffler->AddComponent<AudioLowPassFilter>();
    EXPECT_FLOAT_EQ(lp->cutoffFrequency, 5000);
    lp->SetEnabled(false);
    Rms(f.audio, 1024);
    float open = Rms(f.audio, 8820);
    lp->SetCutoff(1000);
    lp->SetEnabled(true);
    Rms(f.audio, 2048);  // past the filter's settling
    float muffled = Rms(f.audio, 8820);
    // 12000 Hz lies about 3.6 octaves above the cutoff. A first-order slope would leave roughly a
    // tenth of it, so the 0.03 limit asks for a steeper one.
    EXPECT_GE(muffled / open, c.minRatio);
    EXPECT_LE(muffled / open, c.maxRatio);
    lp->SetEnabled(false);  // enabled is muffled; disabled is clear again
    Rms(f.audio, 1024);
    EXPECT_NEAR(Rms(f.audio, 8820) / open, 1.0f, 0.02f);
  }
}

TEST(Audio, DoublingThePitchHalvesTheClipsDuration) {
  Tone("half_second", 300, 0.5);
  for (float pitch : {1.0f, 2.0f}) {
    SCOPED_TRACE(pitch);
    Fixture f;
    AudioSource* s = f.Source("half_second", AudioGroup::SFX, false);
    s->SetPitch(pitch);
    s->Play();
    // Pitch 1 needs 22050 output frames and pitch 2 needs 11025.
    const int expected = static_cast<int>(0.5 * kRate / pitch);
    // Stops 200 frames short of the end, so the next 400 must cross it.
    std::vector<float> buf(static_cast<size_t>(expected - 200));
    f.audio.Mix(buf.data(), static_cast<int>(buf.size()));
    EXPECT_TRUE(s->isPlaying());
    // playTime counts seconds of the clip, not of output: at pitch 2, 10825 frames read 0.491 s.
    EXPECT_NEAR(s->playTime(), (expected - 200) * pitch / kRate, 1e-3);
    buf.assign(400, 0);
    f.audio.Mix(buf.data(), 400);
    EXPECT_FALSE(s->isPlaying());
  }
}

TEST(Audio, ALoopingSourceKeepsPlayingAndStopEndsIt) {
  Fixture f;
  Tone("short", 500, 0.05);
  AudioSource* s = f.Source("short", AudioGroup::SFX, true);
  EXPECT_GT(Rms(f.audio, kRate / 2), 0.1f);  // ten times its own length
  EXPECT_TRUE(s->isPlaying());
  s->Stop();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(Rms(f.audio, 1024), 0.0f);
  EXPECT_TRUE(s->Invoke("Play"));
  EXPECT_TRUE(s->isPlaying());
  EXPECT_FALSE(s->Invoke("Explode"));
}

TEST(Audio, SilentDeviceAdvancesPlaybackWithTheGame) {
  Fixture f;
  Tone("one_second", 300, 1.0);
  AudioSource* s = f.Source("one_second", AudioGroup::SFX, false);
  // No Mix call here: running the scene is what moves playback. 30 frames make 0.5 s, and the 40
  // after them pass the 1 s end.
  for (int i = 0; i < 30; ++i) f.scene.RunFrame(1.0f / 60);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->playTime(), 0.5, 0.01);
  for (int i = 0; i < 40; ++i) f.scene.RunFrame(1.0f / 60);
  EXPECT_FALSE(s->isPlaying());
}

// A silent device moves voices on by position instead of mixing: after every frame each
// voice is where mixing the same samples would have left it, playing or not.
TEST(Audio, SilentAdvanceKeepsEveryVoiceWhereMixingWouldHaveIt) {
  struct Case {
    const char* name;
    double seconds;  // clip length
    float pitch;
    bool loop;
    double start;  // seconds into the clip
  } cases[] = {
      {"whole steps, looping", 0.3, 1.0f, true, 0},
      {"whole steps to the end", 0.2, 1.0f, false, 0},
      {"whole steps from near the end", 0.3, 1.0f, true, 0.299},
      {"a clip shorter than a frame, looping", 0.004, 1.0f, true, 0},
      {"fractional steps, looping", 0.25, 1.37f, true, 0.01},
      {"slow fractional steps to the end", 0.05, 0.37f, false, 0},
      {"twice as fast to the end", 0.1, 2.0f, false, 0},
      {"stopped by a zero pitch", 0.1, 0.0f, true, 0},
  };
  for (const Case& c : cases) {
    auto clip = Tone(std::string("adv ") + c.name, 330, c.seconds);
    Scene silent, mixed;
    Audio& a = Audio::Of(silent);  // advanced by EndOfFrame
    Audio& b = Audio::Of(mixed);   // mixed sample by sample
    const int va = a.CreateVoice(), vb = b.CreateVoice();
    a.PlayVoice(va, clip, AudioGroup::SFX, 1, c.pitch, c.loop, c.start);
    b.PlayVoice(vb, clip, AudioGroup::SFX, 1, c.pitch, c.loop, c.start);
    silent.time().unscaledDeltaTime = 1.0f / 60;
    double pending = 0;
    std::vector<float> buf;
    for (int frame = 0; frame < 40; ++frame) {
      a.EndOfFrame(silent);
      pending += static_cast<double>(1.0f / 60) * kRate;  // what the silent device counts
      const int n = static_cast<int>(pending);
      pending -= n;
      buf.resize(static_cast<size_t>(n));
      b.Mix(buf.data(), n);
      ASSERT_EQ(a.VoicePlaying(va), b.VoicePlaying(vb)) << c.name << " frame " << frame;
      ASSERT_EQ(a.VoiceTime(va), b.VoiceTime(vb)) << c.name << " frame " << frame;
    }
  }
}

TEST(Audio, MusicOnASilentDeviceKeepsItsTimingUnmade) {
  // Played silently without being made; its loop and its end keep the clip's length.
  Fixture f;
  AudioSource* once = f.Source("bgm", AudioGroup::BGM, false);
  AudioSource* loop = f.Source("bgm_final", AudioGroup::BGM, true);
  const float length = Audio::FindClip("bgm")->duration();  // made here, for the comparison
  ASSERT_GT(length, 5.0f);
  const int frames = static_cast<int>(length * 60) + 30;
  for (int i = 0; i < frames; ++i) f.scene.RunFrame(1.0f / 60);
  EXPECT_FALSE(once->isPlaying()) << "ended on time";
  EXPECT_TRUE(loop->isPlaying());
  EXPECT_LT(loop->playTime(), Audio::FindClip("bgm_final")->duration());
  // A test pulling samples hears the music after all.
  loop->Play();
  EXPECT_GT(Rms(f.audio, 4410), 0.01f);
}

TEST(Audio, BuiltInClipsExistAreAudibleAndStayInRange) {
  for (const std::string& name : Audio::BuiltInClipNames()) {
    SCOPED_TRACE(name);
    auto c = Audio::FindClip(name);
    ASSERT_NE(c, nullptr);
    ASSERT_GT(c->samples.size(), 100u);
    float peak = 0;
    for (float v : c->samples) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.05f);
    EXPECT_LE(peak, 1.0f);
  }
  for (const char* needed : {"bgm", "jump", "bloom", "fall", "goal", "click"}) EXPECT_NE(Audio::FindClip(needed), nullptr);
  // The music loops without a seam: its end runs into its start.
  auto bgm = Audio::FindClip("bgm");
  EXPECT_GT(bgm->duration(), 8.0f);
  float maxStep = 0;
  // Finds the largest step between neighbouring samples; the wrap from last to first may not
  // exceed it, or the loop would click.
  for (size_t i = 1; i < bgm->samples.size(); ++i)
    maxStep = std::max(maxStep, std::fabs(bgm->samples[i] - bgm->samples[i - 1]));
  EXPECT_LE(std::fabs(bgm->samples.front() - bgm->samples.back()), maxStep);
  EXPECT_EQ(Audio::FindClip("no such clip"), nullptr);
}

// A silent device plays built-in clips by their length alone; that length must be the
// made clip's, or sounds would end early or late in a run without sound.
TEST(Audio, BuiltInLengthsAreKnownWithoutMakingTheClips) {
  for (const std::string& name : Audio::BuiltInClipNames()) {
    auto c = Audio::FindClip(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(Audio::BuiltInLength(name), c->samples.size()) << name;
  }
  EXPECT_EQ(Audio::BuiltInLength("no such clip"), 0u);
}

TEST(Audio, WavFilesAreConvertedToMono44100) {
  // 0.25 s of 16-bit stereo at 22050 Hz, written by hand.
  std::string path = std::filesystem::temp_directory_path() / ("bw_audio_" + std::to_string(::getpid()) + ".wav");
  const int rate = 22050, frames = rate / 4;
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  // Counts the 36 header bytes that follow this field plus 5512 frames of 4 bytes, 22084 in all.
  u32(36 + frames * 4);
  out.write("WAVEfmt ", 8);
  u32(16);
  // PCM, two channels, then rate, bytes per second (88200), bytes per frame and bits per sample.
  u16(1);
  u16(2);
  u32(rate);
  u32(rate * 4);
  u16(4);
  u16(16);
  out.write("data", 4);
  u32(frames * 4);
  for (int i = 0; i < frames; ++i) {
    int16_t v = static_cast<int16_t>(8000 * std::sin(6.283185307179586 * 441 * i / rate));
    // Both channels carry the same value, so averaging them to mono keeps the 8000 peak.
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v));
  }
  // Flushes the file before the loader opens it.
  out.close();
  std::string err;
  auto clip = Audio::LoadWav(path, "loaded", err);
  // Removed ahead of the assertion, which would leave the test early on failure.
  std::filesystem::remove(path);
  ASSERT_NE(clip, nullptr) << err;
  EXPECT_NEAR(clip->duration(), 0.25f, 0.01f);
  float peak = 0;
  for (float v : clip->samples) peak = std::max(peak, std::fabs(v));
  EXPECT_NEAR(peak, 8000.0f / 32768.0f, 0.02f);
  EXPECT_EQ(Audio::FindClip("loaded"), clip);

  EXPECT_EQ(Audio::LoadWav("/nonexistent.wav", "x", err), nullptr);
  EXPECT_NE(err.find("/nonexistent.wav"), std::string::npos);
}

// ALSA reports a device it cannot open on stderr by itself; routed, its line is in the log
// (as chatter, which the terminal shows only when verbose) and the terminal stays clean.
TEST(AudioDevice, AlsaErrorsGoToTheLogNotTheTerminal) {
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (!alsa) GTEST_SKIP() << "no ALSA library here";
  using PcmOpen = int (*)(void**, const char*, int, int);
  using PcmClose = int (*)(void*);
  auto open = reinterpret_cast<PcmOpen>(dlsym(alsa, "snd_pcm_open"));
  auto close = reinterpret_cast<PcmClose>(dlsym(alsa, "snd_pcm_close"));
  ASSERT_TRUE(open && close);
  audio::RouteAlsaErrorsToTheLog();
  CapturingLogSink logs;
  void* pcm = nullptr;
  int result = 0;
  const std::string printed = test::CapturedStderr([&] { result = open(&pcm, "bw_no_such_pcm", 0, 0); });
  if (result == 0) close(pcm);
  EXPECT_NE(result, 0) << "no such device";
  EXPECT_EQ(printed, "");
  bool logged = false;
  for (const LogLine& l : logs.lines())
    if (l.text.rfind("ALSA: ", 0) == 0 && l.text.find("bw_no_such_pcm") != std::string::npos) logged = l.chatter;
  EXPECT_TRUE(logged) << "the line is in the log, as chatter";
  dlclose(alsa);
}

}  // namespace
}  // namespace bw
