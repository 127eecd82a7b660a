/*
 * Drives the real camera from a set of virtual cameras and adds shake from impulses. Enabled
 * virtual cameras register with a per-scene VCamSystem, which also holds the running impulses and
 * hands out the stamps that break priority ties. In LateUpdate the brain picks the live camera,
 * announces a change, updates all active cameras, and then writes the live one's position, blended
 * after a switch, plus the shake to its own transform. Impulse sources add records to the system,
 * and a listener on the live camera's object samples their sum at its position.
 */
#include "platform/render/vcam.h"

#include <algorithm>
#include <cmath>

#include "platform/render/camera.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

BW_COMPONENT(VirtualCamera, order::Default) {
  BW_FIELDS(t, priority, follow, followOffset, damping, deadZone, snapDistance, orthographicSize, useBounds,
               boundsMin, boundsMax, lookAhead, maxLookAhead, lookAheadSmoothing, keepInView, useViewBounds,
               viewBoundsMin, viewBoundsMax);
  t.Operation("SetPriority", &VirtualCamera::SetPriority);
  // The operation argument arrives as a float, while priorities are whole numbers.
  t.Operation("AddPriority", [](VirtualCamera& v, float by) { v.SetPriority(v.priority + static_cast<int>(std::lround(by))); });
  t.Operation("SnapToTarget", &VirtualCamera::SnapToTarget);
}

// The brain runs after everything that moves targets, including late camera trackers.
BW_COMPONENT(CameraBrain, order::CameraBrain) {
  BW_FIELDS(t, defaultBlend, ignoreTimeScale, cameraActivatedEvent);
  t.Operation("SnapNow", &CameraBrain::SnapNow);
}

BW_COMPONENT(ImpulseSource, order::Default) {
  BW_FIELDS(t, amplitudeGain, frequencyGain, attackTime, sustainTime, decayTime, impactRadius,
               defaultVelocity);
  t.Operation("GenerateImpulse", &ImpulseSource::GenerateImpulse);
}

BW_COMPONENT(ImpulseListener, order::Default) {
  BW_FIELDS(t, gain, use2D);
}

// --- system ---

VCamSystem* VCamSystem::Find(Scene& scene) { return static_cast<VCamSystem*>(scene.service(ServiceSlot::VCam)); }

VCamSystem& VCamSystem::Of(Scene& scene) {
  if (auto* s = Find(scene)) return *s;
  auto owned = std::make_unique<VCamSystem>();
  // The raw pointer is taken before ownership moves to the scene, which keeps the service from
  // then on.
  VCamSystem* raw = owned.get();
  scene.SetService(ServiceSlot::VCam, std::move(owned));
  return *raw;
}

void VCamSystem::AddCamera(VirtualCamera* c) {
  // Adding a camera twice has no effect, so an update pass visits it once.
  if (std::find(m_Cameras.begin(), m_Cameras.end(), c) == m_Cameras.end()) m_Cameras.push_back(c);
}

void VCamSystem::RemoveCamera(VirtualCamera* c) {
  m_Cameras.erase(std::remove(m_Cameras.begin(), m_Cameras.end(), c), m_Cameras.end());
}

void VCamSystem::Add(const Impulse& i) {
  // One non-finite impulse would spoil the sum for the whole scene and, through it, the camera
  // position.
  if (!IsFinite(i.velocity) || !IsFinite(i.origin)) return;
  m_Impulses.push_back(i);
}

namespace {

// Strength from 0 to 1 over an impulse's life. With attack 0.1, sustain 0.2 and decay 0.4, an age
// of 0.05 gives 0.5, 0.2 gives 1, and 0.5 is halfway through the decay and gives 0.5. A phase of
// zero length fails its strict comparison and is never divided by.
float Envelope(const VCamSystem::Impulse& i, double age) {
  if (age < 0) return 0;
  const double a = std::max(0.0f, i.attack), s = std::max(0.0f, i.sustain), d = std::max(0.0f, i.decay);
  if (age < a) return static_cast<float>(age / a);
  if (age < a + s) return 1;
  if (age < a + s + d) {
    // Smooth fall so the camera settles without a visible stop.
    double u = (age - a - s) / d;
    return static_cast<float>(1 - u * u * (3 - 2 * u));
  }
  return 0;
}

double EndOf(const VCamSystem::Impulse& i) {
  return i.start + std::max(0.0f, i.attack) + std::max(0.0f, i.sustain) + std::max(0.0f, i.decay);
}

}  // namespace

