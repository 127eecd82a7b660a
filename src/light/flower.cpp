/*
 * Runs a flower as a state machine: light messages pick the direction, Update moves the timers,
 * and SetStatus applies the look and side effects of the resting states. OnLighted and OnShaded
 * start or reverse a rise or a fall by writing the status alone. Update then counts raisingCounter
 * or fallingCounter up or down and, past either end, calls SetStatus for Sleep, Active or Fall.
 * Colour, scale and light are computed from the same counters, so a reversed flower retraces its
 * path. OnEnable has to fill in the component references before Start calls ResetStatus, and
 * OnLevelFinished turns the final status into a stored result.
 */
#include "light/flower.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "game_flow/rumble.h"
#include "light/level_link.h"
#include "light/light_detector.h"
#include "platform/render/light2d.h"
#include "platform/base/log.h"
#include "platform/physics/physics2d.h"
#include "platform/io/prefs.h"
#include "platform/base/random.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/render/render_components.h"

namespace bw {

const char* FlowerStatusName(FlowerStatus s) {
  switch (s) {
    case FlowerStatus::None: return "None";
    case FlowerStatus::Sleep: return "Sleep";
    case FlowerStatus::Raising: return "Raising";
    case FlowerStatus::Lowering: return "Lowering";
    case FlowerStatus::Active: return "Active";
    case FlowerStatus::Falling: return "Falling";
    case FlowerStatus::Reverting: return "Reverting";
    case FlowerStatus::Fall: return "Fall";
    case FlowerStatus::Fine: return "Fine";
  }
  // Reached for a value cast from outside the enum. With no default case above, compilers that
  // warn about unhandled enumerators can point out a status added without a name.
  return "None";
}

bool IsGoodEndStatus(FlowerStatus s) {
  return s == FlowerStatus::Active || s == FlowerStatus::Falling || s == FlowerStatus::Reverting;
}

namespace {

// The engine's text form of a colour.
std::string ColorText(Color c) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "RGBA(%.3f, %.3f, %.3f, %.3f)", c.r, c.g, c.b, c.a);
  return buf;
}

Color WithAlpha(Color c, float a) { return {c.r, c.g, c.b, a}; }

// This helper and the two SetScale overloads accept null, so a flower without a halo, ring or
// circle goes through the same status code.
void SetAlpha(SpriteRenderer* r, float a) {
  if (r) r->color.a = a;
}

void SetScale(Transform* t, Vec3 s) {
  if (t) t->SetLocalScale(s);
}

void SetScale(SpriteRenderer* r, Vec3 s) {
  if (r) r->transform().SetLocalScale(s);
}

}  // namespace

// ---------------------------------------------------------------- life cycle

void Flower::Awake() {}

void Flower::OnEnable() {
  if (!_circleRef)
    if (Transform* c = transform().Find("Circle")) _circleRef = c;
  if (!renderer) renderer = gameObject().GetComponentInChildren<SpriteRenderer>();
  if (!collider2D) collider2D = gameObject().GetComponentInChildren<CircleCollider2D>();
  if (!_lightDetector) _lightDetector = gameObject().GetComponent<lightDetector>();
  // Remembered as the order to return to after a fall or a cut-scene.
  if (SpriteRenderer* r = renderer.get()) _normalOrder = r->sortingOrder;
  if (_localScale == Vec3{} && _circleRef) _localScale = _circleRef->localScale();
  if (Light2D* l = flowerLight2D.get()) _lightRange = l->range;
  // The flag keeps subscriptions paired: OnDestroy also calls OnDisable, and the second call must
  // find nothing left to remove.
  if (!_subscribed) {
    level_link::OnCutSceneStart().Subscribe(StaticEvent::Bind<&Flower::OnCutScene>(this));
    level_link::OnCutSceneEnd().Subscribe(StaticEvent::Bind<&Flower::OnCutSceneEnd>(this));
    level_link::OnLevelFinished().Subscribe(StaticEvent::Bind<&Flower::OnLevelFinished>(this));
    _subscribed = true;
  }
  if (PaddingAlphaScale == 0)
    if (SpriteRenderer* p = paddingRenderer.get()) p->gameObject().SetActive(false);
}

