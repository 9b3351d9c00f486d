/*
 * Starts a tween that lowers its owner; from height 2 the target is -4.
 */
#include "actors/start_girl.h"

#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/tween/tween.h"

void StartGirl::BeginFall() {
  engine::tween::Height(Owner(), Owner().Position().y - 6.0f, 6.0f);
}

TS_REGISTER_COMPONENT(StartGirl) {}