Vec3 VCamSystem::SignalAt(Vec3 position, double now) const {
  Vec3 sum;
  for (const auto& i : m_Impulses) {
    double age = now - i.start;
    float env = Envelope(i, age);
    if (env <= 0) continue;
    float dist = Vec3::Distance(position, i.origin);
    // Linear falloff: at distance 4 with radius 10 the factor is 0.6. A radius of zero or less
    // silences the impulse.
    float fall = i.radius > 0 ? mathf::Clamp01(1 - dist / i.radius) : 0.0f;
    if (fall <= 0) continue;
    // A kick along the impulse direction that rings back and forth while it fades:
    // the first swing follows the velocity, like a hit.
    const double hz = 9.0 * std::max(0.01f, i.frequency);
    // The phase starts counting when the attack ends. Until then the cosine stays at 1, so the
    // push builds up in one direction before it starts to ring.
    float osc = static_cast<float>(std::cos(2 * kPi * hz * std::max(0.0, age - i.attack)));
    sum += i.velocity * (kDisplacementPerVelocity * env * fall * osc);
  }
  return sum;
}

size_t VCamSystem::activeCount(double now) const {
  size_t n = 0;
  for (const auto& i : m_Impulses)
    if (now < EndOf(i)) ++n;
  return n;
}

void VCamSystem::EndOfFrame(Scene& scene) {
  const double now = scene.time().time;
  m_Impulses.erase(std::remove_if(m_Impulses.begin(), m_Impulses.end(),
                                  [&](const Impulse& i) { return now >= EndOf(i) || now < i.start - 1e6; }),
                   m_Impulses.end());
}

// --- virtual camera ---

void VirtualCamera::SetPriority(int p) {
  // A new stamp only on a real change: a camera raised to an equal priority wins the tie as the
  // latest, while setting the same value again does not take over.
  if (p != priority) m_Stamp = VCamSystem::Of(scene()).NextStamp();
  priority = p;
}

bool VirtualCamera::IsLive() const {
  CameraBrain* b = CameraBrain::Of(scene());
  return b && b->liveCamera() == this;
}

Vec3 VirtualCamera::Desired() const {
  // Without a follow target the camera stays at its own state, or at its transform before it has
  // one; the bounds apply either way.
  Vec3 base = m_HasState ? m_State : transform().position();
  Vec3 d = base;
  if (Transform* f = follow.get()) d = f->position() + followOffset + Vec3(m_Lead.x, m_Lead.y, 0);
  if (useBounds) {
    // Taking the minimum and maximum lets the two corners be given in any order.
    d.x = mathf::Clamp(d.x, std::min(boundsMin.x, boundsMax.x), std::max(boundsMin.x, boundsMax.x));
    d.y = mathf::Clamp(d.y, std::min(boundsMin.y, boundsMax.y), std::max(boundsMin.y, boundsMax.y));
  }
  return ClampToView(d);
}

// Half the width and height of the view in world units. The virtual camera's own size wins over
// the real camera's; with neither, 5 and a 16:9 aspect are used.
Vec2 VirtualCamera::HalfView() const {
  float half = orthographicSize;
  float aspect = 16.0f / 9.0f;
  if (CameraBrain* b = CameraBrain::Of(const_cast<Scene&>(scene())))
    if (Camera* cam = b->gameObject().GetComponent<Camera>()) {
      if (half <= 0) half = cam->orthographicSize;
      aspect = cam->aspect();
    }
  if (half <= 0) half = 5;
  return {half * aspect, half};
}

Vec3 VirtualCamera::ClampToView(Vec3 p) const {
  if (!useViewBounds) return p;
  const Vec2 h = HalfView();
  auto clamp1 = [](float v, float lo, float hi, float half) {
    if (hi < lo) std::swap(lo, hi);
    // With bounds from 0 to 20, a half size of 8 lets the centre move between 8 and 12, while a
    // half size of 12 pins it at 10.
    if (hi - lo <= 2 * half) return (lo + hi) * 0.5f;  // narrower than the view: centred
    return mathf::Clamp(v, lo + half, hi - half);
  };
  p.x = clamp1(p.x, viewBoundsMin.x, viewBoundsMax.x, h.x);
  p.y = clamp1(p.y, viewBoundsMin.y, viewBoundsMax.y, h.y);
  return p;
}

