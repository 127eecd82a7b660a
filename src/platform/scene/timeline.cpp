/*
 * Plays authored sequences: a TimelineAsset holds the tracks and a TimelinePlayer moves a playhead
 * over them. Update picks a clock and calls Advance, which fires the signals the playhead passed
 * through FireSignals and Send, then writes activations, curves and colours through ApplyPose.
 * Curve and colour tracks name their property as text, which Resolve turns into a write target.
 * Signals run game code that may restart the player or destroy the asset, so Advance takes a fresh
 * m_Gen and rechecks it after the signals before it touches its state again.
 */
#include "platform/scene/timeline.h"

#include <cmath>
#include <cstring>

#include "platform/base/log.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

void TimelineSignal::Describe(RecordBuilder<TimelineSignal>& t) {
  BW_FIELDS(t, time, target, component, method);
}

void TimelineActivation::Describe(RecordBuilder<TimelineActivation>& t) {
  BW_FIELDS(t, target, start, end);
}

void TimelineCurve::Describe(RecordBuilder<TimelineCurve>& t) {
  BW_FIELDS(t, target, property, curve);
}

void TimelineColor::Describe(RecordBuilder<TimelineColor>& t) {
  BW_FIELDS(t, target, property, gradient);
}

BW_COMPONENT(TimelineAsset, order::Default) {
  BW_FIELDS(t, duration, signals, activations, curves, colors);
}

// Players run late in the frame update so that what game code decided this frame (a goal
// starting its animation) is already visible to the first advance.
BW_COMPONENT(TimelinePlayer, order::Timeline) {
  BW_FIELDS(t, playableAsset, playOnAwake);
  t.Enum("extrapolationMode", &TimelinePlayer::extrapolationMode, {{"None", 0}, {"Hold", 1}, {"Loop", 2}});
  t.Enum("timeUpdateMode", &TimelinePlayer::timeUpdateMode,
         {{"GameTime", 0}, {"UnscaledGameTime", 1}, {"Manual", 2}});
  t.Field("initialTime", &TimelinePlayer::initialTime);
  t.Operation("Play", &TimelinePlayer::Play);
  t.Operation("Stop", &TimelinePlayer::Stop);
  t.Operation("Pause", &TimelinePlayer::Pause);
  t.Operation("Resume", &TimelinePlayer::Resume);
  t.Operation("Evaluate", &TimelinePlayer::Evaluate);
}

