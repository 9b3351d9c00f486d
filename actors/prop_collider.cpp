#include "actors/prop_collider.h"

#include <string>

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
// Which kind of deadly prop an object is, from its name or a parent's (the level names its
// pieces after their templates: "Saw_2", "Spikes_0", "FallingColumn_1", "FallingLamp_0").
FailCause PropCause(const engine::SceneObject& prop) {
  const engine::SceneObject* o = &prop;
  for (int up = 0; o && up < 3; o = o->Parent(), ++up) {
    const std::string& n = o->Name();
    if (n.find("Falling") != std::string::npos || n.find("Column") != std::string::npos ||
        n.find("Lamp") != std::string::npos)
      return FailCause::FallenPiece;
    if (n.find("Spike") != std::string::npos) return FailCause::Spikes;
    if (n.find("Saw") != std::string::npos || n.find("Blade") != std::string::npos)
      return FailCause::Blade;
  }
  return FailCause::Obstacle;
}

void Die(Move_NoHeadBack& runner, FailCause cause, NpcType colour = NpcType::None) {
  // The first deadly contact names the cause; the fail panel says it.
  if (GameManager::GameState == GameState::Normal) {
    GameManager::Cause = cause;
    GameManager::CauseColour = colour;
  }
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
  if (c.Tag() == "DamageProps" && Running(runner)) Die(*runner, PropCause(c.Object()));
  if (c.Tag() == "NPC_PM" && Running(runner)) {
    auto* member = c.Object().GetComponent<Actor_Npc_Ragdoll>();
    Actor* colour = Actor::Instance();
    if (member && colour && member->Type != colour->Type)
      Die(*runner, FailCause::Colour, member->Type);
  }
}

TS_REGISTER_COMPONENT(PropCollider) {}
