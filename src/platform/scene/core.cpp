/*
 * Runs a scene of game objects: a transform tree with cached world poses, components with a life
 * cycle, and the frame loop that drives them. A component on an active object is awakened, listed
 * for the passes it takes part in, enabled and queued for Start; RunFrame then runs fixed steps,
 * update, late update and the queued destructions. Callbacks may add, switch off or destroy things
 * in the middle of a pass, so pass lists get holes instead of shrinking, newly registered
 * components wait in a pending list, and destroyed ones keep their memory for a while.
 */
#include "platform/scene/core.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/base/log.h"
#include "platform/scene/reflect.h"

namespace bw {

// ---------------------------------------------------------------- type tests

namespace scene_detail {

// Keys are dense and start at 0, because they serve directly as indexes into byKey and
// m_TypeLists.
int NewTypeKey() {
  static int next = 0;
  return next++;
}

// Makes the table on first request and returns null for a type with no declaration or id. The
// vector holds pointers, so a table keeps its address when the vector grows; AttachComponent
// stores that address in the component.
Verdicts* VerdictsFor(const ComponentType* t) {
  if (!t || t->id < 0) return nullptr;
  static std::vector<std::unique_ptr<Verdicts>> all;  // by declared type id
  if (all.size() <= static_cast<size_t>(t->id)) all.resize(static_cast<size_t>(t->id) + 1);
  auto& v = all[static_cast<size_t>(t->id)];
  if (!v) v = std::make_unique<Verdicts>();
  return v.get();
}

// Each entry is -1 for not asked yet, 0 for no and 1 for yes. The first component of a declared
// type pays for the slow test, and its answer then serves all others of that type.
bool IsOfKeySlow(int key, IsFn slow, const Component* c) {
  Verdicts* v = c->verdicts();
  if (!v) return slow(c);  // a type without a declaration: no shared answer
  if (v->byKey.size() <= static_cast<size_t>(key)) v->byKey.resize(static_cast<size_t>(key) + 1, -1);
  int8_t& r = v->byKey[static_cast<size_t>(key)];
  if (r < 0) r = slow(c) ? 1 : 0;
  return r != 0;
}

}  // namespace scene_detail

// ---------------------------------------------------------------- Transform

void Transform::UpdateWorld() const {
  // Pulls the parents up to date first, stopping at a clean one. Scale is applied before rotation:
  // under an unrotated parent at x = 10 with scale 2, a local x of 1 lands at 12. World scale is a
  // plain per-axis product, so skew from a rotated child under uneven scale is not represented.
  if (!m_WorldDirty) return;
  if (m_Parent) {
    m_Parent->UpdateWorld();
    m_WorldPos = m_Parent->m_WorldPos + m_Parent->m_WorldRot * Vec3::Scale(m_Parent->m_WorldScale, m_LocalPos);
    m_WorldRot = m_Parent->m_WorldRot * m_LocalRot;
    m_WorldScale = Vec3::Scale(m_Parent->m_WorldScale, m_LocalScale);
  } else {
    m_WorldPos = m_LocalPos;
    m_WorldRot = m_LocalRot;
    m_WorldScale = m_LocalScale;
  }
  m_WorldDirty = false;
}

// Goes through the whole subtree even when this transform is already dirty: a consumer may have
// cleared its change bits without anyone reading the world pose, and it must hear of the new move
// as well.
void Transform::Changed() {
  m_WorldDirty = true;
  if (m_Owner && m_Owner->m_Scene) m_Owner->m_Scene->NoteChanged(this);
  for (Transform* c : m_Children) c->Changed();
}

void Transform::SetLocalPosition(Vec3 p) {
  m_LocalPos = p;
  Changed();
}
void Transform::SetLocalRotation(Quat q) {
  // Normalised on the way in, so rounding from repeated products, as in Rotate, cannot build up.
  m_LocalRot = q.Normalized();
  Changed();
}
void Transform::SetLocalScale(Vec3 s) {
  m_LocalScale = s;
  Changed();
}
void Transform::SetLocalPositionAndRotation(Vec3 p, Quat q) {
  m_LocalPos = p;
  m_LocalRot = q.Normalized();
  Changed();
}


// An axis scaled to nothing has no inverse; 0 puts the local coordinate at the origin of that axis
// instead of spreading infinities.
static float SafeInv(float v) { return std::fabs(v) > 1e-12f ? 1.0f / v : 0.0f; }

Vec3 Transform::TransformPoint(Vec3 local) const {
  UpdateWorld();
  return m_WorldPos + m_WorldRot * Vec3::Scale(m_WorldScale, local);
}
// Undoes TransformPoint in reverse order: position, rotation, then scale. With position 10, scale
// 2 and no rotation, a world x of 12 gives back 1.
Vec3 Transform::InverseTransformPoint(Vec3 world) const {
  UpdateWorld();
  Vec3 v = m_WorldRot.Inverse() * (world - m_WorldPos);
  return {v.x * SafeInv(m_WorldScale.x), v.y * SafeInv(m_WorldScale.y), v.z * SafeInv(m_WorldScale.z)};
}

void Transform::SetPosition(Vec3 p) {
  m_LocalPos = m_Parent ? m_Parent->InverseTransformPoint(p) : p;
  Changed();
}
void Transform::SetRotation(Quat q) {
  m_LocalRot = (m_Parent ? m_Parent->rotation().Inverse() * q : q).Normalized();
  Changed();
}
void Transform::SetPositionAndRotation(Vec3 p, Quat q) {
  m_LocalPos = m_Parent ? m_Parent->InverseTransformPoint(p) : p;
  m_LocalRot = (m_Parent ? m_Parent->rotation().Inverse() * q : q).Normalized();
  Changed();
}
void Transform::Rotate(Vec3 e) { SetLocalRotation(m_LocalRot * Quat::Euler(e)); }

void Transform::SetParent(Transform* p, bool worldPositionStays) {
  if (p == m_Parent || p == this) return;
  if (p && p->IsChildOf(this)) return;  // would make a cycle
  // The world pose has to be read while the old parent is still linked; after the relink there
  // would be nothing left to restore it from.
  Vec3 wp = position();
  Quat wr = rotation();
  Vec3 ws = lossyScale();
  if (m_Parent) {
    auto& sib = m_Parent->m_Children;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  m_Parent = p;
  if (p) p->m_Children.push_back(this);
  // Otherwise the local values stay as they are and the object jumps to the same offset under its
  // new parent. When the pose is kept, a world scale of 6 under a parent of scale 3 becomes a
  // local scale of 2.
  if (worldPositionStays) {
    if (p) {
      m_LocalPos = p->InverseTransformPoint(wp);
      m_LocalRot = (p->rotation().Inverse() * wr).Normalized();
      Vec3 ps = p->lossyScale();
      m_LocalScale = {ws.x * SafeInv(ps.x), ws.y * SafeInv(ps.y), ws.z * SafeInv(ps.z)};
    } else {
      m_LocalPos = wp;
      m_LocalRot = wr;
      m_LocalScale = ws;
    }
  }
  Changed();
  // The new parent may be inactive, or the old one may have been, so the subtree's active state is
  // worked out again. Having no parent counts as an active one.
  if (m_Owner) m_Owner->RefreshActive(p ? p->gameObject().activeInHierarchy() : true);
}

// Looks at direct children only, inactive ones included; the first match wins.
Transform* Transform::Find(std::string_view n) const {
  for (Transform* c : m_Children)
    if (c->gameObject().name() == n) return c;
  return nullptr;
}
// A transform counts as its own child here.
bool Transform::IsChildOf(const Transform* other) const {
  for (const Transform* t = this; t; t = t->m_Parent)
    if (t == other) return true;
  return false;
}
int Transform::GetSiblingIndex() const {
  if (!m_Parent) return 0;
  auto& s = m_Parent->m_Children;
  return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}
Transform* Transform::root() {
  Transform* t = this;
  while (t->m_Parent) t = t->m_Parent;
  return t;
}

// ---------------------------------------------------------------- GameObject

GameObject::~GameObject() {
  // Lowered before the components are freed, so their destructors already find the object marked
  // dead.
  m_Life->alive = false;
  m_Components.clear();
}

// The pose is unchanged, but going through Changed tells the change consumers watching this
// transform, or one below it, about the new layer.
void GameObject::SetLayer(int l) { m_Layer = std::clamp(l, 0, 31); m_Transform.Changed(); }

void GameObject::SetActive(bool a) {
  if (m_ActiveSelf == a) return;
  m_ActiveSelf = a;
  Transform* p = m_Transform.parent();
  RefreshActive(p ? p->gameObject().activeInHierarchy() : true);
}

void GameObject::CollectActiveChanges(bool parentActive, std::vector<GameObject*>& changed) {
  bool now = parentActive && m_ActiveSelf;
  if (now != m_ActiveInHierarchy) {
    m_ActiveInHierarchy = now;
    changed.push_back(this);
    // Pass membership is settled during marking, before RefreshActive delivers any callback.
    for (size_t i = 0; i < m_Components.size(); ++i) m_Scene->UpdateLive(m_Components[i].get());
  }
  // Children follow even when this object's state did not change (a re-parented subtree).
  for (Transform* ch : m_Transform.children()) ch->gameObject().CollectActiveChanges(m_ActiveInHierarchy, changed);
}

void GameObject::RefreshActive(bool parentActive) {
  // The whole subtree is marked first, so an Awake or OnEnable sees its descendants'
  // final active state (a level collecting its flowers on activation, say).
  std::vector<GameObject*> changed;
  CollectActiveChanges(parentActive, changed);
  // While waking is deferred only the flags move; EndDeferredAwake reads them later for the
  // objects it is given.
  if (m_Scene->m_DeferAwake > 0) return;
  // References instead of raw pointers, because a callback for one object may destroy another
  // further down this list.
  std::vector<Ref<GameObject>> refs(changed.begin(), changed.end());
  for (auto& r : refs) {
    GameObject* o = r.get();
    if (!o) continue;
    for (size_t i = 0; i < o->m_Components.size(); ++i) {
      Component* c = o->m_Components[i].get();
      if (!c->IsAlive()) continue;
      // Read the state now: an earlier callback may have switched this object again.
      if (o->m_ActiveInHierarchy) {
        if (!c->m_Awoken) m_Scene->Awaken(c);
        // Both flags are read after Awaken, since Awake may have disabled the component or
        // switched its object off.
        if (c->m_Enabled && o->m_ActiveInHierarchy) m_Scene->DeliverEnable(c);
      } else {
        m_Scene->DeliverDisable(c);
      }
    }
  }
}

// Takes ownership. Owner, type, verdicts and sequence number must be set before Listed, which
// tests the type and sorts by those numbers. Reset comes before Awake, and waking is left out
// while it is deferred.
void GameObject::AttachComponent(std::unique_ptr<Component> c, std::type_index type) {
  c->m_Owner = this;
  c->m_Type = TypeRegistry::Get().Find(type);
  c->m_Verdicts = scene_detail::VerdictsFor(c->m_Type);
  c->m_Seq = m_Scene->m_NextSeq++;
  Component* raw = c.get();
  m_Components.push_back(std::move(c));
  m_Scene->Listed(raw);
  raw->Reset();
  if (m_ActiveInHierarchy && m_Scene->m_DeferAwake == 0) {
    m_Scene->Awaken(raw);
    // Awake has run by now and may have destroyed the component, disabled it or switched off the
    // object.
    if (raw->IsAlive() && raw->m_Enabled && m_ActiveInHierarchy) m_Scene->DeliverEnable(raw);
  }
}

Component* GameObject::AddComponentByName(std::string_view typeName) {
  const ComponentType* t = TypeRegistry::Get().Find(typeName);
  if (!t) return nullptr;
  Component* c = t->create();
  AttachComponent(std::unique_ptr<Component>(c), t->cppType);
  return c;
}

void GameObject::SendMessage(std::string_view message, int arg) {
  // Walked by index because a handler may add components and so move the vector's storage; those
  // added are reached by this same loop.
  for (size_t i = 0; i < m_Components.size(); ++i) {
    Component* c = m_Components[i].get();
    if (c->IsAlive() && c->isActiveAndEnabled()) c->OnMessage(message, arg);
  }
}

void GameObject::BroadcastMessage(std::string_view message, int arg) {
  if (!m_ActiveInHierarchy) return;
  SendMessage(message, arg);
  // The children are held apart, so a handler that re-parents one does not disturb the walk.
  auto kids = m_Transform.children();
  for (Transform* ch : kids) ch->gameObject().BroadcastMessage(message, arg);
}

// ---------------------------------------------------------------- Component

Component::~Component() { m_Life->alive = false; }


const char* Component::typeName() const { return m_Type ? m_Type->name.c_str() : "Component"; }

// The component's own declaration first, then those of the registered types it derives
// from (an operation declared once on a base serves every subclass).
static const OperationInfo* FindOperationOf(Component* c, std::string_view name, bool withNumber) {
  if (const ComponentType* own = c->type())
    if (const OperationInfo* op = own->FindOperation(name, withNumber)) return op;
  // When several registered bases declare the same operation, the first in registry order answers.
  for (auto& t : TypeRegistry::Get().types())
    if (t.get() != c->type() && !t->operations.empty() && t->isType(c))
      if (const OperationInfo* op = t->FindOperation(name, withNumber)) return op;
  return nullptr;
}

// The result tells whether an operation of that name was found, not how it went.
bool Component::Invoke(std::string_view name) {
  const OperationInfo* op = FindOperationOf(this, name, false);
  if (op) op->call(this);
  return op != nullptr;
}

bool Component::InvokeFloat(std::string_view name, float value) {
  const OperationInfo* op = FindOperationOf(this, name, true);
  if (op) op->callFloat(this, value);
  return op != nullptr;
}

void Component::SetEnabled(bool e) {
  if (m_Enabled == e) return;
  m_Enabled = e;
  m_Owner->m_Scene->UpdateLive(this);
  // Too early for callbacks, so only the flag is kept. RefreshActive or EndDeferredAwake looks at
  // m_Enabled when the time comes.
  if (!m_Owner->activeInHierarchy() || !m_Awoken || m_Owner->m_Scene->m_DeferAwake > 0) return;
  if (e)
    m_Owner->m_Scene->DeliverEnable(this);
  else
    m_Owner->m_Scene->DeliverDisable(this);
}

// ---------------------------------------------------------------- Scene

Scene::Scene() {
  layerNames[0] = "Default";
  layerNames[1] = "TransparentFX";
  layerNames[2] = "Ignore Raycast";
  layerNames[4] = "Water";
  layerNames[5] = "UI";
}

Scene::~Scene() {
  m_Playing = false;
  // Components see OnDisable / OnDestroy so singletons and services let go of them.
  for (size_t i = 0; i < m_Objects.size(); ++i) {
    GameObject* o = m_Objects[i].get();
    for (size_t k = 0; k < o->m_Components.size(); ++k) {
      Component* c = o->m_Components[k].get();
      DeliverDisable(c);
    }
  }
  // A second round over everything, so every OnDisable has been delivered before the first
  // OnDestroy, and both kinds still find the other objects in memory.
  for (size_t i = 0; i < m_Objects.size(); ++i) {
    GameObject* o = m_Objects[i].get();
    for (size_t k = 0; k < o->m_Components.size(); ++k) {
      Component* c = o->m_Components[k].get();
      if (c->m_Awoken) c->OnDestroy();
    }
  }
  m_FixedList.clear();
  m_UpdateList.clear();
  m_LateList.clear();
  m_GuiList.clear();
  m_Pending.clear();
  m_TypeLists.clear();
  m_ChangedTransforms.clear();
  m_Objects.clear();
  // Services go after the objects, so they are still there while the components are torn down.
  for (auto& s : m_Services) s.reset();
}

void Scene::SetService(ServiceSlot s, std::unique_ptr<SceneService> svc) {
  m_Services[static_cast<int>(s)] = std::move(svc);
}

GameObject* Scene::CreateObject(std::string name, Transform* parent) {
  auto o = std::make_unique<GameObject>();
  GameObject* raw = o.get();
  raw->m_Scene = this;
  raw->m_Seq = m_NextObjectSeq++;
  raw->m_Name = std::move(name);
  raw->m_Transform.m_Owner = raw;
  raw->m_Transform.m_Life = raw->m_Life;  // a transform lives and dies with its object
  // Objects are appended with rising m_Seq, and DestroyNow's binary search depends on that order.
  m_Objects.push_back(std::move(o));
  if (parent) {
    // Linked by hand instead of through SetParent: a new object has no world pose to keep and no
    // components to wake.
    raw->m_Transform.m_Parent = parent;
    parent->m_Children.push_back(&raw->m_Transform);
  }
  raw->m_ActiveInHierarchy = raw->m_ActiveSelf && (!parent || parent->gameObject().activeInHierarchy());
  return raw;
}

void Scene::Awaken(Component* c) {
  if (c->m_Awoken) return;
  // Set before the callback, so an Awake that switches its own object off and on again is not
  // entered twice.
  c->m_Awoken = true;
  Register(c);
  c->Awake();
}

// m_EnabledCalled pairs the callbacks: OnEnable and OnDisable strictly alternate however often the
// state is refreshed. A component re-enabled before its Start may be queued twice; RunStarts skips
// the second entry through m_Started.
void Scene::DeliverEnable(Component* c) {
  if (c->m_EnabledCalled || !c->IsAlive()) return;
  c->m_EnabledCalled = true;
  if (!c->m_Started) m_StartQueue.push_back(c);
  c->OnEnable();
}

void Scene::DeliverDisable(Component* c) {
  if (!c->m_EnabledCalled) return;
  c->m_EnabledCalled = false;
  c->OnDisable();
}

// A count and not a flag, so nested spans keep waking held back until the outermost one ends.
void Scene::BeginDeferredAwake() { ++m_DeferAwake; }

void Scene::EndDeferredAwake(const std::vector<GameObject*>& created) {
  if (--m_DeferAwake > 0) return;
  // Awake and enable in creation order (parents before children).
  for (GameObject* o : created) {
    // A callback of an earlier object may have destroyed this one or switched it off.
    if (!o->IsAlive() || !o->m_ActiveInHierarchy) continue;
    for (size_t i = 0; i < o->m_Components.size(); ++i) {
      Component* c = o->m_Components[i].get();
      if (!c->IsAlive()) continue;
      if (!c->m_Awoken) Awaken(c);
      if (c->m_Enabled && o->m_ActiveInHierarchy) DeliverEnable(c);
    }
  }
}

// Lower executionOrder runs first, with 0 for a type without a declaration; equal orders run in
// the order of attachment.
static bool OrderLess(const Component* a, const Component* b) {
  int oa = a->type() ? a->type()->executionOrder : 0;
  int ob = b->type() ? b->type()->executionOrder : 0;
  if (oa != ob) return oa < ob;
  return a->seq() < b->seq();
}

// A type without a declaration may override anything, so it joins every pass.
static bool HasFixed(const Component* c) { return !c->type() || c->type()->hasFixedUpdate; }
static bool HasUpdate(const Component* c) { return !c->type() || c->type()->hasUpdate; }
static bool HasLate(const Component* c) { return !c->type() || c->type()->hasLateUpdate; }
static bool HasGUI(const Component* c) { return !c->type() || c->type()->hasGUI; }


// Leaves a null in place of the entry, so the list keeps its length and running cursors stay
// right. One hit is enough, as m_Listed keeps a component from entering a list twice.
static void ClearFrom(std::vector<Component*>& v, Component* c) {
  for (auto& p : v)
    if (p == c) {
      p = nullptr;
      break;
    }
}

void Scene::InsertOrdered(std::vector<Component*>& list, Component* c) {
  // After every entry that goes before it; holes have no order and are stepped over.
  size_t at = list.size();
  // Binary search compares whatever entry it lands on, which a null hole would break, so with
  // holes the place is found by walking back from the end.
  if (!m_HasHoles) {
    at = static_cast<size_t>(std::upper_bound(list.begin(), list.end(), c, OrderLess) - list.begin());
  } else {
    while (at > 0 && (!list[at - 1] || OrderLess(c, list[at - 1]))) --at;
  }
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), c);
  // Every running pass over this list is corrected. With the cursor at 3 and an insertion at 3,
  // the current component moves to 4; without the step it would run a second time. A newcomer
  // placed behind the cursor waits for the next pass, one ahead of it still runs in this one.
  for (PassCursor* p = m_Passes; p; p = p->outer)
    if (p->list == &list && at <= p->pos) ++p->pos;  // its place was passed already
}

