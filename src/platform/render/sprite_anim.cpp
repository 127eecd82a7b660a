/*
 * Plays named sprite frame sequences and keeps a process-wide, mutex-guarded registry of state
 * sets. A player looks a state name up in its own list first, then in the library set, whose
 * shared pointer it keeps once found. Start picks the first state, Update hands the frame's delta
 * to Advance, and Advance turns the accumulated time into a frame index and calls Apply when that
 * index changes, which writes the frame to the SpriteRenderer. The current state is held by name
 * and looked up again on use, so no pointer into the state lists survives between calls.
 */
#include "platform/render/sprite_anim.h"

#include <cmath>
#include <map>
#include <mutex>

#include "platform/base/log.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/render/render_components.h"

namespace bw {

void SpriteAnimationState::Describe(RecordBuilder<SpriteAnimationState>& t) {
  BW_FIELDS(t, name, frames, frameRate, loop);
}

const SpriteAnimationState* SpriteAnimationSet::Find(std::string_view name) const {
  for (auto& s : states)
    if (s.name == name) return &s;
  return nullptr;
}

// ------------------------------------------------------------------ library

namespace {
struct AnimLib {
  std::mutex mu;
  // The transparent comparator lets find take a string_view without building a std::string first.
  std::map<std::string, std::shared_ptr<const SpriteAnimationSet>, std::less<>> sets;
  std::map<std::string, std::function<SpriteAnimationSet()>, std::less<>> generators;
};
AnimLib& Lib() {
  static AnimLib* l = new AnimLib();  // outlives every scene, even at exit
  return *l;
}
}  // namespace

void SpriteAnimationLibrary::Register(const std::string& name, std::vector<SpriteAnimationState> states,
                                      std::string defaultState) {
  auto set = std::make_shared<SpriteAnimationSet>();
  set->states = std::move(states);
  set->defaultState = std::move(defaultState);
  std::lock_guard lk(Lib().mu);
  Lib().sets[name] = std::move(set);
}

void SpriteAnimationLibrary::RegisterGenerator(const std::string& name, std::function<SpriteAnimationSet()> make) {
  std::lock_guard lk(Lib().mu);
  // Dropping the built set makes the next Find run the new generator. Players that already hold
  // the old set keep it through their shared pointer.
  Lib().sets.erase(name);
  Lib().generators[name] = std::move(make);
}

std::shared_ptr<const SpriteAnimationSet> SpriteAnimationLibrary::Find(std::string_view name) {
  std::function<SpriteAnimationSet()> make;
  {
    std::lock_guard lk(Lib().mu);
    if (auto it = Lib().sets.find(name); it != Lib().sets.end()) return it->second;
    auto g = Lib().generators.find(name);
    if (g == Lib().generators.end()) return nullptr;
    // Copied out so it can run after the lock is released, even if the registry entry is replaced
    // meanwhile.
    make = g->second;
  }
  // Built outside the lock: a generator may look up sprites or other sets.
  auto set = std::make_shared<const SpriteAnimationSet>(make ? make() : SpriteAnimationSet{});
  std::lock_guard lk(Lib().mu);
  // When two threads build the same set at once, emplace keeps whichever was stored first, and
  // both callers get that one.
  auto [it, inserted] = Lib().sets.emplace(std::string(name), set);
  return it->second;
}

bool SpriteAnimationLibrary::Has(std::string_view name) {
  std::lock_guard lk(Lib().mu);
  return Lib().sets.count(name) || Lib().generators.count(name);
}

// ------------------------------------------------------------------ player

BW_COMPONENT(SpriteAnimationPlayer, order::Default) {
  BW_FIELDS(t, animationSet, states, defaultState, speed, useUnscaledTime);
}

void SpriteAnimationPlayer::Resolve() {
  if (m_Set || animationSet.empty()) return;
  m_Set = SpriteAnimationLibrary::Find(animationSet);
  if (!m_Set && !m_Resolved) {
    m_Resolved = true;  // warn once; keep looking in case the set is registered later
    log::Warning("SpriteAnimationPlayer on \"" + name() + "\": unknown animation set \"" + animationSet + "\"");
  }
}

const SpriteAnimationState* SpriteAnimationPlayer::FindState(std::string_view n) const {
  for (auto& s : states)
    if (s.name == n) return &s;
  // A const lookup may be the first to need the library set, so constness is cast away to fill the
  // m_Set cache.
  const_cast<SpriteAnimationPlayer*>(this)->Resolve();
  return m_Set ? m_Set->Find(n) : nullptr;
}

bool SpriteAnimationPlayer::HasState(std::string_view n, int layer) const {
  return layer == 0 && FindState(n) != nullptr;
}

SpriteRenderer* SpriteAnimationPlayer::target() { return gameObject().GetComponent<SpriteRenderer>(); }

void SpriteAnimationPlayer::Play(std::string_view n, bool restart) {
  const SpriteAnimationState* st = FindState(n);
  if (!st) {
    // Only the last missing name is remembered, so asking for two unknown names in turn logs each
    // time.
    if (m_Missing != n) {
      m_Missing = std::string(n);
      log::Warning("SpriteAnimationPlayer on \"" + name() + "\": no state \"" + m_Missing + "\"");
    }
    return;
  }
  if (!restart && m_Current == n) return;
  m_Current = std::string(n);
  m_Time = 0;
  m_Loops = 0;
  m_Frame = 0;
  // Called directly because Advance redraws only when the index changes, and m_Frame has just been
  // set to 0.
  Apply();
}

float SpriteAnimationPlayer::normalizedTime() const {
  const SpriteAnimationState* st = FindState(m_Current);
  if (!st) return 0;
  float dur = st->duration();
  // No frames or a non-positive rate gives a zero duration, which must not be divided by.
  if (dur <= 0) return st->loop ? 0.0f : 1.0f;
  // With 8 frames at 4 per second a cycle lasts 2 s, so two loops plus 0.5 s give 2.25.
  if (st->loop) return static_cast<float>(m_Loops) + m_Time / dur;
  return std::min(1.0f, m_Time / dur);
}

bool SpriteAnimationPlayer::isFinished() const {
  const SpriteAnimationState* st = FindState(m_Current);
  return st && !st->loop && m_Time >= st->duration();
}

void SpriteAnimationPlayer::Advance(float dt) {
  const SpriteAnimationState* st = FindState(m_Current);
  // Written as !(dt > 0) so that NaN is turned away along with zero and negative steps.
  if (!st || !(dt > 0)) return;
  int frames = st->frameCount();
  if (frames == 0) return;
  float dur = st->duration();
  m_Time += dt * std::max(0.0f, speed);
  if (st->loop && dur > 0) {
    // Kept inside one cycle so hours of idling do not lose float precision.
    while (m_Time >= dur) {
      m_Time -= dur;
      ++m_Loops;
    }
  }
  // At 12 frames per second a time of 0.3 s gives floor(3.6), frame 3. A one-shot's time runs on
  // past its duration, so its index is held at the last frame below.
  int idx = st->frameRate > 0 ? static_cast<int>(std::floor(m_Time * st->frameRate)) : 0;
  idx = st->loop ? idx % frames : std::min(idx, frames - 1);
  if (idx < 0) idx = 0;
  if (idx != m_Frame) {
    m_Frame = idx;
    Apply();
  }
}

void SpriteAnimationPlayer::Apply() {
  const SpriteAnimationState* st = FindState(m_Current);
  SpriteRenderer* r = target();
  if (!st || !r) return;
  int frames = st->frameCount();
  if (frames == 0) return;
  size_t i = static_cast<size_t>(std::clamp(m_Frame, 0, frames - 1));
  // frameCount makes the same choice between the two lists, so the clamped index fits whichever is
  // used here.
  if (!st->frameSprites.empty()) r->SetSprite(st->frameSprites[i]);
  else r->sprite = st->frames[i];
}

void SpriteAnimationPlayer::Awake() { Resolve(); }

void SpriteAnimationPlayer::Start() {
  // A state played before Start runs is kept rather than replaced by the default.
  if (!m_Current.empty()) return;
  std::string first = defaultState;
  if (first.empty() && !states.empty()) first = states.front().name;
  Resolve();
  if (first.empty() && m_Set) first = !m_Set->defaultState.empty() ? m_Set->defaultState
                                     : !m_Set->states.empty()       ? m_Set->states.front().name
                                                                    : std::string();
  if (!first.empty()) Play(first);
}

void SpriteAnimationPlayer::Update() { Advance(useUnscaledTime ? time().unscaledDeltaTime : time().deltaTime); }

bool SpriteAnimationPlayer::Invoke(std::string_view op) {
  // Timeline signals and UI controls can start a state by its name; the names are data,
  // so they cannot be declared operations.
  if (!HasState(op)) return Component::Invoke(op);
  // Restarting lets a repeated signal replay a state that is already current.
  Play(op, true);
  return true;
}

}  // namespace bw
