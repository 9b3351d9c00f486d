/*
 * Takes an entry out of both the list and the chain, or the next rebuild would add it again.
 */
#include "kit/qo_event.h"

namespace QoEvent {

void NoneEvent_Reordered::Remove(const NoneEvent::ListenerType& _Param) {
  for (auto it = Actions.begin(); it != Actions.end(); ++it)
    if (it->Action == _Param) {
      Actions.erase(it);
      Trigger.Remove(_Param);
      return;
    }
}

void ObjEvent_Reordered::Remove(const ObjEvent::ListenerType& _Param) {
  for (size_t i = 0; i < Actions.size();) {
    if (Actions[i].Action == _Param) {
      Trigger.Remove(_Param);
      Actions.erase(Actions.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      // After an erase the next entry already sits at i.
      ++i;
    }
  }
}

}  // namespace QoEvent
