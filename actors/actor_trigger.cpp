/*
 * Turns what the runner's trigger touches into game effects, chosen by the touched object's tag.
 * Colour links two of the branches: a gate writes the runner's Type, and a later crowd contact
 * compares the member's Type with it to decide on a knock.
 */
#include "actors/actor_trigger.h"

#include <optional>
#include <string>

#include "actors/actor.h"
#include "actors/actor_npc_ragdoll.h"
#include "actors/finish_girl.h"
#include "actors/move_no_head_back.h"
#include "actors/qo_audio_manager.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/platform/log.h"
#include "levelflow/game_manager.h"
#include "levelflow/game_state.h"
#include "levelflow/run_events.h"

namespace {
// The colour a gate's name gives: the name from its ninth character on.
std::optional<NpcType> GateColour(const std::string& name) {
  // substr throws when its start lies past the end, so shorter names stop here; a name of exactly
  // eight characters passes an empty rest to the lookup.
  if (name.size() < 8) return std::nullopt;
  return NpcTypeFromName(std::string_view(name).substr(8));
}
}  // namespace

glm::vec3 CorePushForce(const glm::vec3& core, const glm::vec3& runner) {
  // The force grows with distance: a core half a unit away gets 8000, one two units away 32000.
  return (core - runner) * 16000.0f;
}

void ActorTrigger::TriggerEntered(engine::Collider& other) {
  engine::SceneObject& o = other.Owner();
  const std::string& tag = o.Tag();
  // Read once, so the finish and gate checks use the same answer even if the finish handling
  // changes the state.
  const bool normal = GameManager::GameState == GameState::Normal;

  if (tag == "FinishLine" && normal) OnFinishLine();

  if (tag == "EFDoor" && normal) {
    const std::optional<NpcType> colour = GateColour(o.Name());
    if (!colour) {
      engine::Log::Error("ActorTrigger: the gate \"" + o.Name() +
                         "\" names no colour after its first eight characters (Yellow, White, "
                         "Red, Blue or None): the runner keeps its colour");
      return;
    }
    if (Actor* runner = Actor::Instance()) {
      // Type must be set first, because ChangeToColor paints from it.
      runner->Type = *colour;
      runner->ChangeToColor();
    }
  }

  if (tag == "NPC_PM") {
    if (auto* member = o.GetComponent<Actor_Npc_Ragdoll>()) {
      Actor* runner = Actor::Instance();
      if (runner && member->Type == runner->Type) {
        auto* move = Owner().GetComponent<Move_NoHeadBack>();
        // Without Move_NoHeadBack the strength is 0, which still knocks the member: CrowdHitForce
        // then uses its base factor of 50.
        member->FallDown(Owner(), move ? move->HitSpeed : 0.0f);
      }
    }
    if (Qo_AudioManager* audio = Qo_AudioManager::Instance()) audio->Play(EN_Audio::HumanHit);
  }

  if (tag == "NPC_PM_CORE") {
    engine::Log::Error("21");
    if (auto* body = o.GetComponent<engine::RigidBody>())
      body->AddForce(CorePushForce(o.Position(), Owner().Position()), engine::ForceMode::Force);
    engine::Log::Info(o.Name());
  }
}

void ActorTrigger::OnFinishLine() {
  // Each lookup is guarded on its own, so a scene without the girl still saves the motion and
  // raises the event.
  if (Move_NoHeadBack* runner = Move_NoHeadBack::Instance()) runner->SaveMotion();
  if (FinishGirl* girl = FinishGirl::Instance()) girl->FinishGirlMoveToPYPosition();
  RunEvents::FinishReached.Raise();  // the camera's finish shot; the retry button goes
}

TS_REGISTER_COMPONENT(ActorTrigger) {}
