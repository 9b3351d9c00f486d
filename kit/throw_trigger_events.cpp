#include "kit/throw_trigger_events.h"

#include "engine/core/fields.h"
#include "engine/physics/collider.h"

void ThrowTriggerEvents::TriggerEntered(engine::Collider& other) {
  if (!E_OnTriggerEnter.Empty()) E_OnTriggerEnter.Raise(other.Owner());
}

void ThrowTriggerEvents::TriggerExited(engine::Collider& other) {
  if (!E_OnTriggerExit.Empty()) E_OnTriggerExit.Raise(other.Owner());
}

TS_REGISTER_COMPONENT(ThrowTriggerEvents) {}
