#pragma once
#include "engine/core/callback.h"

#include "engine/core/event.h"
#include "kit/qo_event.h"

// An event whose raise belongs to its owner; anyone may subscribe and unsubscribe. A component's
// listener leaves with the component.
template <typename Owner>
class OwnedEvent {
 public:
  using ListenerType = QoEvent::NoneEvent::ListenerType;
  void Add(ListenerType l) { event_.Add(std::move(l)); }
  template <typename C>
  void Add(C* target, void (C::*method)()) {
    event_.Add(target, method);
  }
  void Remove(const ListenerType& l) { event_.Remove(l); }
  template <typename C>
  void Remove(C* target, void (C::*method)()) {
    event_.Remove(target, method);
  }
  // A listener that lives as long as the returned handle (for owners that are not components).
  engine::Subscription Subscribe(engine::Callback<void()> fn) {
    return event_.Subscribe(std::move(fn));
  }
  size_t Count() const { return event_.Count(); }

 private:
  friend Owner;
  QoEvent::NoneEvent event_;
};
