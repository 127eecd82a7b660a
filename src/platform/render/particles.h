// Particle emitter: bursts and a steady rate, each particle flying with a start speed
// in a cone, pulled by gravity, sized and coloured over its life by a curve and a
// gradient. Seeded from bw::Random, so headless runs repeat exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/curves.h"
#include "platform/base/random.h"
#include "platform/render/render.h"

namespace bw {

template <class T>
class RecordBuilder;

struct ParticleBurst {
  float time = 0;  // seconds after Play
  int count = 10;
  static void Describe(RecordBuilder<ParticleBurst>& t);
};

enum class ParticleStopAction : int { None = 0, Disable = 1, Destroy = 2 };

class ParticleEmitter : public RenderComponent {
 public:
  bool playOnAwake = true;
  bool loop = true;
  float duration = 5;      // one cycle of emission, seconds
  float rate = 10;         // particles per second while playing
  std::vector<ParticleBurst> bursts;
  int maxParticles = 300;
  Vec2 lifetime{1, 1.5f};  // random range, seconds
  Vec2 speed{1, 2};        // random range, units per second
  float direction = 90;    // degrees, 0 = +X, 90 = up (in the object's frame)
  float spread = 360;      // cone width in degrees
  float shapeRadius = 0;   // particles start within this disk
  Vec2 gravity;            // acceleration, units per second squared
  float drag = 0;          // fraction of speed lost per second
  Vec2 startSize{0.1f, 0.2f};
  AnimationCurve sizeOverLife;   // factor over normalised age; empty = 1
  Color startColor = Color::White();
  Gradient colorOverLife;        // multiplies startColor; empty = white
  std::string sprite = "Glow";
  bool additive = true;
  bool worldSpace = true;  // false: particles move with the emitter
  bool useUnscaledTime = false;
  int seed = 0;            // 0: drawn from the run's generator
  ParticleStopAction stopAction = ParticleStopAction::None;

  void Play();
  // Stops emitting; `clear` also removes live particles.
  void Stop(bool clear = false);
  void Emit(int count);
  void Clear() { m_Particles.clear(); }
  bool isPlaying() const { return m_Playing; }
  // Playing or with live particles.
  bool isAlive() const { return m_Playing || !m_Particles.empty(); }
  int particleCount() const { return static_cast<int>(m_Particles.size()); }

  struct Particle {
    Vec2 pos, vel;
    float age = 0, life = 1, size = 0.1f;
  };
  const std::vector<Particle>& particles() const { return m_Particles; }
  // Room held for particles: maxParticles once the first one is spawned, and then fixed.
  size_t poolCapacity() const { return m_Particles.capacity(); }
  // Advances the emitter by dt (the frame update does this with the frame time).
  void Simulate(float dt);

  void Awake() override;
  void Update() override;
  void Render(RenderContext& ctx) override;
  bool WorldBounds(Rect& out) const override;

 private:
  void Spawn(int n);
  std::vector<Particle> m_Particles;
  std::vector<Draw2D::SpriteQuad> m_Quads;  // what Render draws, kept beside the pool
  Random m_Rng;
  bool m_Seeded = false;
  bool m_Playing = false;
  float m_Time = 0;
  float m_RateCarry = 0;
  size_t m_NextBurst = 0;
  Vec2 m_LastEmitterPos;
};

}  // namespace bw
