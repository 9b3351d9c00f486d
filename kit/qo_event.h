#pragma once
// The kit's event channels: plain callback lists and two ordered channels whose listeners each
// take one of seven order slots, so the call order does not depend on subscription order.
#include <cstdint>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/ref.h"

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

class NoneEvent_Reordered : public BaseDelegate<NoneEvent> {
 public:
  void AddListener(NoneEvent::ListenerType K, int order);
  void Remove(const NoneEvent::ListenerType& _Param);
  void Emit() const { Trigger.Raise(); }

 protected:
  void installAll() override;
  void UninstallAll() override;

 private:
  std::vector<actionS> Actions;
  NoneEvent Trigger;
};

class ObjEvent_Reordered : public BaseDelegate<ObjEvent> {
 public:
  void AddListener(ObjEvent::ListenerType K, int order);
  void Remove(const ObjEvent::ListenerType& _Param);
  void Emit(const engine::Ref<engine::LiveObject>& _parameter) const { Trigger.Raise(_parameter); }

 protected:
  void installAll() override;
  void UninstallAll() override;

 private:
  std::vector<OBJAction> Actions;
  ObjEvent Trigger;
};

}  // namespace QoEvent
