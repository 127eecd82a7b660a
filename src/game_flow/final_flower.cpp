/*
 * Runs a small state machine that starts counting when the watched flower becomes active: wait,
 * fade the walls, switch them off. Awake picks the flower, and Start draws the random durations
 * and looks up the wall renderers that Update fades.
 */
#include "game_flow/final_flower.h"

#include <algorithm>

#include "game_flow/utility.h"
#include "light/flower.h"
#include "platform/base/random.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/render/render_components.h"

namespace bw {

BW_COMPONENT(FinalFlower, order::Default) {
  BW_FIELDS(t, targetWalls, preTimeRange, fadeTimeRange, flower);
}

void FinalFlower::Awake() {
  // A Flower on this object takes precedence; the assigned field is the fallback.
  Flower* own = gameObject().GetComponent<Flower>();
  m_flower.Reset(own ? own : flower.get());
}

void FinalFlower::Start() {
  Random& rng = Random::Global();
  m_preTime = rng.Range(preTimeRange.x, preTimeRange.y);
  m_fadeTime = rng.Range(fadeTimeRange.x, fadeTimeRange.y);
  m_targetRenderers.clear();
  m_meshRenderers.clear();
  for (auto& w : targetWalls) {
    GameObject* wall = w.get();
    // A wall without this kind of renderer leaves an empty entry, which Update skips.
    m_targetRenderers.emplace_back(wall ? wall->GetComponent<SpriteRenderer>() : nullptr);
    m_meshRenderers.emplace_back(wall ? wall->GetComponent<MeshRenderer>() : nullptr);
  }
}

void FinalFlower::Update() {
  Flower* f = m_flower.get();
  if (!f || f->GetStatus() != FlowerStatus::Active) return;
  // Time adds up only while the flower is active, so the wait and the fade stand still otherwise.
  m_timer += time().deltaTime;
  switch (m_status) {
    case 0:
      if (m_timer > m_preTime) m_status = 1;
      break;
    // k is the faded share: with a wait of 1.5, a fade of 2 and the timer at 2.5 it is 0.5, so
    // alpha is 0.5. Past 1, alpha is held at 0 and the walls are deactivated.
    case 1: {
      // A zero fade time means "at once" rather than a division by zero.
      float k = m_fadeTime > 0 ? (m_timer - m_preTime) / m_fadeTime : 2.0f;
      for (auto& r : m_targetRenderers)
        if (SpriteRenderer* sr = r.get()) sr->color = Utility::GetAlphaChangedColor(std::max(0.0f, 1 - k), sr->color);
      for (auto& r : m_meshRenderers)
        if (MeshRenderer* mr = r.get()) mr->color = Utility::GetAlphaChangedColor(std::max(0.0f, 1 - k), mr->color);
      if (k > 1) {
        m_status = 2;
        for (auto& w : targetWalls)
          if (GameObject* wall = w.get()) wall->SetActive(false);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace bw
