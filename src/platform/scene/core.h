// The scene tree: objects with a transform and components, the component life cycle,
// the frame loop, and the scene-wide services (physics, input, prefs, ...).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/base/math.h"
#include "platform/base/ref.h"

namespace bw {

class Scene;
class GameObject;
class Component;
class Collider3D;
class Collider2D;
struct Collision3D;
struct ComponentType;

// Type tests without dynamic_cast: every lookup type T gets a small key, and the answer
// "is a component of declared type D a T" is worked out once per (T, D) and kept.
namespace scene_detail {
int NewTypeKey();
template <class T>
int TypeKey() {
  static const int key = NewTypeKey();
  return key;
}
template <class T>
bool SlowIs(const Component* c) {
  return dynamic_cast<const T*>(c) != nullptr;
}
using IsFn = bool (*)(const Component*);
// Per declared type: for each lookup key, -1 while not known yet, else whether a component
// of that type is one. Each component points at its type's row, so a known answer costs
// two loads (IsOfKey, defined after Component).
struct Verdicts {
  std::vector<int8_t> byKey;
};
Verdicts* VerdictsFor(const ComponentType* t);  // null for a type without a declaration
bool IsOfKey(int key, IsFn slow, const Component* c);
bool IsOfKeySlow(int key, IsFn slow, const Component* c);
template <class T>
T* As(Component* c) {
  if (!IsOfKey(TypeKey<T>(), &SlowIs<T>, c)) return nullptr;
  if constexpr (requires(Component* p) { static_cast<T*>(p); })
    return static_cast<T*>(c);
  else
    return dynamic_cast<T*>(c);
}
}  // namespace scene_detail

struct Time {
  float deltaTime = 1.0f / 60.0f;  // scaled frame time (fixed step during fixed steps)
  float unscaledDeltaTime = 1.0f / 60.0f;
  float fixedDeltaTime = 0.02f;
  float time = 0;           // scaled engine time; the fixed-step time during fixed steps
  float fixedTime = 0;      // time of the current / last fixed step
  float unscaledTime = 0;
  float timeScale = 1;
  int64_t frameCount = 0;
  int64_t fixedStepCount = 0;
  bool inFixedStep = false;
  int maxStepsPerFrame = 8;
};

class Transform : public Object {
 public:
  GameObject& gameObject() const { return *m_Owner; }

  Vec3 localPosition() const { return m_LocalPos; }
  Quat localRotation() const { return m_LocalRot; }
  Vec3 localScale() const { return m_LocalScale; }
  void SetLocalPosition(Vec3 p);
  void SetLocalRotation(Quat q);
  void SetLocalScale(Vec3 s);
  void SetLocalPositionAndRotation(Vec3 p, Quat q);
  Vec3 localEulerAngles() const { return m_LocalRot.EulerAngles(); }
  void SetLocalEulerAngles(Vec3 e) { SetLocalRotation(Quat::Euler(e)); }

  // The world pose, worked out again only after something above moved.
  Vec3 position() const {
    if (m_WorldDirty) UpdateWorld();
    return m_WorldPos;
  }
  Quat rotation() const {
    if (m_WorldDirty) UpdateWorld();
    return m_WorldRot;
  }
  Vec3 lossyScale() const {
    if (m_WorldDirty) UpdateWorld();
    return m_WorldScale;
  }
  void SetPosition(Vec3 p);
  void SetRotation(Quat q);
  void SetPositionAndRotation(Vec3 p, Quat q);
  Vec3 eulerAngles() const { return rotation().EulerAngles(); }
  void SetEulerAngles(Vec3 e) { SetRotation(Quat::Euler(e)); }
  void Translate(Vec3 worldDelta) { SetPosition(position() + worldDelta); }
  void Rotate(Vec3 eulerDeg);  // in local space, like most engines

  Vec3 up() const { return rotation() * Vec3::Up(); }
  Vec3 right() const { return rotation() * Vec3::Right(); }
  Vec3 forward() const { return rotation() * Vec3::Forward(); }

  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;
  Vec3 TransformDirection(Vec3 local) const { return rotation() * local; }
  Vec3 InverseTransformDirection(Vec3 world) const { return rotation().Inverse() * world; }
  Vec3 TransformVector(Vec3 local) const { return rotation() * Vec3::Scale(local, lossyScale()); }

