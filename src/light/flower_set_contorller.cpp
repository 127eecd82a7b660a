/*
 * Shows the stored results of one set of flowers, with a text whose colour and strength depend on
 * how many bloom. Awake gathers the child flowers and text sprites, Start reads each result and
 * puts its flower into the matching status, then hides the whole object. Once shown, Update keeps
 * applying targetIntensity and spriteAlpha, so changing those fields fades the set.
 */
#include "light/flower_set_contorller.h"

#include <algorithm>
#include <string>

#include "light/flower.h"
#include "light/level_link.h"
#include "platform/render/light2d.h"
#include "platform/base/log.h"
#include "platform/io/prefs.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/render/render_components.h"

namespace bw {

// Shared by all sets: each Start adds its own blooming flowers, so whichever set completes the
// total opens the window.
int FlowerSetContorller::activedFlowerNum_total = 0;

namespace {
// Every recorded flower of the campaign (three per ordinary level); 18 for a scene
// without a level manager, the count of the six-level game the sets were first made for.
int AllFlowerCount(Scene& scene) {
  const int full = level_link::FullScore(scene);
  return full > 0 ? full : 18;
}
}  // namespace

void FlowerSetContorller::Awake() {
  flowers.clear();
  for (Flower* f : gameObject().GetComponentsInChildren<Flower>()) flowers.emplace_back(f);
  UpdateAllFlowers();
  if (!textParent)
    if (Transform* t = transform().Find("Text")) textParent = t;
  Transform* tp = textParent.get();
  if (!tp) {
    log::Error("FlowerSetContorller " + gameObject().name() + " has no child \"Text\"");
    // Without a text parent the sprite list stays empty and UpdateAllText does nothing; the
    // flowers still work.
    return;
  }
  tp->gameObject().SetActive(true);
  _textSprites.clear();
  for (SpriteRenderer* s : tp->gameObject().GetComponentsInChildren<SpriteRenderer>(true)) _textSprites.emplace_back(s);
  tp->gameObject().SetActive(false);
}

void FlowerSetContorller::Start() {
  Prefs& prefs = Prefs::Of(scene());
  for (size_t i = 0; i < flowers.size(); ++i) {
    Flower* f = flowers[i].get();
    // With prefix 1 the second flower reads "flower 12", so the order of the children decides
    // which result each one shows.
    int a = prefs.GetInt("flower " + std::to_string(setPrefix) + std::to_string(i + 1), 0);
    flowersStatus.push_back(a);
    if (!f) continue;
    // SetStatus returns at once while sensing is off, so it is switched on just for the calls
    // below.
    f->sensing = true;
    if (a == 2) {
      f->SetStatus(FlowerStatus::Active, false);
      activedFlowerNum_total += 1;
      _activedFlowerNum += 1;
      if (activedFlowerNum_total == AllFlowerCount(scene())) level_link::CreateWindow("AllFindWindow");
    } else if (a == 1) {
      f->SetStatus(FlowerStatus::Fall, false);
    } else if (a == 0) {
      f->SetStatus(FlowerStatus::Sleep, false);
    }
    // Display flowers never react to light.
    f->sensing = false;
  }
  // SetStatus has just written whole colours, including alpha, so spriteAlpha must be applied
  // again.
  UpdateAllFlowers();
  if (Transform* tp = textParent.get()) {
    tp->gameObject().SetActive(true);
    for (auto& s : _textSprites)
      if (SpriteRenderer* r = s.get()) r->gameObject().SetActive(true);
  }
  UpdateAllText();
  // Shown later by the scene.
  gameObject().SetActive(false);
}

void FlowerSetContorller::Update() {
  UpdateAllFlowers();
  UpdateAllText();
}

void FlowerSetContorller::UpdateAllFlowers() {
  for (auto& fr : flowers) {
    Flower* f = fr.get();
    if (!f) continue;
    if (Light2D* l = f->flowerLight2D.get()) l->intensity = targetIntensity;
    if (SpriteRenderer* r = f->renderer.get()) r->color.a = spriteAlpha;
  }
}

void FlowerSetContorller::UpdateAllText() {
  float alpha = 0;
  // The text is fainter the more flowers bloom: the factor is 0.55 for none, 0.45 for one and 0.35
  // from two up. It is black until exactly three bloom, then white.
  if (showText) alpha = spriteAlpha * (static_cast<float>(std::max(0, 2 - _activedFlowerNum)) * 0.1f + 0.35f);
  float c = _activedFlowerNum == 3 ? 1.0f : 0.0f;
  for (auto& s : _textSprites)
    if (SpriteRenderer* r = s.get()) r->color = Color{c, c, c, alpha};
}

BW_COMPONENT(FlowerSetContorller, order::LevelUI) {
  BW_FIELDS(t, setPrefix, flowers, flowersStatus, targetIntensity, spriteAlpha, showText, textParent);
  t.Operation("UpdateAllFlowers", &FlowerSetContorller::UpdateAllFlowers);
  t.Operation("UpdateAllText", &FlowerSetContorller::UpdateAllText);
}

}  // namespace bw
