#pragma once
// The wall behind the play area (it travels with the camera): during the run it switches off
// every crowd member that reaches it, whether standing (its body, "NPC_PM") or collapsed (its
// ragdoll's core, "NPC_PM_CORE"). Members are switched off, not destroyed.
#include "engine/core/component.h"

namespace engine {
class Collider;
}

class BackWall : public engine::Component {
 public:
  void TriggerEntered(engine::Collider& other) override;
};