  Transform* parent() const { return m_Parent; }
  // Keeps the world pose when worldPositionStays.
  void SetParent(Transform* p, bool worldPositionStays = true);
  const std::vector<Transform*>& children() const { return m_Children; }
  int childCount() const { return static_cast<int>(m_Children.size()); }
  Transform* GetChild(int i) const { return m_Children[static_cast<size_t>(i)]; }
  Transform* Find(std::string_view childName) const;  // direct child by name
  bool IsChildOf(const Transform* other) const;       // true for itself too
  int GetSiblingIndex() const;
  Transform* root();

  // Dirty bits used by scene services (physics) to sync what code moved.
  uint32_t changeBits() const { return m_ChangeBits; }
  void ClearChangeBit(uint32_t bit) { m_ChangeBits &= ~bit; }
  // A service's mark on the transforms it keeps something for (its change bit), so a
  // sync passes over the many that move with nothing of that service on them.
  bool watchedBy(uint32_t bit) const { return (m_WatchBits & bit) != 0; }
  void SetWatchedBy(uint32_t bit, bool watched) { m_WatchBits = watched ? (m_WatchBits | bit) : (m_WatchBits & ~bit); }

 private:
  friend class GameObject;
  friend class Scene;
  void Changed();
  void UpdateWorld() const;

  GameObject* m_Owner = nullptr;
  Transform* m_Parent = nullptr;
  std::vector<Transform*> m_Children;
  Vec3 m_LocalPos;
  Quat m_LocalRot;
  Vec3 m_LocalScale{1, 1, 1};
  mutable bool m_WorldDirty = true;
  mutable Vec3 m_WorldPos;
  mutable Quat m_WorldRot;
  mutable Vec3 m_WorldScale{1, 1, 1};
  uint32_t m_ChangeBits = 0;
  uint32_t m_WatchBits = 0;
};

// Hide flags mirror the editor's, because some lookups skip objects by them.
enum HideFlags : int { HideNone = 0, NotEditable = 8, HideAndDontSave = 61 };

struct SceneIoAccess;

class GameObject : public Object {
 public:
  ~GameObject() override;
  const std::string& name() const { return m_Name; }
  void SetName(std::string n) { m_Name = std::move(n); }
  const std::string& tag() const { return m_Tag; }
  void SetTag(std::string t) { m_Tag = std::move(t); }
  bool CompareTag(std::string_view t) const { return m_Tag == t; }
  int layer() const { return m_Layer; }
  void SetLayer(int l);
  int hideFlags = HideNone;
  // Stable id from the scene file ("" for objects made in code).
  const std::string& fileId() const { return m_FileId; }
  uint64_t seq() const { return m_Seq; }  // creation order, which is the scene's object order

  bool activeSelf() const { return m_ActiveSelf; }
  bool activeInHierarchy() const { return m_ActiveInHierarchy; }
  void SetActive(bool a);

  Transform& transform() { return m_Transform; }
  const Transform& transform() const { return m_Transform; }
  Scene& scene() const { return *m_Scene; }

  template <class T>
  T* AddComponent() {
    auto* c = new T();
    AttachComponent(std::unique_ptr<Component>(c), std::type_index(typeid(T)));
    return c;
  }
  Component* AddComponentByName(std::string_view typeName);
  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  // Self first, then descendants depth-first in child order.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (includeInactive || m_ActiveInHierarchy)
      if (auto* t = GetComponent<T>()) return t;
    for (auto* ch : m_Transform.children())
      if (auto* t = ch->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(out, includeInactive);
    return out;
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const Transform* t = &m_Transform; t; t = t->parent())
      if (auto* c = t->gameObject().GetComponent<T>()) return c;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return m_Components; }

  // Calls OnMessage(name, arg) on this object's enabled components; no receiver is fine.
  void SendMessage(std::string_view message, int arg = 0);
  // The same for this object and every active descendant.
  void BroadcastMessage(std::string_view message, int arg = 0);

 private:
  friend class Scene;
  friend class Transform;
  friend class Component;
  friend struct SceneIoAccess;
  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const;
  void AttachComponent(std::unique_ptr<Component> c, std::type_index type);
  void RefreshActive(bool parentActive);
  void CollectActiveChanges(bool parentActive, std::vector<GameObject*>& changed);

  Scene* m_Scene = nullptr;
  std::string m_Name;
  std::string m_Tag = "Untagged";
  std::string m_FileId;
  int m_Layer = 0;
  bool m_ActiveSelf = true;
  bool m_ActiveInHierarchy = false;
  bool m_PendingDestroy = false;
  uint64_t m_Seq = 0;  // creation order: the order of the scene's object list
  Transform m_Transform;
  std::vector<std::unique_ptr<Component>> m_Components;
};

