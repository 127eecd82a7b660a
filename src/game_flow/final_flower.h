// On a flower of the final level: once the flower blooms, its walls wait a moment, fade
// out and are switched off, opening the way.
#pragma once

#include <vector>

#include "platform/scene/core.h"

namespace bw {

class Flower;
class SpriteRenderer;
class MeshRenderer;

class FinalFlower : public Component {
 public:
  std::vector<Ref<GameObject>> targetWalls;
  Vec2 preTimeRange{1, 2};
  Vec2 fadeTimeRange{1, 3};
  std::vector<Ref<SpriteRenderer>> m_targetRenderers;
  // The flower whose bloom opens the walls. Empty: the Flower on this object. Level
  // files place flowers from their own template, so the gate can sit beside its flower.
  Ref<Flower> flower;

  // 0 waiting, 1 fading, 2 done.
  int status() const { return m_status; }
  float preTime() const { return m_preTime; }
  float fadeTime() const { return m_fadeTime; }
  float timer() const { return m_timer; }
  Flower* watchedFlower() const { return m_flower.get(); }

  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  float m_preTime = 0;
  float m_fadeTime = 0;
  float m_timer = 0;
  int m_status = 0;
  Ref<Flower> m_flower;
  // Level walls drawn as geometry rather than sprites fade the same way.
  std::vector<Ref<MeshRenderer>> m_meshRenderers;
};

}  // namespace bw