void VirtualCamera::UpdateLead(float dt) {
  Transform* f = follow.get();
  if (!f || dt <= 0 || (lookAhead.x == 0 && lookAhead.y == 0)) {
    m_Lead = {0, 0};
    m_HasLastTarget = false;
    return;
  }
  const Vec3 p = f->position();
  if (m_HasLastTarget) {
    const Vec2 v = (p - m_LastTarget).xy() / dt;
    // Smooths the measured velocity so that one uneven frame does not jerk the lead; a smoothing
    // time of zero takes the measurement as it is.
    const float k = lookAheadSmoothing > 0 ? 1 - std::pow(0.01f, dt / lookAheadSmoothing) : 1.0f;
    if (IsFinite(Vec3(v.x, v.y, 0))) m_Velocity += (v - m_Velocity) * k;
  }
  m_LastTarget = p;
  m_HasLastTarget = true;
  Vec2 lead{m_Velocity.x * lookAhead.x, m_Velocity.y * lookAhead.y};
  // A target moving at 6 units per second with a lookAhead of 0.5 gives a lead of 3, cut to 2 if
  // that is the maximum. A maximum of zero or less removes the lead.
  const float cap = std::max(0.0f, maxLookAhead);
  if (lead.Magnitude() > cap) lead = lead.Normalized() * cap;
  m_Lead = lead;
}

void VirtualCamera::SnapToTarget() {
  // Cleared before Desired is called, because Desired adds the lead. Forgetting the last target
  // position also keeps the jump from being measured as velocity.
  m_Lead = m_Velocity = {0, 0};
  m_HasLastTarget = false;
  m_State = Desired();
  m_HasState = true;
  transform().SetPosition(m_State);
}

void VirtualCamera::UpdateState(float dt) {
  if (!m_HasState) {
    SnapToTarget();
    return;
  }
  UpdateLead(dt);
  Vec3 want = Desired();
  Vec3 delta = want - m_State;
  // A target that jumped far (a level start, a respawn) is met at once instead of after
  // a long slide across the map.
  if (snapDistance > 0 && delta.xy().Magnitude() > snapDistance) {
    SnapToTarget();
    return;
  }
  // Takes the dead zone off the gap: a gap of 3 with a dead zone of 1 leaves 2, so the camera
  // comes to rest with the target at the zone's edge.
  auto axis = [&](float& dv, float dz) {
    if (dz <= 0) return;
    if (std::fabs(dv) <= dz) dv = 0;
    else dv -= mathf::Sign(dv) * dz;
  };
  axis(delta.x, deadZone.x);
  axis(delta.y, deadZone.y);
  auto follow1 = [&](float dv, float damp) {
    // Zero damping closes the whole gap at once, whatever dt is; with damping, a zero step moves
    // nothing.
    if (damp <= 0 || dt <= 0) return damp <= 0 ? dv : 0.0f;
    // Frame-rate independent: after `damp` seconds 99% of the gap is closed.
    float k = 1 - std::pow(0.01f, dt / damp);
    return dv * k;
  };
  m_State += Vec3{follow1(delta.x, damping.x), follow1(delta.y, damping.y), follow1(delta.z, damping.z)};
  // Each step adds to the previous state, so a non-finite value would otherwise stay for good.
  if (!IsFinite(m_State)) m_State = want;
  if (Transform* f = follow.get(); f && keepInView > 0) {
    // However far the damping lags, the target stays inside the inner part of the view.
    const Vec2 h = HalfView() * std::min(keepInView, 1.0f);
    // The lead is left out here: the target itself has to stay in view, not the point ahead of it.
    const Vec3 aim = f->position() + followOffset;
    m_State.x = mathf::Clamp(m_State.x, aim.x - h.x, aim.x + h.x);
    m_State.y = mathf::Clamp(m_State.y, aim.y - h.y, aim.y + h.y);
    // Keeping the target in view can push the camera back over the view bounds, so they are
    // applied again and win.
    m_State = ClampToView(m_State);
  }
  transform().SetPosition(m_State);
}

void VirtualCamera::Awake() {
  m_State = transform().position();
  // Makes the first update snap to the target instead of sliding there from the placed position.
  m_HasState = false;
}

void VirtualCamera::OnEnable() {
  auto& sys = VCamSystem::Of(scene());
  m_Stamp = sys.NextStamp();
  sys.AddCamera(this);
}

void VirtualCamera::OnDisable() {
  // Uses Find rather than Of, so disabling a camera does not create a system just to leave it.
  if (auto* sys = VCamSystem::Find(scene())) sys->RemoveCamera(this);
  // A camera enabled again later starts at its target, not where it stopped.
  m_HasState = false;
}

// --- brain ---

CameraBrain* CameraBrain::Of(Scene& scene) { return scene.FindObjectOfType<CameraBrain>(); }

// Highest priority wins, and among equals the latest stamp, which is renewed on enabling and on a
// priority change.
VirtualCamera* CameraBrain::FindLive() const {
  VCamSystem* sys = VCamSystem::Find(scene());
  if (!sys) return nullptr;
  VirtualCamera* best = nullptr;
  for (VirtualCamera* c : sys->cameras()) {
    if (!c->isActiveAndEnabled()) continue;
    if (!best || c->priority > best->priority ||
        (c->priority == best->priority && c->activationStamp() > best->activationStamp()))
      best = c;
  }
  return best;
}