void Scene::UpdateLive(Component* c) {
  // Worked out afresh from the flags, so callers change a flag and then call this; when the result
  // is the same, nothing happens.
  const bool live = c->m_Registered && !c->m_PendingMerge && c->m_Enabled && c->m_Owner->m_ActiveInHierarchy;
  if (live == c->m_Live) return;
  c->m_Live = live;
  if (live) {
    if (c->m_Listed) return;  // switched off and on again during a pass: still in its place
    c->m_Listed = true;
    if (HasFixed(c)) InsertOrdered(m_FixedList, c);
    if (HasUpdate(c)) InsertOrdered(m_UpdateList, c);
    if (HasLate(c)) InsertOrdered(m_LateList, c);
    if (HasGUI(c)) InsertOrdered(m_GuiList, c);
  } else {
    // The entry itself stays for now. ForEachLive checks m_Live and passes over it, while erasing
    // would shift entries under a running cursor.
    m_HasHoles = true;  // dropped when no pass is under way
    if (m_Iterating == 0) CompactPasses();
  }
}

void Scene::CompactPasses() {
  auto gone = [](Component* c) { return !c || !c->m_Live; };
  for (auto* l : {&m_FixedList, &m_UpdateList, &m_LateList, &m_GuiList}) {
    // m_Listed must fall together with the entry, or UpdateLive would take the component as still
    // in place and never insert it again.
    for (Component* c : *l)
      if (c && !c->m_Live) c->m_Listed = false;
    l->erase(std::remove_if(l->begin(), l->end(), gone), l->end());
  }
  m_HasHoles = false;
}

