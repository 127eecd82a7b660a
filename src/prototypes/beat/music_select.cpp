/*
 * Closes the music selection window by its name through the window manager, and does nothing when
 * there is no manager.
 */
#include "prototypes/beat/music_select.h"

#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "ui/ui_manager.h"

namespace bw {

void UISelectMusic::Close() {
  if (UIManager::instance) UIManager::instance->RemoveWindow(kWindowName);
}

BW_COMPONENT(CollectableItem, order::Default) {}

BW_COMPONENT(UISelectMusic, order::Default) { t.Operation("Close", &UISelectMusic::Close); }

}  // namespace bw
