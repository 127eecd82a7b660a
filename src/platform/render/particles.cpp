/*
 * Simulates and draws a pooled 2D particle effect. Update passes a scaled or unscaled frame time
 * to Simulate, which moves and ages the live particles, drops the expired ones, and then lets
 * bursts and the steady rate add new ones through Spawn. Emit reaches Spawn directly, so it works
 * even when the emitter isn't playing. Render changes nothing in the simulation: it turns the pool
 * into screen quads and hands them over in one DrawSprites call.
 */
#include "platform/render/particles.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

void ParticleBurst::Describe(RecordBuilder<ParticleBurst>& t) {
  BW_FIELDS(t, time, count);
}

BW_COMPONENT(ParticleEmitter, order::Default) {
  BW_FIELDS(t, playOnAwake, loop, duration, rate, bursts, maxParticles, lifetime, speed, direction, spread,
               shapeRadius, gravity, drag, startSize, sizeOverLife, startColor, colorOverLife, sprite,
               additive, worldSpace, useUnscaledTime, seed);
  t.Enum("stopAction", &ParticleEmitter::stopAction, {{"None", 0}, {"Disable", 1}, {"Destroy", 2}});
  t.Field("sortingLayer", static_cast<int ParticleEmitter::*>(&ParticleEmitter::sortingLayer));
  t.Field("sortingOrder", static_cast<int ParticleEmitter::*>(&ParticleEmitter::sortingOrder));
  t.Operation("Play", &ParticleEmitter::Play);
  // Passes false so that particles already in flight live out their time.
  t.Operation("Stop", [](ParticleEmitter& p) { p.Stop(false); });
  t.Operation("Clear", &ParticleEmitter::Clear);
}

namespace {
// A pair with y not above x is a constant: (3, 3) and (3, 0) both give 3, and no random number is
// drawn.
float RangeOf(Random& r, Vec2 v) { return v.y > v.x ? r.Range(v.x, v.y) : v.x; }
}  // namespace

void ParticleEmitter::Awake() {
  if (!m_Seeded) {
    // Seed 0 draws from the global generator; any other value repeats the same sequence. The
    // uint32_t step stops a negative seed from being sign-extended: -1 becomes 4294967295.
    m_Rng.Seed(seed != 0 ? static_cast<uint64_t>(static_cast<uint32_t>(seed)) : Random::Global().NextU64());
    m_Seeded = true;
  }
  m_LastEmitterPos = transform().position().xy();
  if (playOnAwake) Play();
}

void ParticleEmitter::Play() {
  if (!m_Seeded) {
    m_Rng.Seed(seed != 0 ? static_cast<uint64_t>(static_cast<uint32_t>(seed)) : Random::Global().NextU64());
    m_Seeded = true;
  }
  // Simulate walks the bursts with one forward index, so they must be in ascending time; stable
  // keeps equal times in their listed order.
  std::stable_sort(bursts.begin(), bursts.end(),
                   [](const ParticleBurst& a, const ParticleBurst& b) { return a.time < b.time; });
  m_Playing = true;
  m_Time = 0;
  m_RateCarry = 0;
  m_NextBurst = 0;
  m_LastEmitterPos = transform().position().xy();
}

void ParticleEmitter::Stop(bool clear) {
  m_Playing = false;
  if (clear) m_Particles.clear();
}

void ParticleEmitter::Emit(int count) {
  if (!m_Seeded) {
    m_Rng.Seed(seed != 0 ? static_cast<uint64_t>(static_cast<uint32_t>(seed)) : Random::Global().NextU64());
    m_Seeded = true;
  }
  Spawn(count);
}

void ParticleEmitter::Spawn(int n) {
  int room = std::max(0, maxParticles - particleCount());
  // Particles beyond the free room are dropped, not postponed.
  n = std::min(n, room);
  if (n <= 0) return;
  // The pool: room for every particle the emitter may hold, taken once, so bursts and
  // steady emission never allocate while playing.
  if (m_Particles.capacity() < static_cast<size_t>(maxParticles)) m_Particles.reserve(static_cast<size_t>(maxParticles));
  Vec2 o, ax, ay;
  RenderContext::ProjectTransform(transform(), o, ax, ay);
  // Angle of the projected x axis in degrees, so the emission direction turns with the emitter.
  float frame = std::atan2(ax.y, ax.x) * kRad2Deg;
  for (int i = 0; i < n; ++i) {
    Particle p;
    float a = (direction + frame + m_Rng.Range(-spread * 0.5f, spread * 0.5f)) * kDeg2Rad;
    Vec2 dir{std::cos(a), std::sin(a)};
    Vec2 off;
    if (shapeRadius > 0) {
      // The square root spreads points evenly over the disc's area; without it they would crowd
      // the centre. A draw of 0.25 lands at half the radius.
      float ra = m_Rng.Range(0.0f, 2 * kPi), rr = shapeRadius * std::sqrt(m_Rng.Value());
      off = {std::cos(ra) * rr, std::sin(ra) * rr};
    }
    p.pos = o + off;
    p.vel = dir * RangeOf(m_Rng, speed);
    // The floor keeps the age / life division in Render finite.
    p.life = std::max(0.01f, RangeOf(m_Rng, lifetime));
    p.size = std::max(0.0f, RangeOf(m_Rng, startSize));
    m_Particles.push_back(p);
  }
}

