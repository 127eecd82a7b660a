// A rhythm clock: evenly spaced ticks of ticker time, which advances by the scaled frame
// time times `tickRate`. At most one tick per check, so after a long frame the ticks
// catch up one per frame.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/scene/core.h"

namespace bw {

// An instance event with arguments: subscribers in subscription order, removed by the
// id Subscribe handed out. Raising walks a snapshot, so handlers may unsubscribe.
template <class... Args>
class MulticastEvent {
 public:
  using Handler = std::function<void(Args...)>;
  int Subscribe(Handler h) {
    m_Handlers.emplace_back(++m_NextId, std::move(h));
    return m_NextId;
  }
  void Unsubscribe(int id) {
    for (size_t i = 0; i < m_Handlers.size(); ++i)
      if (m_Handlers[i].first == id) {
        m_Handlers.erase(m_Handlers.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
  }
  void Raise(Args... args) const {
    auto snapshot = m_Handlers;
    for (auto& h : snapshot) h.second(args...);
  }
  size_t Count() const { return m_Handlers.size(); }

 private:
  std::vector<std::pair<int, Handler>> m_Handlers;
  int m_NextId = 0;
};

class SimpleTicker : public Component {
 public:
  MulticastEvent<SimpleTicker*, int> OnTickEvent;

  float tickFrequent = 0.2f;  // ticks per second of ticker time
  bool useInnerTimer = true;
  bool playOnAwake = true;
  float tickRate = 1;         // ticker time per second of frame time
  bool m_isPaused = false;
  // Ticker time is kept in double: over minutes of play a float sum of frame times
  // drifts by whole ticks.
  double m_lastTickTime = 0;
  double m_pastTime = 0;
  double m_tickGap = 0;
  int m_tickCount = 0;
  int m_tickCountloop = 0;  // tick numbers wrap to 0 at this count; 0 = no wrap
  bool m_pastTimeUpdated = false;

  void StartTicker();
  void PauseTicker() { m_isPaused = true; }
  void StopTicker();
  void ReplayTicker();
  void UpdatePastTime();
  void ForwardCheckTick(double pastTime);
  void EnableTickCountLoop(int loopLength) { m_tickCountloop = loopLength; }
  void DisableTickCountLoop() { m_tickCountloop = 0; }
  void SyncTickCount(int count) { m_tickCount = count - 1; }
  int GetTickCount() const { return m_tickCount; }
  void ResetTickCount() { m_tickCount = 0; }
  void SetTickFrequent(float value);
  bool IsPaused() const { return m_isPaused; }

  void Awake() override;
  void Update() override;
  void LateUpdate() override { m_pastTimeUpdated = false; }
};

}  // namespace bw