void Flower::OnDisable() {
  if (!_subscribed) return;
  level_link::OnCutSceneStart().Unsubscribe(StaticEvent::Bind<&Flower::OnCutScene>(this));
  level_link::OnCutSceneEnd().Unsubscribe(StaticEvent::Bind<&Flower::OnCutSceneEnd>(this));
  level_link::OnLevelFinished().Unsubscribe(StaticEvent::Bind<&Flower::OnLevelFinished>(this));
  _subscribed = false;
}

void Flower::Start() {
  // Kept for the flower's whole life, also while it is disabled.
  if (!_subscribedLevelStart) {
    level_link::OnLevelStart().Subscribe(StaticEvent::Bind<&Flower::OnLevelStart>(this));
    _subscribedLevelStart = true;
  }
  // A flower disabled at this point skips the reset but stays subscribed to level start, so
  // OnLevelStart has to test enabled() again.
  if (enabled()) ResetStatus();
}

void Flower::OnDestroy() {
  // A destroyed flower must not stay in the static event list.
  OnDisable();
  if (_subscribedLevelStart) {
    level_link::OnLevelStart().Unsubscribe(StaticEvent::Bind<&Flower::OnLevelStart>(this));
    _subscribedLevelStart = false;
  }
}

void Flower::OnLevelStart() {
  if (enabled()) ResetStatus();
}

// ---------------------------------------------------------------- derived values

float Flower::GetLightIntensity() const {
  if (!_phaseReady) {
    auto* self = const_cast<Flower*>(this);
    // The phase is seeded from the x position in whole hundredths, so a flower at x = 1.237 uses
    // seed 123 on every run and neighbours pulse out of step. It is drawn once and kept, so later
    // movement causes no jump. A non-finite position takes seed 0, because converting it to an
    // integer would be undefined.
    double sx = std::trunc(100.0 * static_cast<double>(transform().position().x));
    long long seed = std::isfinite(sx) ? static_cast<long long>(sx) : 0;
    Random gen(static_cast<uint64_t>(seed));
    self->_phase = gen.Range(0.0f, 6.28f);
    if (self->_phase >= 6.28f) self->_phase = 0;
    self->_phaseReady = true;
  }
  float t = time().time;
  // The sine term lies between 0 and 2, so with a positive RandomScale the result swings from
  // LightIntensity up to LightIntensity + 2 * RandomScale.
  return LightIntensity + (std::sin(_phase + t) + 1.0f) * RandomScale;
}

// Scales the timer steps in Update. With a fallTime of 2, a shaded flower lasts about 1 second
// next to the character and about 1.33 seconds at 200 units. Without a character, or with a
// non-finite distance, the timers run at plain speed.
float Flower::LightDistMultiplier() const {
  Transform* c = level_link::Character(scene());
  if (!c) return 1.0f;
  float d = Vec3::Distance(c->position(), transform().position());
  if (!std::isfinite(d)) return 1.0f;
  return 1.0f / ((d + 0.01f) / 200.0f + 1.0f) + 1.0f;
}

bool Flower::UseFlowerLight() const { return level_link::UseFlowerLight(scene()); }

void Flower::LightOn(bool on) {
  if (!UseFlowerLight()) return;
  Light2D* l = flowerLight2D.get();
  if (!l) return;
  l->SetEnabled(on);
  // The light lives on its own child; never switch the flower itself off with it.
  if (&l->gameObject() != &gameObject()) l->gameObject().SetActive(on);
}

// Clears `out` before anything can fail, so the caller gets null for an empty name or a template
// that could not be created.
void Flower::SpawnEffect(const std::string& name, GameObject** out) {
  if (out) *out = nullptr;
  if (name.empty()) return;
  GameObject* o = scene().InstantiateTemplate(name);
  if (!o) return;
  o->transform().SetPositionAndRotation(transform().position(), transform().rotation());
  if (out) *out = o;
}

// ---------------------------------------------------------------- status