void Scene::Register(Component* c) {
  if (c->m_Registered) return;
  c->m_Registered = true;
  // Newly awakened components do not join a running pass. One added during Update starts and gets
  // LateUpdate in the same frame, and its first Update in the next.
  if (m_Iterating > 0) {
    c->m_PendingMerge = true;
    m_Pending.push_back(c);
    return;
  }
  UpdateLive(c);
}

void Scene::Unregister(Component* c) {
  if (!c->m_Registered) return;
  c->m_Registered = false;
  c->m_PendingMerge = false;
  // Entries are nulled here and in the start queue, not erased: RunStarts may be walking its queue
  // by index when a Start destroys something.
  for (auto& p : m_Pending)
    if (p == c) p = nullptr;
  for (auto& p : m_StartQueue)
    if (p == c) p = nullptr;
  c->m_Live = false;
  if (c->m_Listed) {
    // Holes, not stale entries: the memory of a destroyed component may go before a pass
    // next tidies the lists. Only the passes the component takes part in hold it.
    c->m_Listed = false;
    if (HasFixed(c)) ClearFrom(m_FixedList, c);
    if (HasUpdate(c)) ClearFrom(m_UpdateList, c);
    if (HasLate(c)) ClearFrom(m_LateList, c);
    if (HasGUI(c)) ClearFrom(m_GuiList, c);
    m_HasHoles = true;
  }
}

