/*
 * Adds scaled frame time to a running clock and raises OnTickEvent when a full gap has passed
 * since the last tick. Update drives this while the inner timer is on; otherwise outside code has
 * to call ForwardCheckTick with its own time. Pausing keeps the clock and the count, while
 * StopTicker rewinds both.
 */
#include "prototypes/beat/simple_ticker.h"

#include <cstdint>

#include "platform/base/log.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

void SimpleTicker::Awake() {
  if (playOnAwake)
    StartTicker();
  else
    StopTicker();
}

void SimpleTicker::StopTicker() {
  m_isPaused = true;
  // A frequency of 0 gets a gap so long that ticks practically stop, instead of a division by
  // zero.
  m_tickGap = tickFrequent == 0 ? 100000000.0 : 1.0 / tickFrequent;
  // The count is raised before the event, so the first tick after a stop is number 0.
  m_tickCount = -1;
  // The first tick falls at ticker time 0.
  m_lastTickTime = -0.000001 - m_tickGap;
  m_pastTime = 0;
}

void SimpleTicker::StartTicker() {
  if (!m_isPaused) return;
  m_isPaused = false;
  if (m_pastTimeUpdated) {
    m_pastTime += static_cast<double>(time().deltaTime) * tickRate;
    m_pastTimeUpdated = true;
    ForwardCheckTick(m_pastTime);
  }
}

void SimpleTicker::ReplayTicker() {
  StopTicker();
  StartTicker();
}

void SimpleTicker::UpdatePastTime() {
  m_pastTime += static_cast<double>(time().deltaTime) * tickRate;
  m_pastTimeUpdated = true;
}

void SimpleTicker::Update() {
  if (!useInnerTimer || m_isPaused) return;
  UpdatePastTime();
  ForwardCheckTick(m_pastTime);
}

void SimpleTicker::ForwardCheckTick(double pastTime) {
  if (pastTime - m_lastTickTime < m_tickGap) return;
  long long next = static_cast<long long>(m_tickCount) + 1;
  // With a loop of 4, tick 3 is followed by 0. Testing for "at least" also catches a count already
  // beyond a newly shortened loop, and the wider type lets the step past INT32_MAX be seen before
  // it overflows.
  if ((m_tickCountloop != 0 && next >= m_tickCountloop) || next < 0 || next > INT32_MAX) next = 0;
  m_tickCount = static_cast<int>(next);
  // Moves by one gap and not to the current time, so a late check does not shift the ticks after
  // it.
  m_lastTickTime += m_tickGap;
  OnTickEvent.Raise(this, m_tickCount);
}

void SimpleTicker::SetTickFrequent(float value) {
  tickFrequent = value;
  if (value == 0) {
    log::Error(name() + "'s tick frequent cant become 0!");
    m_tickGap = 1;
    return;
  }
  m_tickGap = 1.0 / value;
}

BW_COMPONENT(SimpleTicker, order::Default) {
  BW_FIELDS(t, tickFrequent, useInnerTimer, playOnAwake, tickRate);
  t.Operation("StartTicker", &SimpleTicker::StartTicker);
  t.Operation("PauseTicker", &SimpleTicker::PauseTicker);
  t.Operation("StopTicker", &SimpleTicker::StopTicker);
  t.Operation("ReplayTicker", &SimpleTicker::ReplayTicker);
}

}  // namespace bw