void Flower::ResetStatus() {
  // The collider is on only for a fallen flower; the Fall case in SetStatus enables it again.
  if (CircleCollider2D* c = collider2D.get()) c->SetEnabled(false);
  fallTime = level_link::FlowerFallTime(scene(), fallTime);
  raisingCounter = 0;
  fallingCounter = 0;
  if (lightDetector* d = _lightDetector.get()) d->ResetDetector();
  if (Light2D* l = flowerLight2D.get()) {
    l->intensity = GetLightIntensity();
    l->range = _lightRange;
  }
  // Removes the effect of an earlier fall, which would otherwise stay beside the restarted flower.
  if (GameObject* fx = _fallEffectInstance.get()) scene().Destroy(fx);
  _fallEffectInstance.Reset();
  // Done directly because LightOn returns early when the scene does not use flower lights, which
  // would leave a light enabled in the scene data burning.
  if (Light2D* l = flowerLight2D.get()) {
    l->SetEnabled(false);
    if (&l->gameObject() != &gameObject()) l->gameObject().SetActive(false);
  }
  // Forced, since the flower may already be in startStatus while its colour and scale still need
  // to be applied. With sensing off, even a forced call changes nothing.
  SetStatus(startStatus, true);
}

// Only Sleep, Active and Fall have entry work; other targets are just stored, and Update draws
// them. A repeated target is ignored unless forced, so effects and the fall notice are not
// triggered twice.
void Flower::SetStatus(FlowerStatus target, bool force) {
  if (!sensing) return;
  if (target == _status && !force) return;
  SpriteRenderer* spr = renderer.get();
  SpriteRenderer* halo = paddingRenderer.get();
  SpriteRenderer* ring = RaisingCircle.get();
  switch (target) {
    case FlowerStatus::Sleep:
      SetScale(_circleRef.get(), _localScale * SleepLocalScale);
      if (spr) spr->color = SleepColor;
      if (halo && spr) halo->color = WithAlpha(spr->color, 0);
      SetAlpha(ring, 0);
      LightOn(false);
      break;
    case FlowerStatus::Active:
      if (spr) spr->sortingOrder = bloomOrder;
      SetScale(_circleRef.get(), _localScale * ActiveLocalScale);
      if (spr) spr->color = ActiveColor;
      // The halo copies the head's colour at reduced alpha: an opaque head with PaddingAlphaScale
      // 0.5 gives a halo alpha of 0.5.
      if (halo && spr) halo->color = WithAlpha(spr->color, spr->color.a * PaddingAlphaScale);
      SetScale(ring, Vec3::One());
      SetAlpha(ring, 0);
      LightOn(true);
      // Only a finished rise plays the effect. A flower that recovers through Reverting, or is set
      // straight to Active, blooms without it.
      if (_status == FlowerStatus::Raising) {
        log::Info("flower active and AwakeEffect");
        SpawnEffect(AwakeEffect, nullptr);
      }
      break;
    case FlowerStatus::Fall: {
      // Runs before _status changes, so GetStatus still returns the previous status during this
      // call.
      level_link::OnFlowerFall(scene(), this);
      if (spr) spr->sortingOrder = _normalOrder;
      LightOn(false);
      // A flower put into Fall directly, as the display sets do, gets the wilted look without the
      // effect.
      if (_status == FlowerStatus::Falling && !FallEffect.empty()) {
        GameObject* fx = nullptr;
        SpawnEffect(FallEffect, &fx);
        _fallEffectInstance = fx;
      }
      log::Info(std::string("flower Fall from") + FlowerStatusName(_status));
      if (CircleCollider2D* c = collider2D.get()) c->SetEnabled(true);
      if (spr) spr->color = FallColor;
      log::Info("renderer = " + (spr ? spr->gameObject().name() : std::string()));
      log::Info("FallColor = " + ColorText(FallColor));
      if (halo && spr) halo->color = WithAlpha(spr->color, spr->color.a * PaddingAlphaScale);
      SetScale(_circleRef.get(), _localScale * FallLocalScale);
      break;
    }
    default: break;
  }
  // Assigned last because the cases above compare the old status to tell how the flower got here.
  _status = target;
}

// ---------------------------------------------------------------- light messages

void Flower::OnLighted() {
  // The status is written without SetStatus because these states have no entry work. The counters
  // are kept, so a flower lit again while Lowering goes on rising from where it was. Active needs
  // no change, and Fall ignores light until ResetStatus.
  if (!sensing || level_link::IsCuttingScene(scene())) return;
  switch (_status) {
    case FlowerStatus::Sleep:
    case FlowerStatus::Lowering: _status = FlowerStatus::Raising; break;
    case FlowerStatus::Falling: _status = FlowerStatus::Reverting; break;
    default: break;
  }
}