void Scene::MergePending() {
  // A pass started from inside another one gets here too, and the outer pass still needs its list
  // unshifted.
  if (m_Iterating > 0) return;
  if (m_HasHoles) CompactPasses();
  if (m_Pending.empty()) return;
  auto pending = std::move(m_Pending);
  m_Pending.clear();
  for (Component* c : pending) {
    if (!c) continue;
    c->m_PendingMerge = false;
    UpdateLive(c);
  }
  if (m_HasHoles) CompactPasses();
}

// Walks by index, since the list may grow and move during a callback. The cursor lives on the
// stack and is chained into m_Passes so that InsertOrdered can adjust it; it must be unlinked
// before this returns. m_Live is checked at each step, so a component switched off earlier in the
// pass is skipped.
template <class F>
void Scene::ForEachLive(const std::vector<Component*>& list, F&& fn) {
  MergePending();
  ++m_Iterating;
  PassCursor pass{&list, 0, m_Passes};
  m_Passes = &pass;
  for (; pass.pos < list.size(); ++pass.pos) {
    Component* c = list[pass.pos];
    if (c && c->m_Live) fn(c);
  }
  m_Passes = pass.outer;
  --m_Iterating;
}

// ---------------------------------------------------------------- type registries

static bool SceneOrderLess(const Component* a, const Component* b) {
  // Sorts by object creation first, unlike the pass order: a component numbered 90 on object 2
  // comes before one numbered 10 on object 3.
  uint64_t oa = a->gameObject().seq(), ob = b->gameObject().seq();
  if (oa != ob) return oa < ob;
  return a->seq() < b->seq();
}

