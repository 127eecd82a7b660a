// Static multicast events. The callback list is immutable; subscribing swaps in a new
// list with compare-and-swap, so subscription stays correct from any thread while
// raising on the main thread walks a stable snapshot.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

namespace bw {

// A plain function pointer plus an optional target: equal callbacks compare equal,
// which is what unsubscribe needs ("remove the most recently added equal callback").
struct EventCallback {
  void (*fn)(void* target) = nullptr;
  void* target = nullptr;
  bool operator==(const EventCallback& o) const { return fn == o.fn && target == o.target; }
  void operator()() const { fn(target); }
};

class StaticEvent {
 public:
  using List = std::vector<EventCallback>;

  void Subscribe(EventCallback cb) {
    auto cur = std::atomic_load(&m_List);
    for (;;) {
      auto next = std::make_shared<List>(cur ? *cur : List{});
      next->push_back(cb);
      std::shared_ptr<const List> desired = next;
      if (std::atomic_compare_exchange_weak(&m_List, &cur, desired)) return;
    }
  }
  void Unsubscribe(EventCallback cb) {
    auto cur = std::atomic_load(&m_List);
    for (;;) {
      if (!cur) return;
      auto next = std::make_shared<List>(*cur);
      bool found = false;
      for (size_t i = next->size(); i-- > 0;) {
        if ((*next)[i] == cb) {
          next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
          found = true;
          break;
        }
      }
      if (!found) return;
      std::shared_ptr<const List> desired = next;
      if (std::atomic_compare_exchange_weak(&m_List, &cur, desired)) return;
    }
  }
  // Calls the callbacks in subscription order; an empty event does nothing.
  void Raise() const {
    auto cur = std::atomic_load(&m_List);
    if (!cur) return;
    for (const auto& cb : *cur) cb();
  }
  size_t Count() const {
    auto cur = std::atomic_load(&m_List);
    return cur ? cur->size() : 0;
  }
  void Clear() { std::atomic_store(&m_List, std::shared_ptr<const List>{}); }

  // Member-function helper: Bind<&Flower::OnLevelStart>(this).
  template <auto Method, class T>
  static EventCallback Bind(T* obj) {
    return EventCallback{[](void* t) { (static_cast<T*>(t)->*Method)(); }, obj};
  }
  static EventCallback Free(void (*f)()) {
    return EventCallback{[](void* t) { reinterpret_cast<void (*)()>(t)(); }, reinterpret_cast<void*>(f)};
  }

 private:
  std::shared_ptr<const List> m_List;
};

}  // namespace bw
