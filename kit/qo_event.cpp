#include "kit/qo_event.h"

#include "engine/platform/log.h"

namespace QoEvent {

namespace {
constexpr int kSlots = 7;
constexpr const char* kBadOrder = "order >= 0 && order <7   :  [0,7)";
}  // namespace

void NoneEvent_Reordered::AddListener(NoneEvent::ListenerType K, int order) {
  if (order < 0 || order >= kSlots) {
    engine::Log::Error(kBadOrder);
    return;
  }
  UninstallAll();
  Actions.emplace_back(std::move(K), order);
  installAll();
}

void NoneEvent_Reordered::Remove(const NoneEvent::ListenerType& _Param) {
  for (auto it = Actions.begin(); it != Actions.end(); ++it)
    if (it->Action == _Param) {
      Actions.erase(it);
      Trigger.Remove(_Param);
      return;
    }
}

void NoneEvent_Reordered::installAll() {
  for (int s = 0; s < kSlots; ++s)
    for (const actionS& a : Actions)
      if (a.order == s) Trigger.Add(a.Action);
}

void NoneEvent_Reordered::UninstallAll() {
  for (const actionS& a : Actions) Trigger.Remove(a.Action);
}

void ObjEvent_Reordered::AddListener(ObjEvent::ListenerType K, int order) {
  if (order < 0 || order >= kSlots) {
    engine::Log::Error(kBadOrder);
    return;
  }
  UninstallAll();
  Actions.emplace_back(std::move(K), order);
  installAll();
}

void ObjEvent_Reordered::Remove(const ObjEvent::ListenerType& _Param) {
  for (size_t i = 0; i < Actions.size();) {
    if (Actions[i].Action == _Param) {
      Trigger.Remove(_Param);
      Actions.erase(Actions.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void ObjEvent_Reordered::installAll() {
  for (int s = 0; s < kSlots; ++s)
    for (const OBJAction& a : Actions)
      if (a.order == s) Trigger.Add(a.Action);
}

void ObjEvent_Reordered::UninstallAll() {
  for (const OBJAction& a : Actions) Trigger.Remove(a.Action);
}

}  // namespace QoEvent
