#include "game_flow/retry_counter.h"

#include <string>

#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/ui/ui.h"
#include "game_flow/in_scene_level_manager.h"

namespace bw {

static void RetryCounterLevelStart(void* self) { static_cast<RetryCounter*>(self)->OnLevelStart(); }

void RetryCounter::Awake() {
  // Subscribed for the whole life of the counter, also while it is hidden, so it is
  // current whenever it shows again.
  InSceneLevelManager::OnLevelStart.Subscribe(EventCallback{&RetryCounterLevelStart, this});
  m_Subscribed = true;
  text.Reset(gameObject().GetComponent<Text>());
}

void RetryCounter::OnDestroy() {
  // A destroyed counter must not stay on the static event.
  if (m_Subscribed) InSceneLevelManager::OnLevelStart.Unsubscribe(EventCallback{&RetryCounterLevelStart, this});
  m_Subscribed = false;
}

void RetryCounter::OnLevelStart() {
  InSceneLevelManager* lm = InSceneLevelManager::Get();
  if (lm && text) text->text = std::to_string(lm->RespawnCounter);
}

BW_COMPONENT(RetryCounter, order::Default) {}

}  // namespace bw
