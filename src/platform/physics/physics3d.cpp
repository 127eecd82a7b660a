// The Bullet world behind Physics3D: colliders and bodies entering and leaving it,
// syncing what code moved, stepping, and the trigger / collision calls.
#include "platform/physics/physics3d.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <type_traits>

#include "platform/base/log.h"
#include "platform/physics/internal/physics3d_internal.h"

namespace bw {

namespace {
constexpr int kAllGroups = -1;

// Bullet damps as v *= (1 - d)^dt; the game's drag means v *= 1 / (1 + drag * dt).
float BulletDamping(float drag, float dt) {
  if (!(drag > 0) || !(dt > 0)) return 0;
  float d = 1.0f - std::pow(1.0f + drag * dt, -1.0f / dt);
  return mathf::Clamp01(d);
}

struct WakeCallback : btBroadphaseAabbCallback {
  const btCollisionObject* self;
  bool process(const btBroadphaseProxy* proxy) override {
    auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (o != self && !o->isStaticOrKinematicObject()) o->activate(true);
    return true;
  }
};

bool IsIdentity(const btTransform& t) {
  return t.getOrigin().length2() < 1e-12f && std::fabs(std::fabs(t.getRotation().w()) - 1) < 1e-6f;
}

template <class F>
void ForEachReceiver(Collider3D* c, F&& fn) {
  GameObject& go = c->gameObject();
  GameObject* bodyObject = nullptr;
  if (Rigidbody3D* rb = c->attachedRigidbody(); rb && &rb->gameObject() != &go) bodyObject = &rb->gameObject();
  for (GameObject* o : {&go, bodyObject}) {
    if (!o || !o->IsAlive() || !o->activeInHierarchy()) continue;
    auto& comps = o->components();
    // Index loop: a call may add components.
    for (size_t i = 0; i < comps.size(); ++i) {
      Component* k = comps[i].get();
      if (k && k->IsAlive()) fn(*k);
    }
  }
}
}  // namespace

// ---------------------------------------------------------------- RaycastHit

Transform* RaycastHit::transform() const {
  Collider3D* c = collider.get();
  return c ? &c->transform() : nullptr;
}
GameObject* RaycastHit::gameObject() const {
  Collider3D* c = collider.get();
  return c ? &c->gameObject() : nullptr;
}

// ---------------------------------------------------------------- service

Physics3D& Physics3D::Of(Scene& scene) {
  auto* s = static_cast<Physics3D*>(scene.service(ServiceSlot::Physics3D));
  if (!s) {
    s = new Physics3D(scene);
    scene.SetService(ServiceSlot::Physics3D, std::unique_ptr<SceneService>(s));
  }
  return *s;
}

Physics3D::Physics3D(Scene& scene) : m_Impl(new Impl(*this, scene)) {}
Physics3D::~Physics3D() { delete m_Impl; }

void Physics3D::SyncTransforms() {
  Impl& w = *m_Impl;
  // Every query syncs first; the pending list may hold many changes other services still
  // want, so it is only walked when something changed since the last walk.
  if (w.scene.changeSerial() == w.syncedSerial && w.refreshScratch.empty()) return;
  w.scene.ConsumeChanged(w.changeBit, [&w](Transform& t) { w.SyncTransform(t); });
  w.syncedSerial = w.scene.changeSerial();
  if (!w.refreshScratch.empty()) {
    auto list = std::move(w.refreshScratch);
    w.refreshScratch.clear();
    for (Collider3D* c : list)
      if (c->IsAlive() && c->inWorld()) w.Reattach(c);
  }
}

int Physics3D::colliderCount() const { return m_Impl->colliderCount; }

uint64_t Physics3D::QueryVersion(LayerMask mask, QueryTriggerInteraction q) {
  SyncTransforms();
  Impl& w = *m_Impl;
  if (w.scene.queriesHitTriggers != w.versionHitsTriggers) {
    w.versionHitsTriggers = w.scene.queriesHitTriggers;
    w.Changed();
  }
  return w.VersionOf(mask.value, w.IgnoresTriggers(q));
}

uint64_t Physics3D::ChangeStamp() {
  QueryVersion(LayerMask{0});  // syncs, and notices a change of the trigger setting
  return m_Impl->changeSerial;
}

bool Physics3D::UnchangedAround(uint64_t stamp, Vec3 lo, Vec3 hi, LayerMask mask, QueryTriggerInteraction q) {
  QueryVersion(LayerMask{0});
  return m_Impl->UnchangedAround(stamp, ToBt(lo), ToBt(hi), mask.value, m_Impl->IgnoresTriggers(q));
}

void Physics3D::Impl::RecordMove(const btCollisionObject* o, int layer, bool trigger, const btVector3& mn,
                                 const btVector3& mx) {
  ++changeSerial;
  // The same object moving again with nothing else in between widens its last record:
  // the character moves several times a step.
  if (moveCount > 0) {
    MoveRecord& last = moves[(moveNext + kMoveRecords - 1) % kMoveRecords];
    if (last.object == o && last.layer == layer && last.trigger == trigger) {
      last.serial = changeSerial;
      last.min.setMin(mn);
      last.max.setMax(mx);
      return;
    }
  }
  MoveRecord& r = moves[moveNext];
  if (moveCount == kMoveRecords) lostSerial = std::max(lostSerial, r.serial);
  else ++moveCount;
  r = {changeSerial, o, layer, trigger, mn, mx};
  moveNext = (moveNext + 1) % kMoveRecords;
}

bool Physics3D::Impl::UnchangedAround(uint64_t stamp, const btVector3& lo, const btVector3& hi, uint32_t mask,
                                      bool solidOnly) const {
  if (stamp > changeSerial || unplacedSerial > stamp || lostSerial > stamp) return false;
  // Newest first: serials fall going back (only the newest record is ever widened).
  for (int k = 1; k <= moveCount; ++k) {
    const MoveRecord& r = moves[(moveNext + kMoveRecords - k) % kMoveRecords];
    if (r.serial <= stamp) break;
    if (r.layer >= 0 && (r.layer >= 32 || !(mask & (1u << r.layer)))) continue;
    if (r.trigger && solidOnly) continue;
    if (TestAabbAgainstAabb2(r.min, r.max, lo, hi)) return false;
  }
  return true;
}

uint64_t Physics3D::Impl::LayerSum(const uint64_t (&versions)[32], uint64_t total, uint32_t mask) {
  // Counters only grow, so the sum changes whenever one of them does. It is taken over
  // the mask's layers, or as the total less the others, whichever walks fewer.
  // Bit-count by halves: std::popcount is a library call on the baseline instruction set.
  uint32_t n = mask - ((mask >> 1) & 0x55555555u);
  n = (n & 0x33333333u) + ((n >> 2) & 0x33333333u);
  n = (((n + (n >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24;
  uint64_t v = 0;
  if (n <= 16) {
    for (uint32_t in = mask; in != 0; in &= in - 1) v += versions[std::countr_zero(in)];
    return v;
  }
  v = total;
  for (uint32_t out = ~mask; out != 0; out &= out - 1) v -= versions[std::countr_zero(out)];
  return v;
}

uint64_t Physics3D::Impl::VersionOf(uint32_t mask, bool solidOnly) const {
  if (solidOnly) return worldVersion + LayerSum(solidLayerVersion, solidLayerVersionSum, mask);
  return worldVersion + LayerSum(layerVersion, layerVersionSum, mask);
}

void Physics3D::AfterFixedStep(Scene& scene) { m_Impl->Step(scene.time().fixedDeltaTime); }

void Physics3D::IgnoreCollision(Collider3D* a, Collider3D* b, bool ignore) {
  if (!a || !b || a == b) return;
  auto key = std::minmax<const Collider3D*>(a, b);
  if (ignore)
    m_Impl->ignored.insert(key);
  else
    m_Impl->ignored.erase(key);
  if (a->m_Body && b->m_Body)
    m_Impl->RefreshIgnore(static_cast<btCollisionObject*>(a->m_Body), static_cast<btCollisionObject*>(b->m_Body));
}

bool Physics3D::GetIgnoreCollision(Collider3D* a, Collider3D* b) const {
  if (!a || !b) return false;
  return m_Impl->ignored.count(std::minmax<const Collider3D*>(a, b)) > 0;
}

// ---------------------------------------------------------------- Impl

bool Physics3D::Impl::Filter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
  auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
  // Level geometry never needs pairs among itself; kinematic bodies do need pairs with it
  // (the character's contacts), which Bullet's default filter would drop.
  if (StepWorld::IsPureStatic(a) && StepWorld::IsPureStatic(b)) return false;
  return a->checkCollideWith(b) && b->checkCollideWith(a);
}

Physics3D::Impl::Impl(Physics3D& o, Scene& s) : owner(o), scene(s) {
  changeBit = scene.RegisterChangeConsumer();
  world.getPairCache()->setOverlapFilterCallback(&filter);
  // AABBs of what does not move are refreshed only when code moves it (SyncTransform).
  world.setForceUpdateAllAabbs(false);
  world.setGravity(ToBt(owner.gravity));
  queryObject.setUserIndex(kObjQuery);
  versionHitsTriggers = scene.queriesHitTriggers;
}

Physics3D::Impl::~Impl() {
  // Owners normally left the world in OnDisable; anything still here is only unlinked.
  for (int i = world.getNumCollisionObjects() - 1; i >= 0; --i) world.removeCollisionObject(world.getCollisionObjectArray()[i]);
}

Rigidbody3D* Physics3D::Impl::FindBody(const Collider3D* c) const {
  for (const Transform* t = &c->transform(); t; t = t->parent()) {
    if (auto* rb = t->gameObject().GetComponent<Rigidbody3D>()) return rb->m_State ? rb : nullptr;
  }
  return nullptr;
}

btTransform Physics3D::Impl::ColliderWorld(const Collider3D* c) const {
  const Transform& t = c->transform();
  Quat r = t.rotation();
  Vec3 p = t.position() + r * Vec3::Scale(c->center, t.lossyScale());
  return btTransform(ToBt(r), ToBt(p));
}

btTransform Physics3D::Impl::BodyWorld(const Rigidbody3D* rb) const {
  const Transform& t = rb->transform();
  return btTransform(ToBt(t.rotation()), ToBt(t.position()));
}

Collider3D* Physics3D::Impl::Resolve(const btCollisionObject* o, int childIndex) const {
  if (!o) return nullptr;
  if (o->getUserIndex() == kObjCollider) return static_cast<Collider3D*>(o->getUserPointer());
  if (o->getUserIndex() == kObjBody) {
    auto* rb = static_cast<Rigidbody3D*>(o->getUserPointer());
    Rigidbody3D::State* st = rb ? rb->m_State : nullptr;
    if (!st) return nullptr;
    if (childIndex >= 0 && childIndex < static_cast<int>(st->parts.size())) return st->parts[static_cast<size_t>(childIndex)];
    if (st->parts.size() == 1) return st->parts[0];
  }
  return nullptr;
}

bool Physics3D::Impl::Accepts(const Collider3D* c, uint32_t mask, QueryTriggerInteraction q) const {
  if (!c || c->m_Mode == 0) return false;
  int layer = c->gameObject().layer();
  if (!(mask & (1u << layer))) return false;
  if (c->isTrigger) {
    bool hit = q == QueryTriggerInteraction::Collide || (q == QueryTriggerInteraction::UseGlobal && scene.queriesHitTriggers);
    if (!hit) return false;
  }
  return true;
}

void Physics3D::Impl::WakeAround(btCollisionObject* o) {
  if (!o->getBroadphaseHandle()) return;
  btVector3 mn, mx;
  o->getCollisionShape()->getAabb(o->getWorldTransform(), mn, mx);
  btVector3 pad(0.05f, 0.05f, 0.05f);
  WakeCallback cb;
  cb.self = o;
  broadphase.aabbTest(mn - pad, mx + pad, cb);
}

void Physics3D::Impl::AddCollider(Collider3D* c) {
  if (c->m_Mode != 0) return;
  Rigidbody3D* rb = FindBody(c);
  bool dynamicPart = rb && rb->m_State->body && !c->isTrigger;
  Vec3 scale = c->transform().lossyScale();
  auto* shape = static_cast<btCollisionShape*>(c->CreateShape(scale, dynamicPart));
  if (!shape) return;  // the shape logged why
  c->m_Shape = shape;
  c->m_BakedScale = scale;
  c->m_Attached = rb;
  if (dynamicPart) {
    c->m_Mode = 3;
    c->m_Body = rb->m_State->body;
    rb->m_State->parts.push_back(c);
  } else {
    btTransform w = ColliderWorld(c);
    btCollisionObject* o = nullptr;
    if (rb) {
      // Kinematic bodies, and triggers riding on dynamic bodies, follow their transform.
      btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, shape);
      auto* b = new btRigidBody(info);
      b->setCollisionFlags((b->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                           btCollisionObject::CF_KINEMATIC_OBJECT);
      b->setActivationState(DISABLE_DEACTIVATION);
      o = b;
      c->m_Mode = 2;
    } else {
      o = new btCollisionObject();
      o->setCollisionShape(shape);
      c->m_Mode = 1;
    }
    if (c->isTrigger) o->setCollisionFlags(o->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    o->setWorldTransform(w);
    o->setInterpolationWorldTransform(w);
    o->setUserPointer(c);
    o->setUserIndex(kObjCollider);
    o->setFriction(0.6f);
    c->m_Body = o;
    if (c->m_Mode == 2) {
      world.addRigidBody(static_cast<btRigidBody*>(o), kAllGroups, kAllGroups);
    } else {
      // Asleep like Bullet's own static bodies (the world sees to it): the step leaves its
      // bounds alone, and SyncCollider refreshes them whenever code moves it.
      world.addCollisionObject(o, kAllGroups, kAllGroups);
    }
  }
  if (rb) rb->m_State->colliders.push_back(c);
  links[&c->transform()].colliders.push_back(c);
  c->transform().SetWatchedBy(changeBit, true);
  ++colliderCount;
  c->m_SyncedLayer = c->gameObject().layer();
  Changed();
  if (c->m_Mode == 3) RebuildCompound(rb);  // re-applies the ignores of every part
  else ApplyIgnores(c);
}

void Physics3D::Impl::PhysRemove(Collider3D* c) {
  if (c->m_Mode == 0) return;
  Changed();
  auto* o = static_cast<btCollisionObject*>(c->m_Body);
  // Partners must forget this object: Bullet keeps raw pointers in its ignore lists.
  for (auto& [x, y] : ignored) {
    const Collider3D* other = x == c ? y : (y == c ? x : nullptr);
    if (other && other->m_Body && other->m_Body != o) {
      auto* po = static_cast<btCollisionObject*>(other->m_Body);
      if (!po->checkCollideWith(o)) po->setIgnoreCollisionCheck(o, false);
    }
  }
  Rigidbody3D* rb = c->m_Attached;
  auto* shape = static_cast<btCollisionShape*>(c->m_Shape);
  int mode = c->m_Mode;
  c->m_Mode = 0;
  c->m_Body = nullptr;
  c->m_ChildIndex = -1;
  if (mode == 3) {
    if (rb && rb->m_State) {
      auto& parts = rb->m_State->parts;
      parts.erase(std::remove(parts.begin(), parts.end(), c), parts.end());
      RebuildCompound(rb);
      rb->m_State->body->activate(true);
    }
  } else if (o) {
    WakeAround(o);
    world.removeCollisionObject(o);
    delete o;
  }
  DeleteShape(shape);
  c->m_Shape = nullptr;
  if (rb && rb->m_State) {
    auto& cols = rb->m_State->colliders;
    cols.erase(std::remove(cols.begin(), cols.end(), c), cols.end());
  }
  c->m_Attached = nullptr;
  auto it = links.find(&c->transform());
  if (it != links.end()) {
    auto& v = it->second.colliders;
    v.erase(std::remove(v.begin(), v.end(), c), v.end());
    if (v.empty() && !it->second.body) {
      c->transform().SetWatchedBy(changeBit, false);
      links.erase(it);
    }
  }
  --colliderCount;
}

void Physics3D::Impl::RemoveCollider(Collider3D* c, bool endPairs) {
  PhysRemove(c);
  if (endPairs) EndPairsOf(c);
}

void Physics3D::Impl::Reattach(Collider3D* c) {
  PhysRemove(c);
  if (c->IsAlive() && c->isActiveAndEnabled()) AddCollider(c);
}

void Physics3D::Impl::RebuildCompound(Rigidbody3D* rb) {
  Rigidbody3D::State* st = rb->m_State;
  btRigidBody* body = st->body;
  if (!body) return;
  Changed();
  if (body->isInWorld()) world.removeRigidBody(body);
  delete st->compound;
  st->compound = new btCompoundShape(true, static_cast<int>(st->parts.size()));
  btTransform bodyW = BodyWorld(rb);
  btTransform inv = bodyW.inverse();
  for (size_t i = 0; i < st->parts.size(); ++i) {
    Collider3D* p = st->parts[i];
    p->m_ChildIndex = static_cast<int>(i);
    st->compound->addChildShape(inv * ColliderWorld(p), static_cast<btCollisionShape*>(p->m_Shape));
  }
  // A lone collider centred on its body is used directly: Bullet's compound only tests
  // children whose bounds overlap, which would lose the near-contacts of a resting crate.
  st->direct = st->parts.size() == 1 && IsIdentity(st->compound->getChildTransform(0));
  body->setCollisionShape(st->direct ? st->compound->getChildShape(0) : st->compound);
  body->setWorldTransform(bodyW);
  body->setInterpolationWorldTransform(bodyW);
  ApplyBodySettings(rb, true);
  // A body without solid colliders stays out of the world (an empty shape has no bounds).
  if (!st->parts.empty()) {
    world.addRigidBody(body, kAllGroups, kAllGroups);
    ApplyBodySettings(rb, true);  // the world overwrote the gravity
    for (Collider3D* p : st->parts) ApplyIgnores(p);
  }
}

void Physics3D::Impl::ApplyBodySettings(Rigidbody3D* rb, bool force) {
  Rigidbody3D::State* st = rb->m_State;
  btRigidBody* body = st->body;
  if (!body) return;
  float dt = scene.time().fixedDeltaTime;
  if (force || rb->mass != st->appliedMass) {
    float mass = std::max(rb->mass, 1e-4f);
    btVector3 inertia(0, 0, 0);
    if (st->compound && st->compound->getNumChildShapes() > 0)
      body->getCollisionShape()->calculateLocalInertia(mass, inertia);
    else
      inertia = btVector3(mass, mass, mass);
    body->setMassProps(mass, inertia);
    body->updateInertiaTensor();
    st->appliedMass = rb->mass;
  }
  if (force || rb->constraints != st->appliedConstraints) {
    int k = rb->constraints;
    body->setLinearFactor(btVector3((k & FreezePositionX) ? 0 : 1, (k & FreezePositionY) ? 0 : 1, (k & FreezePositionZ) ? 0 : 1));
    body->setAngularFactor(btVector3((k & FreezeRotationX) ? 0 : 1, (k & FreezeRotationY) ? 0 : 1, (k & FreezeRotationZ) ? 0 : 1));
    // Frozen axes also lose what they carried.
    btVector3 v = body->getLinearVelocity() * body->getLinearFactor();
    btVector3 w = body->getAngularVelocity() * body->getAngularFactor();
    body->setLinearVelocity(v);
    body->setAngularVelocity(w);
    st->appliedConstraints = k;
    body->activate(true);
  }
  if (force || rb->drag != st->appliedDrag || rb->angularDrag != st->appliedAngularDrag) {
    body->setDamping(BulletDamping(rb->drag, dt), BulletDamping(rb->angularDrag, dt));
    st->appliedDrag = rb->drag;
    st->appliedAngularDrag = rb->angularDrag;
  }
  btVector3 g = rb->useGravity ? ToBt(owner.gravity) : btVector3(0, 0, 0);
  if (force || rb->useGravity != st->appliedGravity || body->getGravity() != g) {
    body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body->setGravity(g);
    st->appliedGravity = rb->useGravity;
  }
}

void Physics3D::Impl::EnableBody(Rigidbody3D* rb) {
  if (rb->m_State) return;
  Changed();
  auto* st = new Rigidbody3D::State();
  st->impl = this;
  st->appliedKinematic = rb->isKinematic;
  st->lastPos = rb->transform().position();
  st->lastRot = rb->transform().rotation();
  st->hasLast = true;
  rb->m_State = st;
  if (!rb->isKinematic) {
    st->compound = new btCompoundShape(true, 0);
    btRigidBody::btRigidBodyConstructionInfo info(std::max(rb->mass, 1e-4f), nullptr, st->compound);
    info.m_friction = 0.6f;
    st->body = new btRigidBody(info);
    st->body->setUserPointer(rb);
    st->body->setUserIndex(kObjBody);
    st->body->setWorldTransform(BodyWorld(rb));
    st->body->setInterpolationWorldTransform(BodyWorld(rb));
  }
  bodies.push_back(rb);
  links[&rb->transform()].body = rb;
  rb->transform().SetWatchedBy(changeBit, true);
  // Colliders already in the world that now belong to this body move over to it.
  for (Collider3D* c : rb->gameObject().GetComponentsInChildren<Collider3D>())
    if (c->m_Mode != 0 && FindBody(c) == rb) Reattach(c);
  if (st->body) ApplyBodySettings(rb, true);
}

void Physics3D::Impl::DisableBody(Rigidbody3D* rb) {
  Rigidbody3D::State* st = rb->m_State;
  if (!st) return;
  Changed();
  std::vector<Collider3D*> cols = st->colliders;
  for (Collider3D* c : cols) PhysRemove(c);
  if (st->body && st->body->isInWorld()) world.removeRigidBody(st->body);
  bodies.erase(std::remove(bodies.begin(), bodies.end(), rb), bodies.end());
  auto it = links.find(&rb->transform());
  if (it != links.end()) {
    it->second.body = nullptr;
    if (it->second.colliders.empty()) {
      rb->transform().SetWatchedBy(changeBit, false);
      links.erase(it);
    }
  }
  delete st->body;
  delete st->compound;
  delete st;
  rb->m_State = nullptr;
  // What stays enabled becomes static (or joins a body further up).
  for (Collider3D* c : cols)
    if (c->IsAlive() && c->isActiveAndEnabled()) AddCollider(c);
}

void Physics3D::Impl::ApplyIgnores(Collider3D* c) {
  if (!c->m_Body) return;
  for (auto& [x, y] : ignored) {
    const Collider3D* other = x == c ? y : (y == c ? x : nullptr);
    if (other && other->m_Body)
      RefreshIgnore(static_cast<btCollisionObject*>(c->m_Body), static_cast<btCollisionObject*>(other->m_Body));
  }
}

void Physics3D::Impl::RefreshIgnore(btCollisionObject* oa, btCollisionObject* ob) {
  if (!oa || !ob || oa == ob) return;
  bool want = false;
  for (auto& [x, y] : ignored)
    if ((x->m_Body == oa && y->m_Body == ob) || (x->m_Body == ob && y->m_Body == oa)) {
      want = true;
      break;
    }
  bool had = !oa->checkCollideWith(ob);
  if (want == had) return;
  oa->setIgnoreCollisionCheck(ob, want);
  ob->setIgnoreCollisionCheck(oa, want);
  if (want) {
    // Drop the pair with its contact points, or the solver would keep using stale ones.
    if (oa->getBroadphaseHandle() && ob->getBroadphaseHandle())
      world.getPairCache()->removeOverlappingPair(oa->getBroadphaseHandle(), ob->getBroadphaseHandle(), &dispatcher);
  } else if (oa->getBroadphaseHandle()) {
    world.refreshBroadphaseProxy(oa);  // finds the pair again
  }
  world.Activate(oa);
  world.Activate(ob);
}

// ---------------------------------------------------------------- sync

void Physics3D::Impl::SyncTransform(const Transform& t) {
  if (!t.watchedBy(changeBit)) return;
  auto it = links.find(&t);
  if (it == links.end()) return;
  Links& l = it->second;
  if (l.body && l.body->m_State && l.body->m_State->body) {
    // Code moved a dynamic body: a teleport that keeps its velocity.
    btRigidBody* b = l.body->m_State->body;
    Changed();
    btTransform w = BodyWorld(l.body);
    b->setWorldTransform(w);
    b->setInterpolationWorldTransform(w);
    if (b->isInWorld()) {
      world.updateSingleAabb(b);
      b->activate(true);
    }
  }
  Vec3 scale = t.lossyScale();
  for (Collider3D* c : l.colliders) {
    const int layer = c->gameObject().layer();
    // A trigger as far as queries and the world agree: a flag flipped by code without
    // RefreshShape() counts as solid until then.
    const auto* o = static_cast<const btCollisionObject*>(c->m_Body);
    const bool trigger = c->isTrigger && c->m_Mode != 3 && o && !o->hasContactResponse();
    ChangedLayer(layer, trigger);
    bool placed = true;
    if (layer != c->m_SyncedLayer) {
      ChangedLayer(c->m_SyncedLayer, trigger);
      c->m_SyncedLayer = layer;
      placed = false;
    }
    // An object of its own (static or kinematic) is recorded with the bounds it left and
    // took; a part of a dynamic body, or one about to be rebuilt, is not placed.
    const btBroadphaseProxy* proxy = (c->m_Mode == 1 || c->m_Mode == 2) && o ? o->getBroadphaseHandle() : nullptr;
    btVector3 mn, mx;
    if (proxy) {
      mn = proxy->m_aabbMin;
      mx = proxy->m_aabbMax;
    }
    Vec3 d = scale - c->m_BakedScale;
    if (std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z) > 1e-6f) {
      refreshScratch.push_back(c);  // rebuilt after the walk, which must not change the links
      placed = false;
    } else {
      SyncCollider(c);
    }
    if (placed && proxy && o->getBroadphaseHandle() == proxy) {
      mn.setMin(proxy->m_aabbMin);
      mx.setMax(proxy->m_aabbMax);
      RecordMove(o, layer, trigger, mn, mx);
    } else {
      Unplaced();
    }
  }
}

void Physics3D::Impl::SyncCollider(Collider3D* c) {
  if (c->m_Mode == 1 || c->m_Mode == 2) {
    auto* o = static_cast<btCollisionObject*>(c->m_Body);
    btTransform w = ColliderWorld(c);
    o->setWorldTransform(w);
    // A transform set by code is a teleport; MovePosition keeps the old pose so the
    // step measures the motion and pushes what is in the way.
    bool moving = c->m_Attached && c->m_Attached->m_State && c->m_Attached->m_State->moving;
    if (!moving) o->setInterpolationWorldTransform(w);
    world.updateSingleAabb(o);
  } else if (c->m_Mode == 3) {
    Rigidbody3D* rb = c->m_Attached;
    Rigidbody3D::State* st = rb ? rb->m_State : nullptr;
    if (!st || !st->compound || c->m_ChildIndex < 0 || c->m_ChildIndex >= st->compound->getNumChildShapes()) return;
    btTransform local = BodyWorld(rb).inverse() * ColliderWorld(c);
    if (st->direct) {
      if (!IsIdentity(local)) RebuildCompound(rb);  // the collider moved off the body's origin
      return;
    }
    st->compound->updateChildTransform(c->m_ChildIndex, local, true);
    if (st->body->isInWorld()) world.updateSingleAabb(st->body);
  }
}

// ---------------------------------------------------------------- step

void Physics3D::Impl::Step(float dt) {
  if (!(dt > 0)) return;
  // Requested moves land at this step; copies because a transform change may re-enter
  // (the outermost step copies into kept room).
  std::vector<Rigidbody3D*> nested;
  std::vector<Rigidbody3D*>& list = stepping ? nested : stepBodies;
  const bool outermost = !stepping;
  stepping = true;
  list.assign(bodies.begin(), bodies.end());
  for (Rigidbody3D* rb : list) {
    Rigidbody3D::State* st = rb->m_State;
    if (!st) continue;
    if (rb->isKinematic != st->appliedKinematic) {
      DisableBody(rb);
      EnableBody(rb);
      st = rb->m_State;
    } else {
      ApplyBodySettings(rb, false);
    }
    if (st->hasMove || st->hasRotate) {
      st->moving = rb->isKinematic;
      Transform& t = rb->transform();
      if (st->hasMove && st->hasRotate)
        t.SetPositionAndRotation(st->movePos, st->moveRot);
      else if (st->hasMove)
        t.SetPosition(st->movePos);
      else
        t.SetRotation(st->moveRot);
      st->hasMove = st->hasRotate = false;
    }
  }
  if (outermost) stepping = false;
  owner.SyncTransforms();
  for (Rigidbody3D* rb : bodies) {
    Rigidbody3D::State* st = rb->m_State;
    if (!st || st->body) continue;
    Vec3 p = rb->transform().position();
    Quat q = rb->transform().rotation();
    if (st->hasLast) {
      st->kinVelocity = (p - st->lastPos) / dt;
      Quat dq = q * st->lastRot.Inverse();
      if (dq.w < 0) dq = {-dq.x, -dq.y, -dq.z, -dq.w};
      float angle;
      Vec3 axis;
      dq.ToAngleAxis(angle, axis);
      st->kinAngular = axis * (angle * kDeg2Rad / dt);
    }
    st->lastPos = p;
    st->lastRot = q;
    st->hasLast = true;
  }
  // A body that falls asleep in this step still made its last move in it, and kept query
  // regions count on every move of a body changing the version.
  for (Rigidbody3D* rb : bodies)
    if (Rigidbody3D::State* st = rb->m_State) {
      st->awakeBeforeStep = st->body && st->body->isActive();
      const btBroadphaseProxy* proxy = st->body ? st->body->getBroadphaseHandle() : nullptr;
      st->boundsBeforeStep = proxy != nullptr;
      if (proxy) {
        st->minBeforeStep = proxy->m_aabbMin;
        st->maxBeforeStep = proxy->m_aabbMax;
      }
    }
  world.setGravity(ToBt(owner.gravity));
  bool anyDynamic = world.getNumConstraints() > 0;
  for (Rigidbody3D* rb : bodies)
    if (Rigidbody3D::State* st = rb->m_State; st && st->body && st->body->isInWorld()) anyDynamic = true;
  if (anyDynamic) {
    world.stepSimulation(dt, 0, dt);
  } else {
    // Nothing to solve or integrate: what Bullet's step would still do is let kinematic
    // bodies start the next step from this pose, and find the contacts. Only what can
    // move is walked: still geometry is never kinematic.
    for (btCollisionObject* o : world.Movers()) {
      btRigidBody* b = btRigidBody::upcast(o);
      if (b && b->getActivationState() != ISLAND_SLEEPING && b->isKinematicObject()) b->saveKinematicState(dt);
    }
    btDispatcherInfo& info = world.getDispatchInfo();
    info.m_timeStep = dt;
    info.m_stepCount = 0;
    world.performDiscreteCollisionDetection();
  }
  for (Rigidbody3D* rb : bodies) {
    Rigidbody3D::State* st = rb->m_State;
    if (!st) continue;
    st->moving = false;
    if (!st->body || !st->body->isInWorld() || !(st->body->isActive() || st->awakeBeforeStep)) continue;
    ++worldVersion;  // a move for every layer, recorded with where it happened
    if (const btBroadphaseProxy* proxy = st->body->getBroadphaseHandle(); proxy && st->boundsBeforeStep) {
      btVector3 mn = st->minBeforeStep, mx = st->maxBeforeStep;
      mn.setMin(proxy->m_aabbMin);
      mx.setMax(proxy->m_aabbMax);
      RecordMove(st->body, -1, false, mn, mx);
    } else {
      Unplaced();
    }
    const btTransform& w = st->body->getWorldTransform();
    Transform& t = rb->transform();
    t.SetPositionAndRotation(FromBt(w.getOrigin()), FromBt(w.getRotation()));
    t.ClearChangeBit(changeBit);  // the body is already there
  }
  // Triggers riding on bodies and children follow at once.
  owner.SyncTransforms();
  DispatchContacts();
}

// ---------------------------------------------------------------- contacts

namespace {
enum class Ev { Enter, Stay, Exit };
struct Event {
  Ev kind;
  bool trigger;
  Ref<Collider3D> a, b;
  Collider3D* rawA;
  Collider3D* rawB;
  const std::vector<ContactPoint>* contacts;  // as seen from a; null for exits
};

Vec3 VelocityAt(Collider3D* c, Vec3 p) {
  Rigidbody3D* rb = c->attachedRigidbody();
  return rb ? rb->GetPointVelocity(p) : Vec3{};
}

void DeliverCollision(Ev kind, Collider3D* self, Collider3D* other, const std::vector<ContactPoint>& contactsFromSelf,
                      bool flip) {
  Collision3D col;
  col.collider = other;
  col.gameObject = &other->gameObject();
  col.rigidbody = other->attachedRigidbody();
  col.contacts.reserve(contactsFromSelf.size());
  Vec3 at;
  for (const ContactPoint& cp : contactsFromSelf) {
    ContactPoint p = cp;
    if (flip) p.normal = -p.normal;
    p.thisCollider = self;
    p.otherCollider = other;
    at += p.point;
    col.contacts.push_back(p);
  }
  if (!col.contacts.empty()) at = at / static_cast<float>(col.contacts.size());
  col.relativeVelocity = VelocityAt(other, at) - VelocityAt(self, at);
  ForEachReceiver(self, [&](Component& k) {
    if (kind == Ev::Enter)
      k.OnCollisionEnter(col);
    else
      k.OnCollisionStay(col);
  });
}
}  // namespace

void Physics3D::Impl::EndPairsOf(Collider3D* c) {
  std::vector<Event> exits;
  for (auto it = pairs.begin(); it != pairs.end();) {
    if (it->second.a == c || it->second.b == c) {
      if (it->second.trigger)
        exits.push_back({Ev::Exit, true, it->second.a, it->second.b, it->second.a, it->second.b, nullptr});
      it = pairs.erase(it);
    } else {
      ++it;
    }
  }
  // A scene being torn down gets no more calls.
  if (!scene.isPlaying()) return;
  for (Event& e : exits) {
    Collider3D* a = e.rawA;
    Collider3D* b = e.rawB;
    // The collider leaving still names itself; the other side must be alive to hear it.
    if (e.a.get() || a == c) ForEachReceiver(a, [&](Component& k) { k.OnTriggerExit(b); });
    if (e.b.get() || b == c) ForEachReceiver(b, [&](Component& k) { k.OnTriggerExit(a); });
  }
}

void Physics3D::Impl::DispatchContacts() {
  std::vector<Touch> own;
  std::vector<Touch>& now = dispatching ? own : touches;
  const bool outer = !dispatching;
  dispatching = true;
  size_t count = 0;
  int n = dispatcher.getNumManifolds();

  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    for (int j = 0; j < m->getNumContacts(); ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      Collider3D* c0 = Resolve(o0, pt.m_index0);
      Collider3D* c1 = Resolve(o1, pt.m_index1);
      if (!c0 || !c1 || c0 == c1 || c0->m_Mode == 0 || c1->m_Mode == 0) continue;
      bool trigger = c0->isTrigger || c1->isTrigger;
      float dist = pt.getDistance();
      if (dist > (trigger ? 0.0f : kContactOffset)) continue;
      bool swap = c0->seq() > c1->seq();
      Collider3D* a = swap ? c1 : c0;
      Collider3D* b = swap ? c0 : c1;
      const PairKey key{a->seq(), b->seq()};
      // A pair's points come in one or a few manifolds: a short search finds its entry.
      size_t k = 0;
      while (k < count && (now[k].key.a != key.a || now[k].key.b != key.b)) ++k;
      if (k == count) {
        if (count == now.size()) now.emplace_back();
        now[count].key = key;
        now[count].contacts.clear();
        ++count;
      }
      Touch& t = now[k];
      t.a = a;
      t.b = b;
      t.trigger = trigger;
      if (!trigger) {
        ContactPoint cp;
        cp.point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
        // Bullet's normal points from body 1 toward body 0.
        Vec3 n01 = FromBt(pt.m_normalWorldOnB);
        cp.normal = swap ? -n01 : n01;
        cp.separation = dist;
        t.contacts.push_back(cp);
      }
    }
  }
  // Calls go out in the order of the pairs' keys.
  std::sort(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(count),
            [](const Touch& x, const Touch& y) { return x.key < y.key; });
  std::vector<Event> events;
  events.reserve(count);
  // Both in key order: one pass tells a pair that goes on from one that starts or ends,
  // and brings the kept pairs up to date without rebuilding them.
  const auto touching = [&](const PairKey& key) {
    return std::binary_search(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(count), key,
                              [](const auto& x, const auto& y) {
                                if constexpr (std::is_same_v<std::decay_t<decltype(x)>, PairKey>)
                                  return x < y.key;
                                else
                                  return x.key < y;
                              });
  };
  for (size_t k = 0; k < count; ++k) {
    const Touch& t = now[k];
    events.push_back({pairs.count(t.key) ? Ev::Stay : Ev::Enter, t.trigger, t.a, t.b, t.a, t.b, &t.contacts});
  }
  for (auto it = pairs.begin(); it != pairs.end();) {
    if (touching(it->first)) {
      ++it;
      continue;
    }
    if (it->second.trigger) events.push_back({Ev::Exit, true, it->second.a, it->second.b, it->second.a, it->second.b, nullptr});
    it = pairs.erase(it);
  }
  for (size_t k = 0; k < count; ++k) {
    const Touch& t = now[k];
    pairs.insert_or_assign(t.key, PairState{t.a, t.b, t.trigger});
  }
  struct Done {
    bool& flag;
    bool outer;
    ~Done() {
      if (outer) flag = false;
    }
  } done{dispatching, outer};
  if (!scene.isPlaying()) return;

  for (Event& e : events) {
    Collider3D* a = e.a.get();
    Collider3D* b = e.b.get();
    if (e.kind == Ev::Exit) {
      if (a) ForEachReceiver(a, [&](Component& k) { k.OnTriggerExit(e.rawB); });
      if (b) ForEachReceiver(b, [&](Component& k) { k.OnTriggerExit(e.rawA); });
      continue;
    }
    // An earlier call may have removed either side; its exit was already sent.
    auto live = [&]() {
      Collider3D* x = e.a.get();
      Collider3D* y = e.b.get();
      return x && y && x->m_Mode != 0 && y->m_Mode != 0 && pairs.count(PairKey{x->seq(), y->seq()});
    };
    if (!live()) continue;
    if (e.trigger) {
      ForEachReceiver(a, [&](Component& k) {
        if (e.kind == Ev::Enter) k.OnTriggerEnter(b);
        else k.OnTriggerStay(b);
      });
      if (!live()) continue;
      ForEachReceiver(b, [&](Component& k) {
        if (e.kind == Ev::Enter) k.OnTriggerEnter(a);
        else k.OnTriggerStay(a);
      });
    } else {
      DeliverCollision(e.kind, a, b, *e.contacts, false);
      if (!live()) continue;
      DeliverCollision(e.kind, b, a, *e.contacts, true);
    }
  }
}

}  // namespace bw