void Flower::OnShaded() {
  // Unlike OnLighted, this also ignores messages during the goal animation, so a bloom cannot
  // start to wilt then.
  if (!sensing || level_link::IsGoalAniming(scene()) || level_link::IsCuttingScene(scene())) return;
  switch (_status) {
    case FlowerStatus::Raising: _status = FlowerStatus::Lowering; break;
    case FlowerStatus::Active:
    case FlowerStatus::Reverting: _status = FlowerStatus::Falling; break;
    default: break;
  }
}

void Flower::OnMessage(std::string_view message, int) {
  if (message == "OnLighted")
    OnLighted();
  else if (message == "OnShaded")
    OnShaded();
}

// ---------------------------------------------------------------- frame

void Flower::Update() {
  const float dt = time().deltaTime;
  SpriteRenderer* spr = renderer.get();
  SpriteRenderer* halo = paddingRenderer.get();
  SpriteRenderer* ring = RaisingCircle.get();

  // Freeze rule: nothing may wilt or half-bloom while the goal or a cut-scene plays.
  if (level_link::IsGoalAniming(scene()) || level_link::IsCuttingScene(scene())) {
    // Both swaps send the timer back towards a resting state: a rise sinks to Sleep and a fall
    // recovers to Active. They are repeated each frame, so a rise begun by OnLighted during the
    // goal animation is turned round too.
    if (_status == FlowerStatus::Raising && sensing)
      _status = FlowerStatus::Lowering;
    else if (_status == FlowerStatus::Falling && sensing)
      _status = FlowerStatus::Reverting;
    else if (_status == FlowerStatus::Active && sensing && spr && spr->color.a != 1.0f)
      spr->color.a = 1.0f;
  }

  // The timers run before the drawing below, so a status reached in this frame is already the one
  // drawn.
  if (_status == FlowerStatus::Reverting) {
    fallingCounter -= dt * LightDistMultiplier();
    if (fallingCounter < 0) SetStatus(FlowerStatus::Active, false);
  } else if (_status == FlowerStatus::Falling) {
    // With dt 0.02 and a multiplier of 1.5 the counter grows by 0.03 a frame, so a fallTime of 2
    // is passed on frame 67, at 2.01.
    fallingCounter += dt * LightDistMultiplier();
    if (fallingCounter > fallTime) {
      SetStatus(FlowerStatus::Fall, false);
      RumbleOnFlowerFall(scene());  // the light stayed away too long: felt, not only seen
    }
  }

  if (_status == FlowerStatus::Raising) {
    raisingCounter += dt * LightDistMultiplier();
    if (raisingCounter > raiseTime) SetStatus(FlowerStatus::Active, false);
  } else if (_status == FlowerStatus::Lowering) {
    raisingCounter -= dt * LightDistMultiplier();
    if (raisingCounter < 0) SetStatus(FlowerStatus::Sleep, false);
  }

  Light2D* light = UseFlowerLight() ? flowerLight2D.get() : nullptr;
  switch (_status) {
    case FlowerStatus::Raising:
    case FlowerStatus::Lowering: {
      // `a` is the progress of the rise and `p` the share of the bloom shown so far. Halfway, with
      // raiseActivePercent 0.5, a = 0.5 and p = 0.25: the head's scale factor is 0.4375 between
      // 0.25 and 1, while the ring is at scale 0.75 and alpha 0.06. At the end p is only 0.5, and
      // SetStatus(Active) jumps the rest of the way. A zero raiseTime counts as complete, avoiding
      // a division by zero.
      float a = raiseTime != 0 ? raisingCounter / raiseTime : 1.0f;
      float p = a * raiseActivePercent;
      if (spr) spr->color = Color::Lerp(SleepColor, ActiveColor, p);
      SetAlpha(halo, 0);
      SetScale(_circleRef.get(), _localScale * mathf::Lerp(SleepLocalScale, ActiveLocalScale, p));
      SetScale(ring, Vec3::One() * mathf::Lerp(raiseStartPaddingScale, 1.0f, a));
      SetAlpha(ring, mathf::Lerp(0.0f, raiseEndPaddingAlpha, a));
      if (light) light->intensity = GetLightIntensity() * p;
      break;
    }
    case FlowerStatus::Falling:
    case FlowerStatus::Reverting: {
      // With fallTime 2 and a counter of 0.5, a is 0.25: the head's scale factor drops from 1 to
      // 0.875 and the light keeps three quarters of its intensity.
      float a = fallTime != 0 ? fallingCounter / fallTime : 1.0f;
      if (spr) spr->color = Color::Lerp(ActiveColor, FallLastColor, a);
      if (halo) halo->color.a = (spr ? spr->color.a : 1.0f) * PaddingAlphaScale;
      SetScale(_circleRef.get(), _localScale * mathf::Lerp(ActiveLocalScale, FallLocalScale, a));
      if (light) light->intensity = (1.0f - a) * GetLightIntensity();
      break;
    }
    case FlowerStatus::Active:
      // Written every frame because GetLightIntensity changes with time.
      if (light) light->intensity = GetLightIntensity();
      break;
    default: break;
  }
}