namespace {

// Where a property track writes: a transform channel or a reflected field of a component.
struct PropertyTarget {
  enum Kind { None, LocalPos, LocalScale, LocalScaleUniform, LocalEuler, FloatField, ColorChannel, ColorField };
  Kind kind = None;
  int axis = 0;
  void* field = nullptr;
};

// Shared by vectors and colours: y and g both give 1. An unknown or empty name gives -1, and a
// gives 3, which the transform channels in Resolve refuse.
int AxisOf(std::string_view s) {
  if (s == "x" || s == "r") return 0;
  if (s == "y" || s == "g") return 1;
  if (s == "z" || s == "b") return 2;
  if (s == "a") return 3;
  return -1;
}

// Resolves "localPosition.x", "localScale", "Type.field" or "Type.field.a" on `obj`.
// Resolution is per evaluation: tracks are few and short, and a cache would have to
// follow components being added and destroyed.
PropertyTarget Resolve(GameObject& obj, std::string_view prop, bool wantColor) {
  // Splits at the first dot: SpriteRenderer.color.a gives the head SpriteRenderer and the rest
  // color.a, which is split again below into field color and channel a. When a step fails, kind is
  // None and callers write nothing.
  PropertyTarget out;
  auto dot = prop.find('.');
  std::string_view head = prop.substr(0, dot);
  std::string_view rest = dot == std::string_view::npos ? std::string_view{} : prop.substr(dot + 1);
  if (!wantColor) {
    if (head == "localPosition" || head == "localEulerAngles" || head == "localScale") {
      if (head == "localScale" && rest.empty()) {
        out.kind = PropertyTarget::LocalScaleUniform;
        return out;
      }
      int a = AxisOf(rest);
      if (a < 0 || a > 2) return out;
      out.axis = a;
      out.kind = head == "localPosition" ? PropertyTarget::LocalPos
                 : head == "localScale"  ? PropertyTarget::LocalScale
                                         : PropertyTarget::LocalEuler;
      return out;
    }
  }
  if (rest.empty()) return out;
  const ComponentType* ct = TypeRegistry::Get().Find(head);
  if (!ct) return out;
  auto dot2 = rest.find('.');
  std::string_view fieldName = rest.substr(0, dot2);
  std::string_view channel = dot2 == std::string_view::npos ? std::string_view{} : rest.substr(dot2 + 1);
  const FieldInfo* fi = ct->FindField(fieldName);
  if (!fi) return out;
  Component* comp = nullptr;
  for (auto& c : obj.components())
    if (c->IsAlive() && ct->isType(c.get())) {
      comp = c.get();
      break;
    }
  if (!comp) return out;
  // Field offsets are relative to the most derived object, which the registered type
  // may be a base of; the exact registered type gives the same address.
  const ComponentType* exact = comp->type();
  char* base = static_cast<char*>(dynamic_cast<void*>(comp));
  if (exact != ct) {
    // A subclass of the named type: the field belongs to the base, find it on the
    // subclass' own declaration when it re-declares it, else give up safely.
    const FieldInfo* sub = exact ? exact->FindField(fieldName) : nullptr;
    if (!sub || sub->kind != fi->kind) return out;
    fi = sub;
  }
  out.field = base + fi->offset;
  // A colour track takes a whole Color field and refuses a channel; a curve takes a float field or
  // one channel of a colour. Other combinations return a new empty target, since out already
  // carries a field address.
  if (wantColor) {
    if (fi->kind != FieldKind::Color || !channel.empty()) return PropertyTarget{};
    out.kind = PropertyTarget::ColorField;
  } else if (fi->kind == FieldKind::Float && channel.empty()) {
    out.kind = PropertyTarget::FloatField;
  } else if (fi->kind == FieldKind::Color && AxisOf(channel) >= 0) {
    out.kind = PropertyTarget::ColorChannel;
    out.axis = AxisOf(channel);
  } else {
    return PropertyTarget{};
  }
  return out;
}

void ApplyFloat(GameObject& obj, const PropertyTarget& p, float v) {
  Transform& tr = obj.transform();
  // Reads the current vector, replaces one component and hands it back, so a track on
  // localPosition.x leaves y and z as they are. The indexing relies on x, y and z being adjacent
  // floats, as the colour case below does for r, g, b and a.
  auto setAxis = [&](Vec3 cur) {
    (&cur.x)[p.axis] = v;
    return cur;
  };
  switch (p.kind) {
    case PropertyTarget::LocalPos: tr.SetLocalPosition(setAxis(tr.localPosition())); break;
    case PropertyTarget::LocalScale: tr.SetLocalScale(setAxis(tr.localScale())); break;
    case PropertyTarget::LocalScaleUniform: tr.SetLocalScale({v, v, v}); break;
    case PropertyTarget::LocalEuler: tr.SetLocalEulerAngles(setAxis(tr.localEulerAngles())); break;
    case PropertyTarget::FloatField: std::memcpy(p.field, &v, sizeof v); break;
    case PropertyTarget::ColorChannel: {
      Color c;
      std::memcpy(&c, p.field, sizeof c);
      (&c.r)[p.axis] = v;
      std::memcpy(p.field, &c, sizeof c);
      break;
    }
    default: break;
  }
}

}  // namespace

void TimelineAsset::ApplyPose(float t) const {
  for (const auto& a : activations) {
    GameObject* o = a.target.get();
    if (!o) continue;
    // The range is half open: with start 0.2 and end 1.0 the object is on at 0.2 and off at
    // exactly 1.0.
    bool on = t >= a.start && t < a.end;
    if (o->activeSelf() != on) o->SetActive(on);
  }
  for (const auto& c : curves) {
    GameObject* o = c.target.get();
    if (!o || c.curve.keys.empty()) continue;
    PropertyTarget p = Resolve(*o, c.property, false);
    if (p.kind != PropertyTarget::None) ApplyFloat(*o, p, c.curve.Evaluate(t));
  }
  for (const auto& c : colors) {
    GameObject* o = c.target.get();
    if (!o) continue;
    PropertyTarget p = Resolve(*o, c.property, true);
    if (p.kind != PropertyTarget::ColorField) continue;
    // Colours run on normalised time: t 1.5 of duration 3 samples the gradient at 0.5. A zero
    // duration would divide by zero, so it samples the start.
    float u = duration > 0 ? mathf::Clamp01(t / duration) : 0.0f;
    Color col = c.gradient.Evaluate(u);
    std::memcpy(p.field, &col, sizeof col);
  }
}