class Component : public Object {
 public:
  ~Component() override;
  GameObject& gameObject() const { return *m_Owner; }
  Transform& transform() const { return m_Owner->transform(); }
  Scene& scene() const { return m_Owner->scene(); }
  const Time& time() const;
  const std::string& name() const { return m_Owner->name(); }
  const std::string& tag() const { return m_Owner->tag(); }
  bool CompareTag(std::string_view t) const { return m_Owner->CompareTag(t); }
  const ComponentType* type() const { return m_Type; }
  scene_detail::Verdicts* verdicts() const { return m_Verdicts; }
  const char* typeName() const;

  bool enabled() const { return m_Enabled; }
  void SetEnabled(bool e);
  bool isActiveAndEnabled() const { return m_Enabled && m_Owner->activeInHierarchy(); }
  bool awoken() const { return m_Awoken; }
  uint64_t seq() const { return m_Seq; }
  bool started() const { return m_Started; }

  // Life cycle. Awake runs once when the object is first active; Start once before the
  // first Update or FixedUpdate.
  // Runs when the component is added (in code or from a scene file, before the file's
  // fields are applied). Defaults are the member initialisers; override only for what a
  // fresh component needs beyond them (finding its sibling components, say).
  virtual void Reset() {}
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void FixedUpdate() {}
  virtual void OnDestroy() {}
  virtual void OnGUI() {}
  virtual void OnTriggerEnter(Collider3D*) {}
  virtual void OnTriggerStay(Collider3D*) {}
  virtual void OnTriggerExit(Collider3D*) {}
  virtual void OnCollisionEnter(const Collision3D&) {}
  virtual void OnCollisionStay(const Collision3D&) {}
  virtual void OnTriggerEnter2D(Collider2D*) {}
  virtual void OnTriggerExit2D(Collider2D*) {}
  virtual void OnMessage(std::string_view /*message*/, int /*arg*/) {}
  // A named parameterless operation, used by UI controls and timeline signals: the ones
  // declared with `t.Operation` in the type's declaration. Returns false when the
  // component has no such operation.
  virtual bool Invoke(std::string_view name);
  // The same with one float argument (UI sliders, constant-argument bindings).
  virtual bool InvokeFloat(std::string_view name, float value);

 private:
  friend class Scene;
  friend class GameObject;
  friend struct SceneIoAccess;
  GameObject* m_Owner = nullptr;
  const ComponentType* m_Type = nullptr;
  scene_detail::Verdicts* m_Verdicts = nullptr;
  uint64_t m_Seq = 0;
  bool m_Enabled = true;
  bool m_Awoken = false;
  bool m_Started = false;
  bool m_EnabledCalled = false;  // OnEnable delivered without a matching OnDisable
  bool m_Registered = false;
  bool m_PendingMerge = false;  // registered during a pass, joins the passes after it
  // Live: registered, enabled and on an active object, so its passes visit it. Listed: it
  // has entries in the pass lists, which may outlive its liveness until the pass ends.
  bool m_Live = false;
  bool m_Listed = false;
};

// Defined here because they need the complete Component.
inline bool scene_detail::IsOfKey(int key, IsFn slow, const Component* c) {
  if (const Verdicts* v = c->verdicts(); v && static_cast<size_t>(key) < v->byKey.size())
    if (const int8_t r = v->byKey[static_cast<size_t>(key)]; r >= 0) return r != 0;
  return IsOfKeySlow(key, slow, c);
}

template <class T>
T* GameObject::GetComponent() const {
  for (auto& c : m_Components)
    if (auto* t = scene_detail::As<T>(c.get()); t && c->IsAlive()) return t;
  return nullptr;
}
template <class T>
std::vector<T*> GameObject::GetComponents() const {
  std::vector<T*> out;
  for (auto& c : m_Components)
    if (auto* t = scene_detail::As<T>(c.get()); t && c->IsAlive()) out.push_back(t);
  return out;
}
template <class T>
void GameObject::CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
  if (includeInactive || m_ActiveInHierarchy)
    for (auto& c : m_Components)
      if (auto* t = scene_detail::As<T>(c.get()); t && c->IsAlive()) out.push_back(t);
  for (auto* ch : m_Transform.children()) ch->gameObject().CollectInChildren<T>(out, includeInactive);
}

