/*
 * Fills two score labels from the level manager's numbers when the component is enabled, or when
 * RefreshView is run by name as an operation.
 */
#include "light/light_score_board.h"

#include <string>

#include "light/level_link.h"
#include "platform/base/log.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/render/text.h"
#include "platform/ui/ui.h"

namespace bw {

namespace {
// Accepts either kind of text component; a null or any other type is left alone without an error.
void SetTextOf(Component* c, const std::string& s) {
  if (!c) return;
  if (auto* l = dynamic_cast<TextLabel*>(c)) l->SetText(s);
  else if (auto* t = dynamic_cast<Text*>(c)) t->text = s;
}
std::string Pair(int a, int b) { return std::to_string(a) + " / " + std::to_string(b); }
}  // namespace

void LightScoreBoard::OnEnable() { RefreshView(); }

void LightScoreBoard::RefreshView() {
  log::Info("LightScoreBoard RefreshView");
  Scene& s = scene();
  // The index counts from zero: index 2 of 5 levels reads "3 / 5".
  if (Component* c = CurrentUnlockedLevelCountText.get())
    SetTextOf(c, Pair(level_link::UnlockedLevelIndex(s) + 1, level_link::TotalLevelCount(s)));
  if (Component* c = GatheredLightScoreText.get()) SetTextOf(c, Pair(level_link::CurrentScore(s), level_link::FullScore(s)));
}

BW_COMPONENT(LightScoreBoard, order::Default) {
  BW_FIELDS(t, CurrentUnlockedLevelCountText, GatheredLightScoreText);
  t.Operation("RefreshView", &LightScoreBoard::RefreshView);
}

}  // namespace bw