void TimelineAsset::FireSignals(double from, double to, bool includeFrom,
                                const std::function<bool()>& stillCurrent) const {
  // The due signals are gathered before the first call. The pointers refer into signals, so that
  // vector must not grow or shrink during the walk.
  std::vector<const TimelineSignal*> due;
  for (const auto& s : signals) {
    double st = s.time;
    // The start is normally left out because the previous advance ended there and fired it. From
    // 1.5 to 2, a signal at 2 is due, while one at 1.5 is due just with includeFrom.
    if ((st > from || (includeFrom && st == from)) && st <= to) due.push_back(&s);
  }
  // Stable insertion sort: signals are few, and ties must keep authoring order.
  for (size_t i = 1; i < due.size(); ++i)
    for (size_t j = i; j > 0 && due[j]->time < due[j - 1]->time; --j) std::swap(due[j], due[j - 1]);
  for (const auto* s : due) {
    Send(*s);
    // Asked before the next pointer is read, because the signal just sent may have destroyed the
    // asset that holds the list. An empty function means no check.
    if (stillCurrent && !stillCurrent()) return;
  }
}

bool TimelineAsset::Send(const TimelineSignal& s) {
  GameObject* o = s.target.get();
  if (!o) {
    log::Warning("Timeline signal " + s.method + " has no target");
    return false;
  }
  // Copy the list: the operation may add or destroy components on the same object.
  std::vector<Ref<Component>> comps;
  for (auto& c : o->components())
    if (c->IsAlive()) comps.emplace_back(c.get());
  for (auto& r : comps) {
    Component* c = r.get();
    if (!c) continue;
    // Matches the exact type name, so a component derived from the named type is passed over. The
    // first component that accepts ends the search.
    if (!s.component.empty() && (!c->type() || c->type()->name != s.component)) continue;
    if (c->Invoke(s.method)) return true;
  }
  log::Warning("Timeline signal " + s.method + " found no receiver on " + o->name());
  return false;
}

bool TimelineAsset::Validate(std::string* report) const {
  bool ok = true;
  auto bad = [&](const std::string& msg) {
    ok = false;
    if (report) *report += msg + "\n";
  };
  for (const auto& s : signals) {
    if (!s.target) bad("signal " + s.method + ": no target");
    if (s.method.empty()) bad("signal without a method");
    if (s.time < 0 || s.time > duration) bad("signal " + s.method + ": time outside the timeline");
  }
  for (const auto& a : activations)
    if (!a.target) bad("activation without a target");
  for (const auto& c : curves) {
    if (!c.target) {
      bad("curve " + c.property + ": no target");
      continue;
    }
    if (Resolve(*c.target, c.property, false).kind == PropertyTarget::None)
      bad("curve " + c.property + ": unknown property on " + c.target->name());
  }
  for (const auto& c : colors) {
    if (!c.target) {
      bad("colour " + c.property + ": no target");
      continue;
    }
    if (Resolve(*c.target, c.property, true).kind == PropertyTarget::None)
      bad("colour " + c.property + ": unknown colour property on " + c.target->name());
  }
  return ok;
}

// --- player ---

void TimelinePlayer::SetAsset(TimelineAsset* a) {
  playableAsset.Reset(a);
  m_Playing = false;
  m_Time = 0;
  m_IncludeFrom = true;
  ++m_Gen;
}

void TimelinePlayer::SetTime(double t) {
  // There is no upper limit: a time past the duration is kept until the next Advance of a playing
  // player deals with it.
  if (!std::isfinite(t) || t < 0) t = 0;
  m_Time = t;
  // A playhead placed by code has not played its own instant yet.
  m_IncludeFrom = true;
  ++m_Gen;
}

double TimelinePlayer::duration() const {
  const TimelineAsset* a = asset();
  return a ? std::fmax(0.0f, a->duration) : 0.0;
}

