/*
 * Turns solid contacts into the runner's death: Collided filters by tag, status and colour, and
 * Die carries it out.
 */
#include "actors/prop_collider.h"

#include "actors/actor.h"
#include "actors/actor_npc_ragdoll.h"
#include "actors/move_no_head_back.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/physics/contact.h"
#include "levelflow/game_manager.h"
#include "levelflow/game_state.h"

namespace {
void Die(Move_NoHeadBack& runner) {
  // Must come before DeadFly, which expects a runner already Dead; it also makes the second
  // Running check in Collided fail after a "DamageProps" death.
  runner.SetStatus(ActorStatus::Dead);
  runner.DeadFly();
  if (GameManager* gm = GameManager::Instance()) gm->Fail();
}

bool Running(Move_NoHeadBack* runner) {
  return runner && runner->Status() == ActorStatus::Run;
}
}  // namespace

void PropCollider::Collided(const engine::Contact& c) {
  Move_NoHeadBack* runner = Move_NoHeadBack::Instance();
  if (c.Tag() == "DamageProps" && Running(runner)) Die(*runner);
  if (c.Tag() == "NPC_PM" && Running(runner)) {
    auto* member = c.Object().GetComponent<Actor_Npc_Ragdoll>();
    Actor* colour = Actor::Instance();
    // Without a member component or an Actor instance there are no colours to compare, so the
    // runner lives.
    if (member && colour && member->Type != colour->Type) Die(*runner);
  }
}

TS_REGISTER_COMPONENT(PropCollider) {}
