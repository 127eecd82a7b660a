/*
 * Turns ticker counts into classified beat ticks and keeps the music's pitch in step with the
 * ticker's rate. Awake copies the loop, loads the music and subscribes to the ticker; from then on
 * each count passes through OnTickerTick to BeatTick, which gathers the notes, eases the speed and
 * raises the event. Play, Pause and Stop act on the ticker and the audio source together, with
 * m_MusicPaused deciding whether the next Play resumes or starts again.
 */
#include "prototypes/beat/beat_manager_old.h"

#include "platform/base/log.h"
#include "platform/io/audio.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

BeatManagerOld* BeatManagerOld::instance = nullptr;

const char* BeatTypeName(BeatType t) {
  switch (t) {
    case BeatType::TICK: return "TICK";
    case BeatType::BEAT: return "BEAT";
    case BeatType::BAR: return "BAR";
    case BeatType::PATTERN: return "PATTERN";
    case BeatType::LOOP: return "LOOP";
  }
  return "TICK";
}

void BeatManagerOld::Awake() {
  // An earlier manager that is still alive keeps the shared pointer; a dead one is replaced.
  if (instance && instance != this && instance->IsAlive())
    scene().Destroy(this);
  else
    instance = this;
  if (!ticker) {
    // Nothing here works without the clock.
    log::Error("BeatManagerOld need Ticker");
    return;
  }
  LoadMusicPack();
  if (loopAsset) {
    // The running game arranges and edits its own copy, never the asset.
    Loop* copy = loopAsset->Clone(&transform());
    // The asset's name has to be read before loopAsset is pointed at the copy on the next line.
    copy->gameObject().SetName(loopAsset->name() + " (running)");
    loopAsset.Reset(copy);
    copy->InstantiatePatterns();
    ticker->EnableTickCountLoop(copy->LenLoop());
  } else {
    log::Error("BeatManagerOld on " + name() + " has no loopAsset");
  }
  m_TickSub = ticker->OnTickEvent.Subscribe([this](SimpleTicker* s, int tick) { OnTickerTick(s, tick); });
}

void BeatManagerOld::OnDestroy() {
  // The subscribed lambda holds a raw this, so it must be removed before the manager goes away.
  if (ticker && m_TickSub) ticker->OnTickEvent.Unsubscribe(m_TickSub);
  m_TickSub = 0;
  if (instance == this) instance = nullptr;
}

void BeatManagerOld::LoadMusicPack() {
  if (BGMPack) {
    if (!m_BGMAudioSource) {
      AudioSource* src = gameObject().GetComponent<AudioSource>();
      if (!src) {
        src = gameObject().AddComponent<AudioSource>();
        src->Stop();  // a fresh source plays on enable; the music waits for Play()
      }
      m_BGMAudioSource.Reset(src);
    }
    AudioSource* src = m_BGMAudioSource.get();
    src->loop = true;
    src->playOnAwake = false;
    src->group = AudioGroup::BGM;
    src->SetClip(BGMPack->audioClip);
    src->SetVolume(BGMPack->volume);
    src->SetTime(BGMPack->firstBeatTime);
    m_BPM = BGMPack->BPM;
  }
  // At 120 BPM this is 120 * 16 / 60 = 32 ticks a second. Without a pack, the m_BPM already set on
  // the component is used.
  if (ticker) ticker->SetTickFrequent(m_BPM * 16 / 60);
  // Jumps straight to the target instead of easing, and also gives the pitch to a source that was
  // only just found or added.
  SetPlaySpeed(m_targetPlaySpeed);
}

void BeatManagerOld::OnTickerTick(SimpleTicker*, int tickCount) {
  // Values below 1 count as 1, which keeps the modulo from dividing by zero. With 4, ticker counts
  // 0, 4 and 8 become beat ticks 0, 1 and 2.
  const int every = baseBeatCount < 1 ? 1 : baseBeatCount;
  if (tickCount % every == 0) BeatTick(tickCount / every);
}