void TimelinePlayer::Play() {
  if (!asset() || m_Playing) return;
  m_Playing = true;
  ++m_Gen;
}

void TimelinePlayer::Stop() {
  m_Playing = false;
  m_Time = 0;
  m_IncludeFrom = true;
  ++m_Gen;
}

// m_Gen is left alone: when a signal pauses its own player, the remaining due signals and the pose
// of that advance still go through.
void TimelinePlayer::Pause() { m_Playing = false; }

void TimelinePlayer::Resume() {
  if (asset()) m_Playing = true;
}

void TimelinePlayer::Evaluate() {
  if (const TimelineAsset* a = asset()) a->ApplyPose(static_cast<float>(m_Time));
}

void TimelinePlayer::Advance(double dt) {
  TimelineAsset* a = asset();
  if (!m_Playing || !a) return;
  // Written as a negation so that NaN becomes 0 as well as negative values.
  if (!(dt >= 0)) dt = 0;
  const double dur = duration();
  // Taking a new number here also ends the outer walk when a signal calls Advance on its own
  // player.
  const uint64_t gen = ++m_Gen;
  // Keep the asset alive through signals that might destroy it (a ref tests empty then).
  Ref<TimelineAsset> keep(a);
  // One pointer captured, so the check fits in the function without an allocation.
  struct Current {
    const TimelinePlayer* self;
    uint64_t gen;
    const Ref<TimelineAsset>* keep;
    bool operator()() const { return self->m_Gen == gen && keep->get() != nullptr; }
  } now{this, gen, &keep};
  auto current = [c = &now] { return (*c)(); };

  double from = m_Time;
  double to = from + dt;
  bool include = m_IncludeFrom;
  // Cleared before the signals run: a signal that calls Stop or SetTime sets it to true again, and
  // that must survive.
  m_IncludeFrom = false;
  if (to < dur || (extrapolationMode == TimelineWrap::Hold && from >= dur)) {
    // Before the end this is simply to. When holding with from already at or past dur, fmin gives
    // from and the next line brings it down to dur, so time stands still.
    m_Time = std::fmin(to, std::fmax(dur, from));
    if (extrapolationMode == TimelineWrap::Hold && m_Time > dur) m_Time = dur;
    a->FireSignals(from, m_Time, include, current);
    if (!current()) return;
    a->ApplyPose(static_cast<float>(m_Time));
    return;
  }
  // Reached the end this advance.
  m_Time = dur;
  // Signals at exactly dur are due here, and the final pose is applied even when dt jumped far
  // past it.
  a->FireSignals(from, dur, include, current);
  if (!current()) return;
  a->ApplyPose(static_cast<float>(dur));
  switch (extrapolationMode) {
    case TimelineWrap::Hold:
      return;
    case TimelineWrap::Loop: {
      // fmod by zero gives NaN, so a timeline without length stops instead of looping.
      if (dur <= 0) {
        Stop();
        return;
      }
      // With duration 3, from 2.5 and dt 1, to is 3.5 and left is 0.5: signals in (2.5, 3] have
      // fired, and those in [0, 0.5] follow. Whole extra rounds in a large dt are folded away by
      // fmod, without firing their signals.
      double left = std::fmod(to - dur, dur);
      m_Time = 0;
      m_IncludeFrom = true;
      a->FireSignals(0, left, true, current);
      if (!current()) return;
      m_Time = left;
      m_IncludeFrom = false;
      a->ApplyPose(static_cast<float>(left));
      return;
    }
    case TimelineWrap::None:
    default:
      // Finished: time reads 0, the last pose stays until someone evaluates.
      m_Playing = false;
      m_Time = 0;
      m_IncludeFrom = true;
      ++m_Gen;
      return;
  }
}

void TimelinePlayer::Awake() {
  m_Time = std::fmax(0.0f, initialTime);
  m_IncludeFrom = true;
}

void TimelinePlayer::Start() {
  if (playOnAwake) Play();
}

void TimelinePlayer::Update() {
  switch (timeUpdateMode) {
    case TimelineClock::GameTime: Advance(scene().time().deltaTime); break;
    case TimelineClock::UnscaledGameTime: Advance(scene().time().unscaledDeltaTime); break;
    case TimelineClock::Manual: break;
  }
}

}  // namespace bw
