#pragma once
// Relays its object's trigger contacts as two events, each given the other collider's object.
// No tag test and no game-state test: scene authors hang what they need on the events.
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/scene_object.h"

class ThrowTriggerEvents : public engine::Component {
 public:
  using TransformEvent = engine::Event<engine::SceneObject&>;
  TransformEvent E_OnTriggerEnter;
  TransformEvent E_OnTriggerExit;

  void TriggerEntered(engine::Collider& other) override;
  void TriggerExited(engine::Collider& other) override;
};
