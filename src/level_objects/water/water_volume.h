// Swimmable water: a trigger box on the "Water" layer that the swim module looks for. It
// draws its own surface, a band of ripples that runs along the top and sways, and splashes
// (a sound and a spray of drops) where the character breaks the surface going in or out.
// Killing deep water is another object (a death trigger) and looks flat and dark.
#pragma once

#include <string>

#include "platform/base/ref.h"
#include "platform/scene/core.h"

namespace bw {

class LineRenderer;
class ParticleEmitter;

class WaterVolume : public Component {
 public:
  Vec2 m_Size{1, 1};  // the volume's width and height (its box), world units
  float m_WaveHeight = 0.06f;
  float m_WaveLength = 1.6f;
  float m_WaveSpeed = 1.2f;      // world units per second along the surface
  float m_PointSpacing = 0.25f;  // of the drawn surface
  std::string m_SplashClip = "splash";
  float m_SplashVolume = 0.7f;
  float m_SplashCoolDown = 0.25f;  // bobbing at the surface does not splash on every touch
  std::string m_CharacterTag = "Core";
  Ref<LineRenderer> m_Surface;      // redrawn each frame
  Ref<LineRenderer> m_Glint;        // a thinner, brighter line riding the surface
  Ref<ParticleEmitter> m_Splash;    // moved to the splash point and burst

  void Awake() override;
  void Update() override;
  void OnTriggerEnter(Collider3D* a_Other) override;
  void OnTriggerExit(Collider3D* a_Other) override;

  // The surface's height over the object's centre at local x, at time `a_Time`.
  float SurfaceOffset(float a_LocalX, float a_Time) const;
  float SurfaceTop() const;  // world y of the still surface
  int SplashCount() const { return m_SplashCount; }

 private:
  void Splash(Collider3D* a_Other);
  void DrawSurface(float a_Time);
  float m_LastSplash = -1e9f;
  int m_SplashCount = 0;
};

}  // namespace bw
