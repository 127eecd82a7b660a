// Runs a music loop from a ticker: the ticker's rate follows the music's tempo (16 ticks
// per beat), the play speed eases towards a target on every beat and drives both the
// ticker and the music's pitch, and every beat tick is classified (tick, beat, bar,
// pattern, loop start) and raised with the notes that start there.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/core.h"
#include "prototypes/beat/loop.h"
#include "prototypes/beat/simple_ticker.h"

namespace bw {

class AudioSource;

enum class BeatType : int { TICK = 0, BEAT = 1, BAR = 2, PATTERN = 3, LOOP = 4 };
const char* BeatTypeName(BeatType t);

struct BeatTickEventArgs {
  int tick = 0;
  BeatType type = BeatType::TICK;
};

// A piece of music (a data asset).
class MusicPack : public Component {
 public:
  std::string packName = "未命名";
  std::string audioClip;  // clip name (built-in, synthesised or a registered WAV)
  float BPM = 120;
  float firstBeatTime = 0;  // seconds into the clip where the first beat falls
  float volume = 1;
};

class BeatManagerOld : public Component {
 public:
  static BeatManagerOld* instance;

  Ref<SimpleTicker> ticker;
  MulticastEvent<BeatManagerOld*, BeatTickEventArgs> beatTickEvent;
  Ref<Loop> loopAsset;  // replaced on creation by the running copy
  float speedRatePerBeat = 0.35f;
  int baseBeatCount = 1;  // ticker ticks per beat tick
  Ref<MusicPack> BGMPack;
  float m_BPM = 120;
  float m_targetPlaySpeed = 1;
  float m_PlaySpeed = 1;
  Ref<AudioSource> m_BGMAudioSource;
  std::vector<std::vector<Note>> curTickNotes;

  void LoadMusicPack();
  void OnTickerTick(SimpleTicker* sender, int tickCount);
  void BeatTick(int beatCount);
  virtual void OnBeatTick(const BeatTickEventArgs& e) { beatTickEvent.Raise(this, e); }
  void SetPlaySpeed(float speed);
  void SetTargetPlaySpeed(float speed, bool instantly);
  float GetTargetPlaySpeed() const { return m_targetPlaySpeed; }
  void ReInitMusic();
  void Play();
  void Pause();
  void Stop();

  // What the last beat tick was, and how many ticks and beats (beat or larger) ran.
  const BeatTickEventArgs& lastBeat() const { return m_Last; }
  long long beatTickCount() const { return m_BeatTicks; }
  long long beatCount() const { return m_Beats; }

  void Awake() override;
  void OnDestroy() override;

 private:
  int m_TickSub = 0;
  bool m_MusicPaused = false;
  BeatTickEventArgs m_Last;
  long long m_BeatTicks = 0, m_Beats = 0;
};

}  // namespace bw
