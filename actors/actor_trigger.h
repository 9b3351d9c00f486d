#pragma once
// The runner's trigger dispatch: what its trigger volume meets. Four independent checks run on
// every entry, in this order (one contact may match several):
//   1. "FinishLine" in Normal: the finish.
//   2. "EFDoor" (a colour gate) in Normal: the runner takes the colour named by the gate's name
//      after its first eight characters ("ColGate_Blue" gives Blue). A name too short for that,
//      or whose rest is no colour, is logged as an error; the colour stays and checks 3 and 4
//      are skipped for that contact.
//   3. "NPC_PM" (a crowd member's body), any state: a member of the runner's colour is knocked
//      over by the runner with its HitSpeed; the hit sound plays whatever the colour.
//   4. "NPC_PM_CORE" (a collapsed member's ragdoll core), any state: pushed away from the
//      runner, harder the farther its centre is from the runner's.
// It sits on the runner's object beside Move_NoHeadBack, whose HitSpeed it reads.
#include <glm/glm.hpp>

#include "engine/core/component.h"

namespace engine {
class Collider;
}

class ActorTrigger : public engine::Component {
 public:
  void TriggerEntered(engine::Collider& other) override;

 private:
  void OnFinishLine();
};

// The continuous force (one physics step) that pushes a ragdoll core at `core` away from the
// runner at `runner`: the difference times 16000, not normalised.
glm::vec3 CorePushForce(const glm::vec3& core, const glm::vec3& runner);
