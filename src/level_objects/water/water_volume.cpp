/*
 * Draws a moving water line along the top of a box and answers the character's crossings with a
 * sound and a burst of particles. Each frame one row of points is worked out from the size,
 * position and time, then given to the surface line and, slightly raised, to the glint line.
 * Entering and leaving share one splash routine and one cool-down.
 */
#include "level_objects/water/water_volume.h"

#include <algorithm>
#include <cmath>

#include "platform/io/audio.h"
#include "platform/physics/physics3d.h"
#include "platform/render/particles.h"
#include "platform/render/render_components.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

BW_COMPONENT(WaterVolume, order::Visuals) {
  BW_FIELDS(t, m_Size, m_WaveHeight, m_WaveLength, m_WaveSpeed, m_PointSpacing, m_SplashClip, m_SplashVolume, m_SplashCoolDown, m_CharacterTag, m_Surface, m_Glint, m_Splash);
}

float WaterVolume::SurfaceTop() const { return transform().position().y + m_Size.y * 0.5f; }

// The weights 0.65 and 0.35 add up to 1, so the offset stays within m_WaveHeight above and below
// the rest level.
float WaterVolume::SurfaceOffset(float a_LocalX, float a_Time) const {
  const float k = 6.2831853f / std::max(0.05f, m_WaveLength);
  const float phase = k * (a_LocalX - m_WaveSpeed * a_Time);
  // Two waves of unlike length and speed, so the surface never looks like one sine.
  return m_WaveHeight * (0.65f * std::sin(phase) + 0.35f * std::sin(phase * 2.3f + a_Time * 1.7f));
}

void WaterVolume::Awake() { DrawSurface(0); }

void WaterVolume::Update() { DrawSurface(time().time); }

void WaterVolume::DrawSurface(float a_Time) {
  LineRenderer* surface = m_Surface.get();
  LineRenderer* glint = m_Glint.get();
  if (!surface && !glint) return;
  // The line's round caps would poke out past the pool's sides by half its width.
  const float inset = surface && surface->roundCaps ? surface->width * 0.5f : 0;
  const float half = std::max(0.0f, m_Size.x * 0.5f - inset);
  // Counts segments, then adds one for the end point: a half width of 5 and a spacing of 0.25 give
  // 40 segments and 41 points. At least one segment keeps n - 1 from being 0 in the division
  // below.
  const int n = std::clamp(static_cast<int>(std::ceil(2 * half / std::max(0.05f, m_PointSpacing))), 1, 400) + 1;
  const Vec3 c = transform().position();
  const float top = SurfaceTop();
  std::vector<Vec3> pts(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const float x = -half + 2 * half * static_cast<float>(i) / static_cast<float>(n - 1);
    pts[static_cast<size_t>(i)] = Vec3(c.x + x, top + SurfaceOffset(x, a_Time), c.z);
  }
  if (surface) {
    surface->useWorldSpace = true;
    surface->SetPositions(pts);
  }
  if (glint) {
    for (Vec3& p : pts) p.y += 0.02f;
    glint->useWorldSpace = true;
    glint->SetPositions(pts);
  }
}

void WaterVolume::OnTriggerEnter(Collider3D* a_Other) { Splash(a_Other); }
void WaterVolume::OnTriggerExit(Collider3D* a_Other) { Splash(a_Other); }

void WaterVolume::Splash(Collider3D* a_Other) {
  if (!a_Other || a_Other->gameObject().tag() != m_CharacterTag) return;
  const float now = time().time;
  // Timed from the last splash that played; crossings skipped here do not extend the wait.
  if (now - m_LastSplash < m_SplashCoolDown) return;
  m_LastSplash = now;
  ++m_SplashCount;
  Audio::Of(scene()).PlayOneShot(m_SplashClip, AudioGroup::SFX, m_SplashVolume);
  if (ParticleEmitter* spray = m_Splash.get()) {
    const Vec3 c = transform().position();
    const float half = m_Size.x * 0.5f;
    // The character's centre can be past the pool's side when it touches the trigger, so the spray
    // is held within the width.
    const float x = std::clamp(a_Other->transform().position().x, c.x - half, c.x + half);
    spray->transform().SetPosition(Vec3(x, SurfaceTop(), c.z));
    spray->Emit(14);
  }
}

}  // namespace bw
