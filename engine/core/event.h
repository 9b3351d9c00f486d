#pragma once
// Callback lists. Adding appends; removing takes away the last equal registration (same target
// and same operation); raising calls the listeners registered at that moment, in order, so a
// listener that removes itself during a raise is still called in that raise. An empty list is
// never raised. Listener errors are not caught.
//
// Listeners die with their owners: a registration whose target is a LiveObject (a component, a
// scene object) shares its lifeline, so once the target is destroyed the listener is never
// called again, even later in a raise that is under way, and the list drops it. Owners that are
// not LiveObjects hold a Subscription, which ends the listener when it goes out of scope.
//
// Raising allocates nothing: the list is copy-on-write, a raise only shares it, and dropping the
// listeners of dead owners after a raise erases in place. Adding in play takes nothing from the
// heap either: a listener holds its callable inline (Callback), and the list and its copies
// live in the block pool.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/ref.h"
#include "engine/platform/block_pool.h"

namespace engine {

// Who a registration is: the target and the operation (a member function, a free function, or
// a key chosen by the caller for a lambda).
struct ListenerKey {
  const void* target = nullptr;
  std::array<unsigned char, 16> op{};
  friend bool operator==(const ListenerKey& a, const ListenerKey& b) {
    return a.target == b.target && a.op == b.op;
  }
};

template <typename... Args>
struct Listener {
  ListenerKey key;
  Callback<void(Args...)> fn;
  // The owner's lifeline when the target is a LiveObject (empty otherwise).
  LifelineHold owner;

  // True when the listener's owner has been destroyed: it is never called again.
  bool Dead() const { return owner.Dead(); }

  template <typename C>
  static Listener Of(C* target, void (C::*method)(Args...)) {
    Listener l;
    l.key.target = target;
    static_assert(sizeof(method) <= sizeof(l.key.op));
    std::memcpy(l.key.op.data(), &method, sizeof(method));
    l.fn = [target, method](Args... a) { (target->*method)(a...); };
    l.Bind(target);
    return l;
  }
  static Listener Of(void (*function)(Args...)) {
    Listener l;
    std::memcpy(l.key.op.data(), &function, sizeof(function));
    l.fn = function;
    return l;
  }
  // A callable registered under a key of the caller's choosing (e.g. its owner's address and a
  // small tag), which a later Remove names again. A LiveObject target owns the listener.
  template <typename C>
  static Listener Keyed(const C* target, int tag, Callback<void(Args...)> fn) {
    Listener l = Keyed(static_cast<const void*>(target), tag, std::move(fn));
    l.Bind(target);
    return l;
  }
  static Listener Keyed(const void* target, int tag, Callback<void(Args...)> fn) {
    Listener l;
    l.key.target = target;
    l.key.op[15] = 0xff;  // never a function pointer's bytes
    std::memcpy(l.key.op.data(), &tag, sizeof(tag));
    l.fn = std::move(fn);
    return l;
  }
  friend bool operator==(const Listener& a, const Listener& b) { return a.key == b.key; }

 private:
  template <typename C>
  void Bind(const C* target) {
    if constexpr (std::is_base_of_v<LiveObject, C>) owner = LifelineHold(target);
  }
};

// Ends its listener when it goes out of scope (or on Cancel): for owners that are not
// LiveObjects. Movable, not copyable. The event may die first; cancelling is then a no-op.
class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  Subscription(Subscription&& o) noexcept : life_(std::exchange(o.life_, nullptr)) {}
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      Cancel();
      life_ = std::exchange(o.life_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { Cancel(); }

  // The listener is never called again (also from a raise under way).
  void Cancel() {
    if (!life_) return;
    life_->alive = false;
    std::exchange(life_, nullptr)->Release();
  }
  bool Active() const { return life_ != nullptr; }

 private:
  template <typename...>
  friend class Event;
  explicit Subscription(Lifeline* life) : life_(life) {}
  Lifeline* life_ = nullptr;
};

template <typename... Args>
class Event {
 public:
  using ListenerType = Listener<Args...>;

  void Add(ListenerType l) { Mutable().push_back(std::move(l)); }
  template <typename C>
  void Add(C* target, void (C::*method)(Args...)) {
    Add(ListenerType::Of(target, method));
  }
  void Add(void (*function)(Args...)) { Add(ListenerType::Of(function)); }
  // Adds a listener that lives as long as the returned handle.
  Subscription Subscribe(Callback<void(Args...)> fn) {
    auto* life = new Lifeline;
    ListenerType l = ListenerType::Keyed(life, 0, std::move(fn));
    l.owner = LifelineHold(life);
    Add(std::move(l));
    return Subscription(life);
  }

  // Takes away the last registration equal to `l`; nothing when there is none.
  void Remove(const ListenerType& l) { RemoveKey(l.key); }
  template <typename C>
  void Remove(C* target, void (C::*method)(Args...)) {
    Remove(ListenerType::Of(target, method));
  }
  void Remove(void (*function)(Args...)) { Remove(ListenerType::Of(function)); }
  void RemoveKey(const ListenerKey& key) {
    if (!list_) return;
    const auto live_match = [&key](const ListenerType& l) { return !l.Dead() && l.key == key; };
    if (std::find_if(list_->begin(), list_->end(), live_match) == list_->end()) return;
    auto& v = Mutable();  // dead listeners leave here, so search again
    for (size_t i = v.size(); i-- > 0;)
      if (live_match(v[i])) {
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
  }
  void Clear() { list_.reset(); }

  // Listeners whose owners live.
  bool Empty() const { return Count() == 0; }
  size_t Count() const {
    size_t n = 0;
    if (list_)
      for (const ListenerType& l : *list_) n += l.Dead() ? 0 : 1;
    return n;
  }

  void Raise(Args... args) const {
    if (!list_ || list_->empty()) return;
    bool dead = false;
    {
      const std::shared_ptr<List> snapshot = list_;
      for (const ListenerType& l : *snapshot) {
        if (l.Dead()) {  // checked at its turn: an earlier listener may have destroyed it
          dead = true;
          continue;
        }
        l.fn(args...);
      }
    }
    if (dead) Prune();
  }

 private:
  // Drops dead listeners in place; left for later while a raise is walking the list.
  void Prune() const {
    if (!list_ || list_.use_count() > 1) return;
    std::erase_if(*list_, [](const ListenerType& l) { return l.Dead(); });
  }
  using List = PoolVector<ListenerType>;
  static std::shared_ptr<List> NewList() {
    return std::allocate_shared<List>(PoolAllocator<List>());
  }
  List& Mutable() {
    if (!list_) {
      list_ = NewList();
    } else if (list_.use_count() > 1) {  // a raise is walking it: change a copy
      auto copy = NewList();
      copy->reserve(list_->capacity());
      for (const ListenerType& l : *list_)
        if (!l.Dead()) copy->push_back(l);
      list_ = std::move(copy);
    } else {
      Prune();
    }
    return *list_;
  }
  mutable std::shared_ptr<List> list_;
};

}  // namespace engine