// A per-scene facility (physics world, input, prefs, ...). Services get hooks in the frame.
class SceneService {
 public:
  virtual ~SceneService() = default;
  virtual void BeforeFixedStep(Scene&) {}
  virtual void AfterFixedStep(Scene&) {}  // physics steps here, after component fixed steps
  virtual void BeforeFrame(Scene&) {}
  virtual void EndOfFrame(Scene&) {}
  virtual void AfterGUI(Scene&) {}  // after the immediate-mode pass
};

// Services run their hooks in this order each frame and fixed step.
enum class ServiceSlot : int { Input, Physics2D, Physics3D, Prefs, Render, Audio, UI, Timeline, VCam, Game, App, Count };

class Scene {
 public:
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  Time& time() { return m_Time; }
  const Time& time() const { return m_Time; }

  GameObject* CreateObject(std::string name, Transform* parent = nullptr);
  // Destroyed at the end of the frame (or at once outside a frame when `immediate`).
  void Destroy(GameObject* obj);
  void Destroy(Component* c);
  void DestroyImmediate(GameObject* obj);
  void DestroyImmediate(Component* c);
  // Deep copy of an existing object: components' fields are copied through their
  // declarations, references inside the copied tree point into the copy.
  GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
  // Instantiates a template of the scene file by name (see scene_io); null if unknown.
  GameObject* InstantiateTemplate(std::string_view name, Transform* parent = nullptr);

  GameObject* Find(std::string_view name) const;  // active objects only
  GameObject* FindWithTag(std::string_view tag) const;
  std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
  GameObject* FindByFileId(std::string_view id) const;
  const std::vector<std::unique_ptr<GameObject>>& objects() const { return m_Objects; }
  std::vector<GameObject*> RootObjects() const;

  // In object order, then component order. Served from a registry of the scene's
  // components of type T, so the cost follows how many of them there are, not the scene.
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const {
    for (Component* c : ComponentsOfKey(scene_detail::TypeKey<T>(), &scene_detail::SlowIs<T>))
      if (includeInactive || c->isActiveAndEnabled()) return scene_detail::As<T>(c);
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    for (Component* c : ComponentsOfKey(scene_detail::TypeKey<T>(), &scene_detail::SlowIs<T>))
      if (includeInactive || c->isActiveAndEnabled()) out.push_back(scene_detail::As<T>(c));
    return out;
  }
  // Every live component that is a `key` type, active or not, in object then component
  // order. Built on first use, then kept as components are added and destroyed.
  const std::vector<Component*>& ComponentsOfKey(int key, scene_detail::IsFn is) const;

  // --- the frame (design: poll, fixed steps, update, late update, destroy) ---
  // Runs fixed steps for the accumulated scaled time, then Update and LateUpdate.
  void RunFrame(float frameDt);
  void RunFixedStep();  // one fixed step, exposed for tests
  void RunUpdate();     // Update + LateUpdate, exposed for tests
  void RunGUI();        // immediate-mode UI pass
  void FlushDestroyed();
  // True while the scene's frame runs (false for editor-like set-up code).
  bool isPlaying() const { return m_Playing; }
  void SetPlaying(bool p) { m_Playing = p; }
  float interpolationAlpha() const { return static_cast<float>(m_Accumulator / m_Time.fixedDeltaTime); }

  // Objects created between these two calls get Awake / OnEnable only at the end,
  // once all of them exist and their fields are set (scene loading, instantiation).
  void BeginDeferredAwake();
  void EndDeferredAwake(const std::vector<GameObject*>& created);

  // Services. The scene owns them; each facility has its own typed accessor.
  SceneService* service(ServiceSlot s) const { return m_Services[static_cast<int>(s)].get(); }
  void SetService(ServiceSlot s, std::unique_ptr<SceneService> svc);

  // Settings from the scene file.
  std::vector<std::string> layerNames = std::vector<std::string>(32);
  std::vector<std::string> tags;
  bool queriesHitTriggers = true;
  // The developer's controls (level skip and back, hint toggles, goal replay, every level
  // button): off in a player's game, on with the scene setting or `--debug`.
  bool debugControls = false;
  // Between the game and the program around it: whether play opens on the title screen
  // (player runs; scripted runs play at once), and the player's requests to quit and to
  // change the window mode, which the runner carries out after the frame.
  struct AppRequests {
    bool titleScreen = false;
    bool quit = false;
    bool fullscreen = false;      // what the window is (the runner keeps it true)
    bool fullscreenWanted = false;
    bool fullscreenChanged = false;  // set with fullscreenWanted; the runner clears it
  };
  AppRequests app;
  int LayerFromName(std::string_view name) const;  // -1 if unknown
  const std::string& LayerName(int layer) const;
  // Mask of the named layers; unknown names are skipped.
  uint32_t LayerMask(std::initializer_list<std::string_view> names) const;