// The first request for a key scans the scene, whose own order already gives a sorted list;
// afterwards Listed and Unlisted maintain it. Components on inactive objects are included. The
// reference is to the kept list itself, so it changes under a caller that adds or destroys
// matching components while looping.
const std::vector<Component*>& Scene::ComponentsOfKey(int key, scene_detail::IsFn is) const {
  if (m_TypeLists.size() <= static_cast<size_t>(key)) m_TypeLists.resize(static_cast<size_t>(key) + 1);
  auto& slot = m_TypeLists[static_cast<size_t>(key)];
  if (!slot) {
    slot = std::make_unique<TypeList>();
    slot->is = is;
    for (auto& o : m_Objects)
      for (auto& c : o->m_Components)
        if (c->IsAlive() && scene_detail::IsOfKey(key, is, c.get())) slot->items.push_back(c.get());
  }
  return slot->items;
}

void Scene::Listed(Component* c) {
  for (size_t key = 0; key < m_TypeLists.size(); ++key) {
    TypeList* l = m_TypeLists[key].get();
    if (!l || !scene_detail::IsOfKey(static_cast<int>(key), l->is, c)) continue;
    auto& v = l->items;
    // A component on the newest object belongs at the end; only a late addition to an older object
    // needs the search.
    if (v.empty() || SceneOrderLess(v.back(), c))
      v.push_back(c);
    else
      v.insert(std::upper_bound(v.begin(), v.end(), c, SceneOrderLess), c);
  }
}

