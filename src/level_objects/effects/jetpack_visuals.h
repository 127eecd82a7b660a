// The jetpack on the character's back, its flame while it flies, and the fuel bar over the
// character: shown only while the jetpack is unlocked; the bar shows while fuel is used
// and fades out over half a second once the tank is full again.
#pragma once

#include "platform/base/curves.h"
#include "platform/scene/core.h"

namespace bw {

class CharacterControllerBase;
class JetpackModule;
class ParticleEmitter;
class SpriteRenderer;

class JetpackVisuals : public Component {
 public:
  Ref<CharacterControllerBase> m_Character;
  Ref<Transform> m_JetpackModel;
  Ref<ParticleEmitter> m_JetpackParticles;
  Ref<SpriteRenderer> m_UIBarFill;
  Ref<SpriteRenderer> m_UIBarOutline;
  Gradient m_UIGradient;
  Ref<Transform> m_UIBarScaler;
  Ref<Transform> m_UITransform;
  Ref<Transform> m_UIAnchor;
  Ref<JetpackModule> m_JetpackModule;
  float m_LastFuelFullTime = 0;
  bool m_FuelWasFull = true;

  void Start() override;
  void Update() override;
  void UpdateVisualsEnabled();
  void UpdateVisuals();
  void EnableVisuals(bool a_Enable);
  // The bar's alpha as last drawn (tests, screenshots).
  float barAlpha() const { return m_Alpha; }

 private:
  float m_Alpha = 0;
};

}  // namespace bw
