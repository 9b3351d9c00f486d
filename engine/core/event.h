#pragma once
// Callback lists. Adding appends; removing takes away the last equal registration (same target
// and same operation); raising calls the listeners registered at that moment, in order, so a
// listener that removes itself during a raise is still called in that raise. An empty list is
// never raised. Listener errors are not caught.
//
// Raising allocates nothing: the list is copy-on-write, and a raise only shares it.
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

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
  std::function<void(Args...)> fn;

  template <typename C>
  static Listener Of(C* target, void (C::*method)(Args...)) {
    Listener l;
    l.key.target = target;
    static_assert(sizeof(method) <= sizeof(l.key.op));
    std::memcpy(l.key.op.data(), &method, sizeof(method));
    l.fn = [target, method](Args... a) { (target->*method)(a...); };
    return l;
  }
  static Listener Of(void (*function)(Args...)) {
    Listener l;
    std::memcpy(l.key.op.data(), &function, sizeof(function));
    l.fn = function;
    return l;
  }
  // A callable registered under a key of the caller's choosing (e.g. its owner's address and a
  // small tag), which a later Remove names again.
  static Listener Keyed(const void* target, int tag, std::function<void(Args...)> fn) {
    Listener l;
    l.key.target = target;
    l.key.op[15] = 0xff;  // never a function pointer's bytes
    std::memcpy(l.key.op.data(), &tag, sizeof(tag));
    l.fn = std::move(fn);
    return l;
  }
  friend bool operator==(const Listener& a, const Listener& b) { return a.key == b.key; }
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

  // Takes away the last registration equal to `l`; nothing when there is none.
  void Remove(const ListenerType& l) { RemoveKey(l.key); }
  template <typename C>
  void Remove(C* target, void (C::*method)(Args...)) {
    Remove(ListenerType::Of(target, method));
  }
  void Remove(void (*function)(Args...)) { Remove(ListenerType::Of(function)); }
  void RemoveKey(const ListenerKey& key) {
    if (!list_) return;
    for (size_t i = list_->size(); i-- > 0;)
      if ((*list_)[i].key == key) {
        auto& v = Mutable();
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
  }
  void Clear() { list_.reset(); }

  bool Empty() const { return !list_ || list_->empty(); }
  size_t Count() const { return list_ ? list_->size() : 0; }

  void Raise(Args... args) const {
    if (Empty()) return;
    const std::shared_ptr<std::vector<ListenerType>> snapshot = list_;
    for (const ListenerType& l : *snapshot) l.fn(args...);
  }

 private:
  std::vector<ListenerType>& Mutable() {
    if (!list_)
      list_ = std::make_shared<std::vector<ListenerType>>();
    else if (list_.use_count() > 1)  // a raise is walking it: change a copy
      list_ = std::make_shared<std::vector<ListenerType>>(*list_);
    return *list_;
  }
  std::shared_ptr<std::vector<ListenerType>> list_;
};

}  // namespace engine