void ParticleEmitter::Simulate(float dt) {
  // Also rejects NaN. Returning before m_LastEmitterPos is updated leaves movement made meanwhile
  // to the next real step.
  if (!(dt > 0)) return;
  bool wasAlive = isAlive();
  Vec2 epos = transform().position().xy();
  if (!worldSpace) {
    Vec2 d = epos - m_LastEmitterPos;
    for (auto& p : m_Particles) p.pos += d;
  }
  m_LastEmitterPos = epos;
  // Clamped at zero so that strong drag or a long frame stops a particle instead of reversing it.
  float keep = std::max(0.0f, 1.0f - drag * dt);
  for (auto& p : m_Particles) {
    p.age += dt;
    p.vel += gravity * dt;
    p.vel *= keep;
    p.pos += p.vel * dt;
  }
  m_Particles.erase(std::remove_if(m_Particles.begin(), m_Particles.end(),
                                   [](const Particle& p) { return p.age >= p.life; }),
                    m_Particles.end());
  if (m_Playing) {
    float dur = std::max(duration, 0.01f);
    m_Time += dt;
    // A long frame may cross several cycles; emit for each, bounded.
    for (int guard = 0; guard < 64 && m_Playing; ++guard) {
      // With duration 1 and m_Time 2.5, two passes run the whole burst list and a third fires
      // those up to 0.5.
      float t = std::min(m_Time, dur);
      while (m_NextBurst < bursts.size() && bursts[m_NextBurst].time <= t) Spawn(bursts[m_NextBurst++].count);
      if (m_Time < dur) break;
      m_Time -= dur;
      m_NextBurst = 0;
      if (!loop) {
        m_Playing = false;
        m_Time = 0;
      }
    }
    if (rate > 0) {
      // The fraction carries over: at 0.4 per frame, the third frame reaches 1.2, emits one and
      // keeps 0.2.
      m_RateCarry += rate * dt;
      int n = static_cast<int>(std::floor(m_RateCarry));
      m_RateCarry -= n;
      Spawn(n);
    }
  }
  // Compared with the state before the step, so the action runs on the change and not on every
  // idle frame.
  if (wasAlive && !isAlive()) {
    if (stopAction == ParticleStopAction::Disable) gameObject().SetActive(false);
    else if (stopAction == ParticleStopAction::Destroy) scene().Destroy(&gameObject());
  }
}

void ParticleEmitter::Update() { Simulate(useUnscaledTime ? time().unscaledDeltaTime : time().deltaTime); }

bool ParticleEmitter::WorldBounds(Rect& out) const {
  if (m_Particles.empty()) {
    out = {};
    return true;
  }
  float x0 = m_Particles[0].pos.x, x1 = x0, y0 = m_Particles[0].pos.y, y1 = y0, s = 0;
  for (auto& p : m_Particles) {
    x0 = std::min(x0, p.pos.x);
    x1 = std::max(x1, p.pos.x);
    y0 = std::min(y0, p.pos.y);
    y1 = std::max(y1, p.pos.y);
    s = std::max(s, p.size);
  }
  // A quad reaches half its size from its centre, so this covers growth up to four times.
  float pad = s * 2;  // sizeOverLife may grow a particle
  out = {x0 - pad, y0 - pad, x1 - x0 + 2 * pad, y1 - y0 + 2 * pad};
  return true;
}

void ParticleEmitter::Render(RenderContext& ctx) {
  if (m_Particles.empty()) return;
  auto spr = SpriteLibrary::Get().Find(sprite);
  if (!spr) return;
  Draw2D& d = ctx.draw();
  float ppu = ctx.pixelsPerUnit();
  bool sized = !sizeOverLife.keys.empty();
  bool colored = !colorOverLife.colorKeys.empty() || !colorOverLife.alphaKeys.empty();
  // The quads live with the pool: sized once, reused every frame.
  if (m_Quads.capacity() < m_Particles.capacity()) m_Quads.reserve(m_Particles.capacity());
  m_Quads.clear();
  for (auto& p : m_Particles) {
    float t = mathf::Clamp01(p.age / p.life);
    float px = p.size * (sized ? sizeOverLife.Evaluate(t) : 1.0f) * ppu;
    if (px < 0.5f) continue;
    Color c = colored ? startColor * colorOverLife.Evaluate(t) : startColor;
    if (c.a <= 0) continue;
    Vec2 s = ctx.WorldToScreen(p.pos);
    m_Quads.push_back({{s.x - px * 0.5f, s.y - px * 0.5f, px, px}, c});
  }
  d.DrawSprites(*spr, m_Quads.data(), static_cast<int>(m_Quads.size()), additive);
}

}  // namespace bw