void BeatManagerOld::BeatTick(int beatCount) {
  // Refilled before the event is raised, so listeners can read this tick's notes, with the track
  // number as the index.
  curTickNotes.clear();
  Loop* loop = loopAsset.get();
  if (loop)
    for (int track = 0; track < loop->trackNum; ++track) curTickNotes.push_back(loop->GetNotes(track, beatCount));

  BeatType type = BeatType::TICK;
  if (loop && loop->introPattern) {
    const Pattern& intro = *loop->introPattern;
    // Zero sizes are scene errors; they never classify.
    auto multiple = [beatCount](int len) { return len > 0 && beatCount % len == 0; };
    // The longest length is tested first because a loop start is usually a multiple of the shorter
    // lengths too; tick 0 is a multiple of every positive length and so counts as LOOP.
    if (multiple(loop->LenLoop())) type = BeatType::LOOP;
    else if (multiple(intro.LenPattern())) type = BeatType::PATTERN;
    else if (multiple(intro.LenBar())) type = BeatType::BAR;
    else if (multiple(intro.sixteenthNotesPerBeat)) type = BeatType::BEAT;
  }
  if (type > BeatType::TICK) {
    // Closes a fixed share of the remaining gap on each beat: at a rate of 0.35, going from 1 to 2
    // gives 1.35, then 1.5775.
    SetPlaySpeed(m_PlaySpeed + speedRatePerBeat * (m_targetPlaySpeed - m_PlaySpeed));
    ++m_Beats;
  }
  ++m_BeatTicks;
  // Stored before the event, so lastBeat() already matches it inside a handler.
  m_Last = BeatTickEventArgs{beatCount, type};
  OnBeatTick(m_Last);
}

void BeatManagerOld::SetPlaySpeed(float speed) {
  m_PlaySpeed = speed;
  if (ticker) ticker->tickRate = speed;
  if (AudioSource* src = m_BGMAudioSource.get()) src->SetPitch(speed);
}

void BeatManagerOld::SetTargetPlaySpeed(float speed, bool instantly) {
  m_targetPlaySpeed = speed;
  // Otherwise the speed moves only as BeatTick reaches beats, so it stays put while no ticks
  // arrive.
  if (instantly) SetPlaySpeed(speed);
}

void BeatManagerOld::ReInitMusic() {
  LoadMusicPack();
  if (ticker) ticker->SyncTickCount(0);
}

void BeatManagerOld::Play() {
  if (ticker) ticker->StartTicker();
  if (AudioSource* src = m_BGMAudioSource.get()) {
    if (m_MusicPaused) {
      src->UnPause();
    } else {
      if (BGMPack) src->SetTime(BGMPack->firstBeatTime);
      src->Play();
    }
  }
  m_MusicPaused = false;
}

void BeatManagerOld::Pause() {
  if (ticker) ticker->PauseTicker();
  // The flag is set only if music was really playing; otherwise the next Play would try to unpause
  // a source that was never paused here.
  if (AudioSource* src = m_BGMAudioSource.get(); src && src->isPlaying()) {
    src->Pause();
    m_MusicPaused = true;
  }
}

void BeatManagerOld::Stop() {
  if (ticker) ticker->StopTicker();
  if (AudioSource* src = m_BGMAudioSource.get()) src->Stop();
  m_MusicPaused = false;
}

BW_COMPONENT(MusicPack, order::Default) {
  BW_FIELDS(t, packName, audioClip, BPM, firstBeatTime, volume);
}

BW_COMPONENT(BeatManagerOld, order::Default) {
  BW_FIELDS(t, ticker, loopAsset, speedRatePerBeat, baseBeatCount, BGMPack, m_BPM, m_targetPlaySpeed,
               m_PlaySpeed, m_BGMAudioSource);
  t.Operation("Play", &BeatManagerOld::Play);
  t.Operation("Pause", &BeatManagerOld::Pause);
  t.Operation("Stop", &BeatManagerOld::Stop);
  t.Operation("ReInitMusic", &BeatManagerOld::ReInitMusic);
}

}  // namespace bw