void Scene::Unlisted(Component* c) {
  for (size_t key = 0; key < m_TypeLists.size(); ++key) {
    TypeList* l = m_TypeLists[key].get();
    if (!l || !scene_detail::IsOfKey(static_cast<int>(key), l->is, c)) continue;
    auto& v = l->items;
    // The search reads the owner's sequence number, so the component must still have its owner at
    // this point.
    auto it = std::lower_bound(v.begin(), v.end(), c, SceneOrderLess);
    if (it != v.end() && *it == c) v.erase(it);
  }
}

void Scene::RunStarts() {
  // Starts may enable further components, which join the queue.
  for (size_t i = 0; i < m_StartQueue.size(); ++i) {
    Component* c = m_StartQueue[i];
    // A component switched off before its turn is dropped here without m_Started being set, so
    // DeliverEnable queues it again the next time it is enabled.
    if (!c || c->m_Started || !c->IsAlive() || !c->isActiveAndEnabled()) continue;
    c->m_Started = true;
    c->Start();
  }
  m_StartQueue.clear();
}

void Scene::RunFixedStep() {
  Time& t = m_Time;
  // During the step time and deltaTime hold the fixed clock, so code shared with Update reads the
  // right values; the frame's own values are put back at the end.
  float savedTime = t.time, savedDt = t.deltaTime;
  m_FixedTimeD += t.fixedDeltaTime;
  t.fixedTime = static_cast<float>(m_FixedTimeD);
  t.time = t.fixedTime;
  t.deltaTime = t.fixedDeltaTime;
  t.inFixedStep = true;
  t.fixedStepCount++;
  for (auto& s : m_Services)
    if (s) s->BeforeFixedStep(*this);
  RunStarts();
  ForEachLive(m_FixedList, [](Component* c) {
    // A component switched on by another one in this pass can be live before its Start has run; it
    // is passed over until then.
    if (c->m_Started) c->FixedUpdate();
  });
  for (auto& s : m_Services)
    if (s) s->AfterFixedStep(*this);
  MergePending();
  t.inFixedStep = false;
  t.time = savedTime;
  t.deltaTime = savedDt;
}

void Scene::RunUpdate() {
  RunStarts();
  ForEachLive(m_UpdateList, [](Component* c) {
    if (c->m_Started) c->Update();
  });
  RunStarts();
  ForEachLive(m_LateList, [](Component* c) {
    if (c->m_Started) c->LateUpdate();
  });
  MergePending();
}

void Scene::RunGUI() {
  ForEachLive(m_GuiList, [](Component* c) {
    if (c->m_Started) c->OnGUI();
  });
  for (auto& s : m_Services)
    if (s) s->AfterGUI(*this);
}

void Scene::RunFrame(float frameDt) {
  Time& t = m_Time;
  t.frameCount++;
  t.unscaledDeltaTime = frameDt;
  t.deltaTime = frameDt * t.timeScale;
  m_UnscaledTimeD += frameDt;
  // Totals are summed in double and only then narrowed. Past 65536 seconds neighbouring floats lie
  // about 0.008 apart, so a float total would swallow much of each frame's share.
  m_TimeD += static_cast<double>(t.deltaTime);
  t.unscaledTime = static_cast<float>(m_UnscaledTimeD);
  t.time = static_cast<float>(m_TimeD);
  for (auto& s : m_Services)
    if (s) s->BeforeFrame(*this);
  RunStarts();
  m_Accumulator += static_cast<double>(t.deltaTime);
  int steps = 0;
  const double step = t.fixedDeltaTime;
  // With a step of 0.02, a frame of 0.05 runs two steps and carries 0.01 over. The small tolerance
  // keeps rounding from putting off a step that is due.
  while (m_Accumulator + 1e-9 >= step && steps < t.maxStepsPerFrame) {
    m_Accumulator -= step;
    RunFixedStep();
    ++steps;
  }
  // Against the spiral of death: drop what the step cap could not catch up with.
  if (m_Accumulator >= step) m_Accumulator = std::fmod(m_Accumulator, step);
  // A step run on that tolerance can leave the remainder a hair below zero.
  if (m_Accumulator < 0) m_Accumulator = 0;
  t.time = static_cast<float>(m_TimeD);
  RunUpdate();
  // Queued destructions happen after the last pass and before the services' EndOfFrame, which
  // therefore no longer meets those objects in the scene.
  FlushDestroyed();
  for (auto& s : m_Services)
    if (s) s->EndOfFrame(*this);
  // Changed-transform bookkeeping: keep only entries some consumer still has to see.
  m_ChangedTransforms.erase(std::remove_if(m_ChangedTransforms.begin(), m_ChangedTransforms.end(),
                                           [](Transform* tr) { return !tr || tr->changeBits() == 0; }),
                            m_ChangedTransforms.end());
}

// Only queues: the object stays alive and keeps getting callbacks until FlushDestroyed. The
// pending mark makes repeated calls harmless.
void Scene::Destroy(GameObject* obj) {
  if (!obj || !obj->IsAlive() || obj->m_PendingDestroy) return;
  obj->m_PendingDestroy = true;
  m_DestroyObjects.push_back(obj);
}

