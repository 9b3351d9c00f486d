/*
 * Forwards each trigger contact as it comes and keeps no record, so listeners must pair enters
 * with exits themselves.
 */
#include "kit/throw_trigger_events.h"

#include "engine/core/fields.h"
#include "engine/physics/collider.h"

void ThrowTriggerEvents::TriggerEntered(engine::Collider& other) {
  E_OnTriggerEnter.Raise(other.Owner());
}

void ThrowTriggerEvents::TriggerExited(engine::Collider& other) {
  E_OnTriggerExit.Raise(other.Owner());
}

TS_REGISTER_COMPONENT(ThrowTriggerEvents) {}
