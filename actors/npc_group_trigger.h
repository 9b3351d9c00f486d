#pragma once
// The trigger volume of one crowd group (on the group's object, whose children are its members).
// When the runner ("Player") enters it, the group wakes (its members can be knocked flying) and a
// recolouring wave spreads from each of VariationsPos: a sphere growing from 0.3 by
// EnemyDeffuseSpeed units a second, one pass a frame for DeffuseCount frames, recolouring every
// crowd body it reaches (Actor_Npc_Ragdoll::Variation).
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"

namespace engine {
class Collider;
class SceneObject;
}  // namespace engine

class Actor_Npc_Ragdoll;

class NPCGroupTrigger : public engine::Component {
 public:
  std::vector<engine::Ref<engine::SceneObject>> VariationsPos;  // centres of the wave
  int DeffuseCount = 70;                                        // passes of the wave, one a frame
  float EnemyDeffuseSpeed = 0.4f;  // growth of its radius, units a second

  // Starts a recolouring wave; its first pass runs at once. Waves may overlap.
  void BeginVariation();

  void TriggerEntered(engine::Collider& other) override;

 protected:
  void Created() override;

 private:
  // Wakes every crowd member of the group (on an active object at or below the trigger).
  void BeginMove();
  engine::Routine IE_BeginVariation();

  // Reused, with their room made when the group is placed: the members woken, the wave's query
  // results.
  std::vector<Actor_Npc_Ragdoll*> members_;
  std::vector<engine::Collider*> found_;
};