void Scene::Destroy(Component* c) {
  if (!c || !c->IsAlive()) return;
  if (std::find(m_DestroyComponents.begin(), m_DestroyComponents.end(), c) == m_DestroyComponents.end())
    m_DestroyComponents.push_back(c);
}

void Scene::DestroyImmediate(Component* c) {
  if (!c || !c->IsAlive()) return;
  // Callbacks come before any unlinking, so they still find the component alive and on its object.
  // OnDestroy is owed only to one that was awakened.
  DeliverDisable(c);
  if (c->m_Awoken) c->OnDestroy();
  Unregister(c);
  GameObject* o = c->m_Owner;
  for (auto it = o->m_Components.begin(); it != o->m_Components.end(); ++it)
    if (it->get() == c) {
      // Keep the memory until the end of the frame if we are inside an iteration.
      Unlisted(c);
      c->m_Life->alive = false;
      m_Graveyard.push_back(std::move(*it));
      o->m_Components.erase(it);
      break;
    }
}

void Scene::DestroyImmediate(GameObject* obj) {
  if (!obj || !obj->IsAlive()) return;
  DestroyNow(obj);
}

void Scene::DestroyNow(GameObject* o) {
  // Children first, so a child's OnDestroy still finds its parent.
  auto kids = o->m_Transform.children();
  // Each call takes the child out of this object's m_Children at its end, which is why the loop
  // goes over kids.
  for (Transform* ch : kids) DestroyNow(&ch->gameObject());
  // All components are disabled before the first OnDestroy, so none of them is still enabled when
  // a neighbour is torn down.
  for (size_t i = 0; i < o->m_Components.size(); ++i) DeliverDisable(o->m_Components[i].get());
  for (size_t i = 0; i < o->m_Components.size(); ++i) {
    Component* c = o->m_Components[i].get();
    if (c->m_Awoken) c->OnDestroy();
    Unregister(c);
    Unlisted(c);
    c->m_Life->alive = false;
  }
  o->m_Life->alive = false;
  if (Transform* p = o->m_Transform.m_Parent) {
    auto& sib = p->m_Children;
    sib.erase(std::remove(sib.begin(), sib.end(), &o->m_Transform), sib.end());
    o->m_Transform.m_Parent = nullptr;
  }
  // The scene's raw pointers to this object are cleared now, as its memory goes at a later flush.
  for (auto& t : m_ChangedTransforms)
    if (t == &o->m_Transform) t = nullptr;
  for (auto& d : m_DestroyObjects)
    if (d == o) d = nullptr;
  // The list is in creation order, so the object is found without walking the scene.
  auto it = std::lower_bound(m_Objects.begin(), m_Objects.end(), o->m_Seq,
                             [](const std::unique_ptr<GameObject>& x, uint64_t seq) { return x->m_Seq < seq; });
  if (it != m_Objects.end() && it->get() == o) {
    m_GraveObjects.push_back(std::move(*it));
    m_Objects.erase(it);
  }
}

void Scene::FlushDestroyed() {
  // Both queues are taken out before they are walked, so a Destroy called from OnDestroy goes into
  // a fresh queue and waits for the next flush.
  auto comps = std::move(m_DestroyComponents);
  m_DestroyComponents.clear();
  for (Component* c : comps) DestroyImmediate(c);
  auto objs = std::move(m_DestroyObjects);
  m_DestroyObjects.clear();
  // With parent and child both queued, the child may have died with the parent. Its memory is
  // still held in m_GraveObjects, so IsAlive can be asked and the entry is skipped.
  for (GameObject* o : objs)
    if (o && o->IsAlive()) DestroyNow(o);
  if (m_Iterating == 0) {
    m_Graveyard.clear();
    m_GraveObjects.clear();
  }
}

void Scene::NoteChanged(Transform* t) {
  // Most moving things (decoration, effects, UI) matter to no consumer and are not listed.
  const uint32_t bits = m_ChangeConsumers & t->m_WatchBits;
  if (bits == 0) return;
  ++m_ChangeSerial;
  // Zero bits is taken to mean not listed yet, so a transform moved ten times before a consumer
  // reads it takes up one entry.
  if (t->m_ChangeBits == 0) m_ChangedTransforms.push_back(t);
  t->m_ChangeBits |= bits;
}

// Hands out the lowest free bit. After 32 consumers the result is 0, which matches no transform in
// NoteChanged.
uint32_t Scene::RegisterChangeConsumer() {
  for (uint32_t b = 0; b < 32; ++b) {
    uint32_t bit = 1u << b;
    if (!(m_ChangeConsumers & bit)) {
      m_ChangeConsumers |= bit;
      return bit;
    }
  }
  return 0;
}

