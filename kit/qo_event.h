#pragma once
// The kit's event channels: plain callback lists and two ordered channels whose listeners each
// take one of seven order slots, so the call order does not depend on subscription order. A
// listener whose target is a component dies with it (see engine/core/event.h).
#include <cstdint>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/ref.h"
#include "engine/platform/log.h"

namespace QoEvent {

using NoneEvent = engine::Event<>;
using IntEvent = engine::Event<int32_t>;
using ObjEvent = engine::Event<engine::Ref<engine::LiveObject>>;

template <typename T>
class BaseDelegate {
 public:
  virtual ~BaseDelegate() = default;

 protected:
  virtual void installAll() = 0;
  virtual void UninstallAll() = 0;
};

struct actionS {
  int order;
  NoneEvent::ListenerType Action;
  actionS(NoneEvent::ListenerType _Action, int _Order)
      : order(_Order), Action(std::move(_Action)) {}
};

struct OBJAction {
  int order;
  ObjEvent::ListenerType Action;
  OBJAction(ObjEvent::ListenerType _Action, int _Order)
      : order(_Order), Action(std::move(_Action)) {}
};

// What both ordered channels share: the entry list and the call chain rebuilt in slot order on
// every addition.
template <typename E, typename Entry>
class ReorderedChannel : public BaseDelegate<E> {
 public:
  static constexpr int kSlots = 7;

  void AddListener(typename E::ListenerType K, int order) {
    if (order < 0 || order >= kSlots) {
      engine::Log::Error("order >= 0 && order <7   :  [0,7)");
      return;
    }
    UninstallAll();
    // Entries whose owners were destroyed leave with them.
    std::erase_if(Actions, [](const Entry& a) { return a.Action.Dead(); });
    Actions.emplace_back(std::move(K), order);
    installAll();
  }

 protected:
  void installAll() override {
    for (int s = 0; s < kSlots; ++s)
      for (const Entry& a : Actions)
        if (a.order == s) Trigger.Add(a.Action);
  }
  void UninstallAll() override {
    for (const Entry& a : Actions) Trigger.Remove(a.Action);
  }

  std::vector<Entry> Actions;
  E Trigger;
};

class NoneEvent_Reordered : public ReorderedChannel<NoneEvent, actionS> {
 public:
  // Takes out the first entry of this listener, and its last registration in the chain.
  void Remove(const NoneEvent::ListenerType& _Param);
  void Emit() const { Trigger.Raise(); }
};

class ObjEvent_Reordered : public ReorderedChannel<ObjEvent, OBJAction> {
 public:
  // Takes out every entry of this listener.
  void Remove(const ObjEvent::ListenerType& _Param);
  void Emit(const engine::Ref<engine::LiveObject>& _parameter) const { Trigger.Raise(_parameter); }
};

}  // namespace QoEvent
