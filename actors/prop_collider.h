#pragma once
// The runner's solid contacts: a deadly prop ("DamageProps"), or a crowd member ("NPC_PM") of
// another colour than the runner's, kills a running runner: status Dead, the death flight
// (Move_NoHeadBack::DeadFly) and the failed level (GameManager::Fail). Members of the runner's
// own colour are the trigger dispatch's (ActorTrigger). The first death sets the status to Dead,
// so later contacts do nothing.
#include "engine/core/component.h"

class PropCollider : public engine::Component {
 public:
  void Collided(const engine::Contact& c) override;
};