int CameraBrain::AddLiveChangedListener(Listener fn) {
  int id = m_NextListener++;
  m_Listeners.emplace_back(id, std::move(fn));
  return id;
}

void CameraBrain::RemoveLiveChangedListener(int id) {
  m_Listeners.erase(std::remove_if(m_Listeners.begin(), m_Listeners.end(), [&](auto& p) { return p.first == id; }),
                    m_Listeners.end());
}

void CameraBrain::NotifyChanged(VirtualCamera* live, VirtualCamera* previous) {
  // Copies: a listener may change priorities or remove itself.
  auto bound = cameraActivatedEvent;
  // Bound objects that are not a LiveCameraListener are skipped.
  for (auto& r : bound)
    if (auto* l = dynamic_cast<LiveCameraListener*>(r.get())) l->OnLiveCameraChanged(live, previous);
  auto fns = m_Listeners;
  for (auto& [id, fn] : fns)
    if (fn) fn(live, previous);
}

void CameraBrain::SnapNow() {
  if (VirtualCamera* live = FindLive()) {
    live->SnapToTarget();
    m_BlendLeft = 0;
  }
  Step(0);
}

void CameraBrain::Step(float dt) {
  VirtualCamera* live = FindLive();
  VirtualCamera* prev = m_Live.get();
  // Takes last step's shake off again, so that a blend starts from the steady position.
  Vec3 current = transform().position() - m_LastShake;
  if (live != prev) {
    m_Live.Reset(live);
    m_BlendFrom = current;
    // Blending needs a camera on both sides; going from none to one is a cut.
    m_BlendTotal = m_BlendLeft = (prev && live && defaultBlend > 0) ? defaultBlend : 0;
    // Done before the listeners run, so they see the new live camera already at its target.
    if (live && !live->m_HasState) live->SnapToTarget();
    NotifyChanged(live, prev);
    // A listener may have changed priorities; the next step settles it.
    live = m_Live.get();
  }
  // Standby cameras are updated too, so they already track their targets when they become live.
  // The list is copied so that changes to it during the updates cannot break the loop.
  if (VCamSystem* sys = VCamSystem::Find(scene()))
    for (VirtualCamera* c : std::vector<VirtualCamera*>(sys->cameras()))
      if (c->isActiveAndEnabled()) c->UpdateState(dt);
  if (!live) {
    m_LastShake = {};
    return;
  }
  Vec3 pos = live->statePosition();
  if (m_BlendLeft > 0 && m_BlendTotal > 0) {
    // The start point is fixed while the end follows the live camera. With 1.5 of 2 seconds left,
    // the smooth step is taken at 0.25.
    m_BlendLeft = std::max(0.0f, m_BlendLeft - dt);
    float u = mathf::SmoothStep(0, 1, 1 - m_BlendLeft / m_BlendTotal);
    pos = Vec3::LerpUnclamped(m_BlendFrom, pos, u);
  }
  Vec3 shake;
  // The listener is looked up on the live virtual camera's object, so without one there the
  // impulses do not shake the view.
  if (auto* l = live->gameObject().GetComponent<ImpulseListener>()) shake = l->Offset();
  m_LastShake = shake;
  transform().SetPosition(pos + shake);
  // A size of zero or less leaves the real camera's own size alone.
  if (live->orthographicSize > 0)
    if (auto* cam = gameObject().GetComponent<Camera>()) cam->orthographicSize = live->orthographicSize;
}

void CameraBrain::LateUpdate() { Step(ignoreTimeScale ? time().unscaledDeltaTime : time().deltaTime); }

// --- impulses ---

void ImpulseSource::GenerateImpulse(Vec3 velocity) { GenerateImpulseAt(transform().position(), velocity); }

// The source's settings are copied when the impulse fires, so later edits affect only new
// impulses. The start uses scene time, the same clock that Offset and EndOfFrame read.
void ImpulseSource::GenerateImpulseAt(Vec3 position, Vec3 velocity) {
  VCamSystem::Impulse i;
  i.origin = position;
  i.velocity = velocity * amplitudeGain;
  i.start = scene().time().time;
  i.attack = attackTime;
  i.sustain = sustainTime;
  i.decay = decayTime;
  i.radius = impactRadius;
  i.frequency = frequencyGain;
  VCamSystem::Of(scene()).Add(i);
}

Vec3 ImpulseListener::Offset() const {
  VCamSystem* sys = VCamSystem::Find(scene());
  // A scene without the system has no impulses, so there is nothing to add and no need to create
  // one.
  if (!sys) return {};
  Vec3 o = sys->SignalAt(transform().position(), scene().time().time) * gain;
  if (use2D) o.z = 0;
  return o;
}

}  // namespace bw
