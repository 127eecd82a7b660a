/*
 * Turns the hits of a fight into on-screen feedback. Each "OnDealDamage" message raises the combo,
 * its energy and the difficulty level in DataCenter, which pushes the results to an icon bar and
 * to text labels. Its Update drains the energy, and the combo ends once that has run below zero. A
 * label only adds to its scale factor when its text changes and eases back in its own Update. The
 * crosshair, finger line and read-outs don't depend on the combo: they poll input, the game
 * manager or a body every frame.
 */
#include "prototypes/combat/combo_hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game_flow/game_manager.h"
#include "platform/base/log.h"
#include "platform/io/input.h"
#include "platform/io/prefs.h"
#include "platform/physics/physics2d.h"
#include "platform/render/camera.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/ui/ui.h"
#include "prototypes/combat/unit.h"

namespace bw {

// Set in Awake and cleared by the same object's OnDestroy, so readers must expect null before and
// after its life.
DataCenter* DataCenter::instance = nullptr;

// ------------------------------------------------------------------ data centre

void DataCenter::Awake() {
  // A second data centre removes itself and returns before it touches the store or the bars. The
  // IsAlive test lets a new one take over from a pointer to one that is already gone.
  if (instance && instance != this && instance->IsAlive()) {
    scene().Destroy(this);
    return;
  }
  instance = this;
  Prefs& prefs = Prefs::Of(scene());
  // Without a stored record, maxCombo keeps the value set in the scene.
  if (prefs.HasKey(kMaxComboKey)) maxCombo = prefs.GetInt(kMaxComboKey);
  GameObject* comboBar = scene().Find("ComboBar");
  GameObject* healthBar = scene().Find("HealthBar");
  // References set in the scene win; only empty ones are looked up by object name.
  if (!comboEnergyBar && comboBar) comboEnergyBar.Reset(comboBar->GetComponent<UIItemBar>());
  if (!comboCountText && comboBar) comboCountText.Reset(comboBar->GetComponentInChildren<UIImpactText>());
  if (!EnergyText && healthBar) EnergyText.Reset(healthBar->GetComponentInChildren<UIImpactText>());
}

void DataCenter::OnDestroy() {
  // A rejected duplicate also ends up here and must not clear the pointer to the one that stayed.
  if (instance == this) instance = nullptr;
}

void DataCenter::Start() {
  // InitValue only stores the two numbers; the icons change at the next SetCurValue.
  if (UIItemBar* bar = comboEnergyBar.get()) bar->InitValue(comboEnergy, comboMaxEnergy);
}

void DataCenter::Update() {
  // Exactly 0 still drains, so the energy dips below zero first and the next frame resets it and
  // ends the combo. While idle it keeps alternating between 0 and slightly below; the comboCount
  // test keeps the "0 Hit" text from swelling again each time. At the default rate of 25, a full
  // 100 lasts about 4 seconds.
  if (comboEnergy >= 0) {
    comboEnergy -= comboEnergyDownRate * time().deltaTime;
  } else {
    comboEnergy = 0;
    if (comboCount != 0) {
      comboCount = 0;
      if (UIImpactText* t = comboCountText.get()) t->SetText("0 Hit", 0);
      difficultyLevel = 0;
    }
  }
  if (UIItemBar* bar = comboEnergyBar.get()) bar->SetCurValue(comboEnergy);
}

// Unit::DealDamage sends this on its own object, so the data centre belongs on the unit whose hits
// it counts, the same one Charge heals.
void DataCenter::OnMessage(std::string_view message, int arg) {
  if (message == "OnDealDamage") OnDealDamage(arg);
}

void DataCenter::OnDealDamage(int damage) {
  ++comboCount;
  if (comboCount > maxCombo) {
    maxCombo = comboCount;
    Prefs& prefs = Prefs::Of(scene());
    if (prefs.GetInt(kMaxComboKey, 0) < maxCombo) prefs.SetInt(kMaxComboKey, maxCombo);
  }
  const float full = static_cast<float>(comboFullSizeCount);
  // Integer division gives whole levels: with 30 hits per level, 29 hits are level 0, 30 are level
  // 1 and 65 are level 2.
  difficultyLevel = comboFullSizeCount > 0 ? comboCount / comboFullSizeCount : 0;
  comboEnergy = std::min(comboEnergy + comboEnergyMutiplier * static_cast<float>(damage), comboMaxEnergy);
  // The text's extra size grows with the combo up to comboFullSizeCount: 15 of 30 hits give 0.5,
  // which with a maximum of 3 adds 1.5.
  const float swell = full > 0 ? std::clamp(static_cast<float>(comboCount) / full, 0.0f, 1.0f) : 1.0f;
  if (UIImpactText* t = comboCountText.get()) t->SetText(std::to_string(comboCount) + " Hit", swell * comboTextMaxSize);
}

void DataCenter::Charge() {
  // With 10 hits and a base of 5, the first charge brings energy to 15 and the second to 30, which
  // reaches the default maximum and heals. Anything above the maximum is lost, as energy restarts
  // from 0.
  energy += comboCount + baseEnergy;
  if (energy < maxEnergy) {
    const float fill = maxEnergy > 0 ? std::clamp(static_cast<float>(energy) / static_cast<float>(maxEnergy), 0.0f, 1.0f) : 1.0f;
    if (UIImpactText* t = EnergyText.get())
      t->SetText(std::to_string(maxEnergy) + " | " + std::to_string(energy), fill * energyTextMaxSize);
    return;
  }
  energy = 0;
  if (UIImpactText* t = EnergyText.get()) t->SetText("Healed!", energyTextMaxSize);
  if (Unit* u = gameObject().GetComponent<Unit>()) u->TakeHeal(10);
}

// ------------------------------------------------------------------ item bar

void UIItem::SetColor(Color color) {
  if (Image* i = image.get()) i->color = color;
}

void UIItemBar::Awake() {
  if (!itemLayout || !itemZendel) {
    log::Error(name() + " need ref");
    SetEnabled(false);
    return;
  }
  // Only direct children with a UIItem count, and their child order is the order in which SetItem
  // fills them.
  heartList.clear();
  for (Transform* child : itemLayout->children())
    if (UIItem* item = child->gameObject().GetComponent<UIItem>()) heartList.emplace_back(item);
}

void UIItemBar::Start() { SetCurValue(m_curHealth); }

void UIItemBar::SetCurValue(float value) {
  m_curHealth = value;
  // A zero or broken size per icon shows none rather than dividing by it.
  const float per = healthPerHeart;
  // Only full icons show: a value of 25 at 10 per icon gives 2.
  const float count = per > 0 ? std::floor(value / per) : 0.0f;
  // Clamped before the cast, since converting a float beyond int's range is undefined; NaN and
  // infinity show no icons.
  SetItem(std::isfinite(count) ? static_cast<int>(std::clamp(count, -1.0f, 1e6f)) : 0);
}

void UIItemBar::SetItem(int count) {
  const int icons = static_cast<int>(heartList.size());
  // Capping first keeps endColor on the last visible icon: with 5 icons, a count of 8 becomes 5
  // and icon 4 gets it. Uncapped, index 7 would be the end and no icon would have that colour.
  count = std::min(count, icons);
  for (int i = 0; i < icons; ++i) {
    UIItem* item = heartList[static_cast<size_t>(i)].get();
    if (!item) continue;
    const bool shown = i < count;
    item->gameObject().SetActive(shown);
    if (shown) item->SetColor(i == count - 1 ? endColor : startColor);
  }
}

int UIItemBar::shownCount() const {
  int n = 0;
  for (auto& item : heartList)
    if (item && item->gameObject().activeSelf()) ++n;
  return n;
}

// ------------------------------------------------------------------ impact text

void UIImpactText::Start() {
  // The scale at start is the base that every factor multiplies; read later, it would include a
  // swell.
  if (Text* t = targetText.get()) _localScale = t->transform().localScale();
}

void UIImpactText::SetText(const std::string& newText, float additionalFactor) {
  if (Text* t = targetText.get()) t->text = newText;
  // Added, not set, so quick changes pile up: from rest at 1, a deltaScale of 1 and an extra 1.5
  // give 3.5.
  _currentScaleFactor += deltaScale + additionalFactor;
}

void UIImpactText::Update() {
  // Closes a share of the gap to 1 each frame: at rate 3 and a 0.1 s step, 2 becomes 1.7. The
  // clamp stops a long frame from overshooting.
  _currentScaleFactor = mathf::Lerp(_currentScaleFactor, 1.0f, mathf::Clamp01(scaleRevertRate * time().deltaTime));
  if (Text* t = targetText.get()) t->transform().SetLocalScale(_localScale * _currentScaleFactor);
}

// ------------------------------------------------------------------ crosshair

void UICrossHair::LateUpdate() {
  // autoRotate is rewritten here every frame from UICount, so setting it elsewhere has no lasting
  // effect.
  if (UICount > 0) {
    transform().SetLocalRotation(Quat::Euler({0, 0, -180}));
    autoRotate = false;
  } else {
    autoRotate = true;
  }
  GameManager* gm = GameManager::instance;
  if (!gm) return;
  const Vec2 pointer = gm->GetInputScreenPosition();
  // Placed before the checks below, so the crosshair follows the pointer even without a camera or
  // core.
  if (auto* rt = gameObject().GetComponent<RectTransform>()) rt->SetScreenPosition(pointer);
  if (!autoRotate) return;
  Camera* cam = Camera::main(scene());
  GameObject* core = gm->core.get();
  if (!cam || !core) return;
  const Vec3 coreScreen = cam->WorldToScreenPoint(core->transform().position());
  const Vec2 d{coreScreen.x - pointer.x, coreScreen.y - pointer.y};
  // The signed angle runs from d to up; negating it gives the turn from up to d, which points the
  // image's top at the core.
  transform().SetLocalRotation(Quat::Euler({0, 0, -Vec2::SignedAngle(d, Vec2{0, 1})}));
}

// ------------------------------------------------------------------ finger line

void DrawLine::Update() {
  Input& in = Input::Of(scene());
  if (in.touchCount() > 0) {
    for (int i = 0; i < in.touchCount(); ++i) {
      Touch t = in.GetTouch(i);
      if (t.phase == TouchPhase::Began) {
        isPress = true;
        touchPos = {t.position.x, t.position.y, 0};
      } else {
        isPress = false;
      }
    }
  } else if (in.GetMouseButton(1)) {
    isPress = true;
    const Vec2 m = in.mousePosition();
    touchPos = {m.x, m.y, 0};
  } else {
    isPress = false;
  }
  RectTransform* line = fingerLine.get();
  if (!line) return;
  line->gameObject().SetActive(isPress);
  if (isPress && start) {
    const Vec2 s = start->ScreenPosition();
    UpdateFingerLine({s.x, s.y, 0});
  }
}

void DrawLine::Place(RectTransform& line, Vec3 a, Vec3 b) const {
  // With the pivot in the middle of the left edge, the line turns about a and its width extends
  // towards b.
  line.pivot = {0, 0.5f};
  line.SetScreenPosition(a.xy());
  line.transform().SetLocalRotation(Quat::Euler({0, 0, GetAngle(a, b)}));
  line.sizeDelta.x = GetDistance(a, b);
}

void DrawLine::UpdateFingerLine(Vec3 startPos) {
  if (RectTransform* line = fingerLine.get()) Place(*line, startPos, touchPos);
}

// Each call leaves one more copy beside the source, fixed between the two points; Update only
// moves fingerLine. Null when there is no source or no RectTransform on the copy.
RectTransform* DrawLine::SetLine(RectTransform* lineSource, Vec3 startPos, Vec3 endPos) {
  if (!lineSource) return nullptr;
  GameObject* copy = scene().Instantiate(lineSource->gameObject(), lineSource->transform().parent());
  RectTransform* rt = copy ? copy->GetComponent<RectTransform>() : nullptr;
  if (rt) Place(*rt, startPos, endPos);
  return rt;
}

float DrawLine::GetAngle(Vec3 a, Vec3 b) {
  const Vec3 d = b - a;
  // Vec3::Angle is unsigned, 0 to 180, so the sign has to come from d.y: a direction of (1, -1)
  // measures 45 and returns -45.
  const float angle = Vec3::Angle(Vec3{1, 0, 0}, d);
  // The Z of (+X × d) is d.y.
  return d.y > 0 ? angle : -angle;
}

float DrawLine::GetDistance(Vec3 a, Vec3 b) const {
  // Screen pixels to canvas units: the canvas's scale.
  const float scale = canvas ? canvas->scaleFactor() : 1.0f;
  // 300 pixels at a canvas scale of 1.5 give a width of 200. Without a usable scale the pixel
  // length is kept.
  return (b - a).Magnitude() / (scale > 0 ? scale : 1.0f);
}

// ------------------------------------------------------------------ read-outs

void SpeederUpdater::Awake() { m_text.Reset(gameObject().GetComponent<Text>()); }

void SpeederUpdater::Update() {
  // The search repeats every frame until a body is found, so a core created later is still picked
  // up.
  if (!m_targetRb) {
    if (GameObject* core = scene().Find("Core")) m_targetRb.Reset(core->GetComponent<Rigidbody2D>());
    return;
  }
  // Smooths per frame: at a weight of 0.5 and a steady speed of 40, the sum goes 20, 30, 35, shown
  // with the 0.2 scaler as 4, 6 and 7 m/s.
  m_speedSum = sumWeight * m_speedSum + (1 - sumWeight) * m_targetRb->velocity().Magnitude();
  if (Text* t = m_text.get()) t->text = std::to_string(static_cast<long long>(std::floor(m_speedSum * valueScaler))) + " m/s";
}

void DebugTimerChecker::Update() {
  _deltaTimeSum += time().deltaTime;
  char b[64];
  std::snprintf(b, sizeof b, "%.3f | %.3f", _deltaTimeSum, time().time);
  if (Text* t = timerText.get()) t->text = b;
}

BW_COMPONENT(DataCenter, order::Default) {
  BW_FIELDS(t, comboEnergyBar, comboCountText, EnergyText, comboTextMaxSize, energyTextMaxSize,
               comboEnergyDownRate, comboEnergyMutiplier, baseEnergy, comboCount, comboFullSizeCount,
               comboEnergy, comboMaxEnergy, energy, maxEnergy, difficultyLevel, maxCombo);
  t.Operation("Charge", &DataCenter::Charge);
}

BW_COMPONENT(UIItem, order::UIWidgets) { t.Field("image", &UIItem::image); }

BW_COMPONENT(UIItemBar, order::UIWidgets) {
  // heartList is left out because Awake rebuilds it from the layout.
  BW_FIELDS(t, itemLayout, itemZendel, healthPerHeart, startColor, endColor, m_totalHealth, m_curHealth);
}

BW_COMPONENT(UIImpactText, order::Visuals) {
  BW_FIELDS(t, targetText, scaleRevertRate, deltaScale);
}

BW_COMPONENT(UICrossHair, order::Visuals) {
  BW_FIELDS(t, UICount, autoRotate);
}

BW_COMPONENT(DrawLine, order::Visuals) {
  BW_FIELDS(t, canvas, fingerLine, start);
}

BW_COMPONENT(SpeederUpdater, order::Visuals) {
  BW_FIELDS(t, sumWeight, valueScaler, m_targetRb);
}

BW_COMPONENT(DebugTimerChecker, order::Visuals) { t.Field("timerText", &DebugTimerChecker::timerText); }

}  // namespace bw
