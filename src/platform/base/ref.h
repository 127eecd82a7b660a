// Weak references to scene objects and components. A reference tests empty as soon
// as its target is destroyed, so components may hold each other without ownership.
#pragma once

#include <cstddef>
#include <memory>

namespace bw {

struct LifeToken {
  bool alive = true;
};

// Base of everything that can be referenced from the scene: objects, transforms, components.
class Object {
 public:
  Object() : m_Life(std::make_shared<LifeToken>()) {}
  virtual ~Object() { m_Life->alive = false; }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  const std::shared_ptr<LifeToken>& life() const { return m_Life; }
  bool IsAlive() const { return m_Life->alive; }

 protected:
  friend class Scene;
  friend class GameObject;
  std::shared_ptr<LifeToken> m_Life;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) { Reset(p); }
  template <class U>
  Ref(const Ref<U>& o) {
    Reset(o.get());
  }
  void Reset(T* p = nullptr) {
    m_Ptr = p;
    if (p)
      m_Token = p->life();
    else
      m_Token.reset();
  }
  T* get() const { return (m_Token && m_Token->alive) ? m_Ptr : nullptr; }
  // What it was set to, alive or not: to compare identities only, never to dereference.
  const T* identity() const { return m_Ptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  operator T*() const { return get(); }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }

 private:
  T* m_Ptr = nullptr;
  std::shared_ptr<LifeToken> m_Token;
};

}  // namespace bw