// ---------------------------------------------------------------- level events

void Flower::OnCutScene() {
  if (SpriteRenderer* r = renderer.get()) r->sortingOrder = cutSceneOrder;
}

void Flower::OnCutSceneEnd() {
  if (SpriteRenderer* r = renderer.get()) r->sortingOrder = _normalOrder;
  // OnLighted and OnShaded dropped the messages sent during the cut-scene, so the detector is
  // reset once they count again.
  if (lightDetector* d = _lightDetector.get()) d->ResetDetector();
}

// Grades the flower: 2 for bloomed, 1 for fallen, 0 for the rest. Raising earns a 2 here although
// IsGoodEndStatus leaves it out, while Lowering earns nothing.
void Flower::OnLevelFinished() {
  int r = 0;
  switch (_status) {
    case FlowerStatus::Raising:
    case FlowerStatus::Active:
    case FlowerStatus::Falling:
    case FlowerStatus::Reverting: r = 2; break;
    case FlowerStatus::Fall: r = 1; break;
    default: r = 0; break;
  }
  if (autoId && id == 0) id = level_link::AutoFlowerId(scene(), *this);
  Prefs& prefs = Prefs::Of(scene());
  // FlowerSetContorller builds the same key from its prefix and the flower's position, so the two
  // formats must change together.
  std::string key = "flower " + std::to_string(id);
  // Only a better result is stored, so the score grows once per flower: going from 1 to 2 adds a
  // point, and finishing with 2 again adds none.
  if (r > prefs.GetInt(key, 0)) {
    prefs.SetInt(key, r);
    if (r == 2) prefs.SetInt("score", prefs.GetInt("score", 0) + 1);
  }
}

BW_COMPONENT(Flower, order::Default) {
  using S = FlowerStatus;
  std::vector<std::pair<std::string, int>> statuses;
  // A new status has to be added to this list as well as to FlowerStatusName, or scene data cannot
  // select it by name.
  for (S s : {S::None, S::Sleep, S::Raising, S::Lowering, S::Active, S::Falling, S::Reverting, S::Fall, S::Fine})
    statuses.emplace_back(FlowerStatusName(s), static_cast<int>(s));
  BW_FIELDS(t, id, autoId, sensing);
  t.Enum("startStatus", &Flower::startStatus, statuses);
  BW_FIELDS(t, flowerLight2D, renderer, paddingRenderer, RaisingCircle, collider2D, SleepColor, ActiveColor,
               FallLastColor, FallColor, PaddingAlphaScale, LightIntensity, RandomScale, SleepLocalScale,
               ActiveLocalScale, FallLocalScale, cutSceneOrder, bloomOrder);
  t.Field("SleepEffect", &Flower::SleepEffect).NamesTemplate();
  t.Field("AwakeEffect", &Flower::AwakeEffect).NamesTemplate();
  t.Field("FallEffect", &Flower::FallEffect).NamesTemplate();
  BW_FIELDS(t, fallTime, fallingCounter, raiseTime, raisingCounter, raiseActivePercent,
               raiseStartPaddingScale, raiseEndPaddingAlpha);
  t.Operation("ResetStatus", &Flower::ResetStatus);
  t.Operation("OnLighted", &Flower::OnLighted);
  t.Operation("OnShaded", &Flower::OnShaded);
}

}  // namespace bw