  // Scene file data kept for templates (opaque to the core; see scene_io).
  std::shared_ptr<void> templateSource;
  GameObject* (*templateInstantiator)(Scene&, std::string_view, Transform*) = nullptr;

  // Change tracking consumed by services: each bit is one consumer.
  uint32_t RegisterChangeConsumer();
  // Grows with every transform change; a consumer that saw the same value has nothing new.
  uint64_t changeSerial() const { return m_ChangeSerial; }
  template <class F>
  // `fn` must not change transforms. Entries no consumer still needs are dropped on the
  // way, so a consumer that syncs many times a step walks only what changed since.
  void ConsumeChanged(uint32_t bit, F&& fn) {
    if (m_ChangedTransforms.empty()) return;
    size_t keep = 0;
    for (size_t i = 0; i < m_ChangedTransforms.size(); ++i) {
      Transform* t = m_ChangedTransforms[i];
      if (t && (t->changeBits() & bit)) {
        t->ClearChangeBit(bit);
        fn(*t);
      }
      if (t && t->changeBits() != 0) m_ChangedTransforms[keep++] = t;
    }
    m_ChangedTransforms.resize(keep);
  }

 private:
  friend class GameObject;
  friend class Transform;
  friend class Component;
  void Register(Component* c);
  void Awaken(Component* c);
  void Unregister(Component* c);
  void AwakeAndEnable(GameObject& o);
  void DeliverEnable(Component* c);
  void DeliverDisable(Component* c);
  void RunStarts();
  void MergePending();
  void DestroyNow(GameObject* o);
  void NoteChanged(Transform* t);
  template <class F>
  void ForEachLive(const std::vector<Component*>& list, F&& fn);
  // Brings a component's place in the pass lists in line with its liveness.
  void UpdateLive(Component* c);
  void InsertOrdered(std::vector<Component*>& list, Component* c);
  void CompactPasses();
  void Listed(Component* c);
  void Unlisted(Component* c);

  Time m_Time;
  bool m_Playing = true;
  double m_Accumulator = 0;
  double m_TimeD = 0, m_UnscaledTimeD = 0, m_FixedTimeD = 0;
  int m_DeferAwake = 0;
  std::vector<std::unique_ptr<Component>> m_Graveyard;
  std::vector<std::unique_ptr<GameObject>> m_GraveObjects;
  uint64_t m_NextSeq = 1;
  std::vector<std::unique_ptr<GameObject>> m_Objects;
  // Live components in execution order, each list holding only those whose type has work
  // in that pass, so components that only hold data or answer events, and those switched
  // off or on inactive objects (a level not being played), cost no pass anything. Nulls
  // are holes; entries that stopped being live during a pass stay until it ends.
  std::vector<Component*> m_FixedList, m_UpdateList, m_LateList, m_GuiList;
  // The passes under way, innermost first: a component that comes alive during one is
  // put in its place, and the pass moves on past it when that place is behind it.
  struct PassCursor {
    const std::vector<Component*>* list;
    size_t pos;
    PassCursor* outer;
  };
  PassCursor* m_Passes = nullptr;
  struct TypeList {
    scene_detail::IsFn is = nullptr;
    std::vector<Component*> items;
  };
  mutable std::vector<std::unique_ptr<TypeList>> m_TypeLists;  // by type key; null until asked
  uint64_t m_NextObjectSeq = 1;
  std::vector<Component*> m_Pending;  // registered during iteration, merged at the next phase
  std::vector<Component*> m_StartQueue;
  std::vector<GameObject*> m_DestroyObjects;
  std::vector<Component*> m_DestroyComponents;
  int m_Iterating = 0;
  bool m_HasHoles = false;  // holes or entries no longer live
  std::unique_ptr<SceneService> m_Services[static_cast<int>(ServiceSlot::Count)];
  uint32_t m_ChangeConsumers = 0;
  std::vector<Transform*> m_ChangedTransforms;
  uint64_t m_ChangeSerial = 0;
};

inline const Time& Component::time() const { return m_Owner->scene().time(); }

}  // namespace bw