// Scans in creation order and sees only objects active in the hierarchy.
GameObject* Scene::Find(std::string_view name) const {
  for (auto& o : m_Objects)
    if (o->m_ActiveInHierarchy && o->m_Name == name) return o.get();
  return nullptr;
}
GameObject* Scene::FindWithTag(std::string_view tag) const {
  for (auto& o : m_Objects)
    if (o->m_ActiveInHierarchy && o->m_Tag == tag) return o.get();
  return nullptr;
}
std::vector<GameObject*> Scene::FindGameObjectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  for (auto& o : m_Objects)
    if (o->m_ActiveInHierarchy && o->m_Tag == tag) out.push_back(o.get());
  return out;
}
// Unlike the searches by name and tag, this one finds inactive objects too.
GameObject* Scene::FindByFileId(std::string_view id) const {
  for (auto& o : m_Objects)
    if (o->m_FileId == id) return o.get();
  return nullptr;
}
std::vector<GameObject*> Scene::RootObjects() const {
  std::vector<GameObject*> out;
  for (auto& o : m_Objects)
    if (!o->m_Transform.parent()) out.push_back(o.get());
  return out;
}

int Scene::LayerFromName(std::string_view name) const {
  for (int i = 0; i < 32; ++i)
    if (!layerNames[static_cast<size_t>(i)].empty() && layerNames[static_cast<size_t>(i)] == name) return i;
  return -1;
}
const std::string& Scene::LayerName(int layer) const {
  // Static, so the returned reference stays valid for a layer out of range.
  static const std::string empty;
  if (layer < 0 || layer >= 32) return empty;
  return layerNames[static_cast<size_t>(layer)];
}
// With the names set by the constructor, "Default" and "UI" give bits 0 and 5, a mask of 33. A
// name no layer has adds nothing.
uint32_t Scene::LayerMask(std::initializer_list<std::string_view> names) const {
  uint32_t m = 0;
  for (auto n : names) {
    int l = LayerFromName(n);
    if (l >= 0) m |= 1u << l;
  }
  return m;
}

// ---------------------------------------------------------------- Instantiate

namespace {
// Follows nested structs and lists down to the single references. A target inside the copied tree
// is swapped for its copy; one outside is not in the map and stays shared with the original.
void RemapRefs(const FieldInfo& f, void* addr, const std::unordered_map<const Object*, Object*>& map) {
  switch (f.kind) {
    case FieldKind::ObjectRef:
    case FieldKind::TransformRef:
    case FieldKind::ComponentRef: {
      Object* target = f.readRef(addr);
      if (!target) return;
      auto it = map.find(target);
      if (it != map.end()) f.assignRef(addr, it->second);
      return;
    }
    case FieldKind::Struct:
      for (auto& sf : f.record->fields) RemapRefs(sf, static_cast<char*>(addr) + sf.offset, map);
      return;
    case FieldKind::List: {
      size_t n = f.listSize(addr);
      for (size_t i = 0; i < n; ++i) RemapRefs(*f.element, f.listAt(addr, i), map);
      return;
    }
    default: return;
  }
}
}  // namespace

GameObject* Scene::Instantiate(const GameObject& original, Transform* parent) {
  std::unordered_map<const Object*, Object*> map;
  std::vector<std::pair<const Component*, Component*>> comps;
  std::vector<GameObject*> created;
  // Without this, AttachComponent would run Awake on a copy whose fields still hold their
  // defaults.
  BeginDeferredAwake();
  std::function<GameObject*(const GameObject&, Transform*)> copyTree = [&](const GameObject& src, Transform* par) {
    GameObject* o = CreateObject(src.m_Name, par);
    o->m_Tag = src.m_Tag;
    o->m_Layer = src.m_Layer;
    o->hideFlags = src.hideFlags;
    o->m_ActiveSelf = src.m_ActiveSelf;
    o->m_ActiveInHierarchy = o->m_ActiveSelf && (!par || par->gameObject().m_ActiveInHierarchy);
    o->m_Transform.m_LocalPos = src.m_Transform.m_LocalPos;
    o->m_Transform.m_LocalRot = src.m_Transform.m_LocalRot;
    o->m_Transform.m_LocalScale = src.m_Transform.m_LocalScale;
    o->m_Transform.Changed();
    created.push_back(o);
    // The object and its transform are entered separately, because a field may refer to either.
    map[&src] = o;
    map[&src.m_Transform] = &o->m_Transform;
    for (auto& c : src.m_Components) {
      if (!c->IsAlive()) continue;
      const ComponentType* t = c->type();
      if (!t) {
        log::Warning(std::string("Instantiate: component without a declaration skipped on ") + src.m_Name);
        continue;
      }
      Component* nc = t->create();
      nc->m_Enabled = c->m_Enabled;
      o->AttachComponent(std::unique_ptr<Component>(nc), t->cppType);
      // Copied after AttachComponent, so the values replace what Reset set. Only declared fields
      // are carried over; other state starts fresh.
      for (auto& f : t->fields) f.copy(reinterpret_cast<char*>(nc) + f.offset, reinterpret_cast<const char*>(c.get()) + f.offset);
      map[c.get()] = nc;
      comps.emplace_back(c.get(), nc);
    }
    for (Transform* ch : src.m_Transform.children()) copyTree(ch->gameObject(), &o->m_Transform);
    return o;
  };
  GameObject* root = copyTree(original, parent);
  // References wait until the whole tree exists, since a component near the root may point at one
  // created later.
  for (auto& [src, dst] : comps)
    for (auto& f : dst->type()->fields) RemapRefs(f, reinterpret_cast<char*>(dst) + f.offset, map);
  EndDeferredAwake(created);
  return root;
}

GameObject* Scene::InstantiateTemplate(std::string_view name, Transform* parent) {
  if (!templateInstantiator) return nullptr;
  return templateInstantiator(*this, name, parent);
}

}  // namespace bw
