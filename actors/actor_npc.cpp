/*
 * Drives a crowd member by its Status: Frame walks it only while Normal, FallDown turns Normal
 * into Failing, and AE_Died sets Died. Recolouring ignores Status and borrows the wave rule and
 * the painting helpers of the ragdoll member.
 */
#include "actors/actor_npc.h"

#include <algorithm>

#include "actors/actor_npc_ragdoll.h"
#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/mesh_renderer.h"
#include "levelflow/game_manager.h"
#include "levelflow/game_state.h"

engine::RigidBody* Actor_Npc::Body() {
  if (!Rigidbody)
    if (auto* b = Owner().GetComponent<engine::RigidBody>())
      Rigidbody = engine::Ref<engine::RigidBody>(b);
  return Rigidbody.Get();
}

void Actor_Npc::Frame() {
  if (GameManager::GameState == GameState::BeforeStart || Status != NPCStatus::Normal) return;
  const float dt = Owner().GetScene().GetEngine().GetClock().DeltaTime();
  // Scaling by the frame time holds the pace at 0.2 units a second: a 0.02 s frame moves it 0.004.
  Owner().Translate(glm::vec3(0.0f, 0.0f, -1.0f) * 0.2f * dt);
}

void Actor_Npc::FallDown(engine::SceneObject& _Actor, float _Speed, bool isNpc) {
  // Later hits find Failing or Died here and return, so they add no force and do not restart the
  // animation.
  if (Status != NPCStatus::Normal) return;
  const glm::vec3 hitter = _Actor.Position();
  Owner().FaceTowards(hitter);
  const float yaw = Owner().GetScene().GetEngine().GetRandom().Value() * 180.0f;
  Owner().SetEulerAngles(glm::vec3(0.0f, yaw, 0.0f));
  // Distance scales the push, as the offset is not normalised: speed 1000 gives 3 x 300 = 900 per
  // unit, and from speed 5000 on it stays at 2100.
  if (!isNpc)
    if (engine::RigidBody* b = Body())
      b->AddForce((Owner().Position() - hitter) * 3.0f * std::min(200.0f + 0.1f * _Speed, 700.0f),
                  engine::ForceMode::Force);
  if (auto* a = Owner().GetComponent<engine::Animator>()) a->SetTrigger("HitFly");
  Status = NPCStatus::Failing;
}

void Actor_Npc::AE_Died() {
  Status = NPCStatus::Died;
}

void Actor_Npc::Variation() {
  // Without a runner or a level message there is no colour, and then neither the paint nor the
  // puff changes.
  if (const std::optional<NpcType> c = WaveColour()) {
    PaintCrowdBody(FindCrowdRenderer(SMR, Owner()), *c);
    if (EF) EF->SetActive(true);
  }
}

void Actor_Npc::VariateTo(NpcType _Type) {
  Type = _Type;
  PaintCrowdBody(FindCrowdRenderer(SMR, Owner()), _Type);
}

// The class names this struct a friend, which lets it register the private Rigidbody and EF.
struct Actor_NpcFields {
  static void Register(engine::TypeBuilder<Actor_Npc>& type) {
    using T = Actor_Npc;
    type.Field("SMR", &T::SMR)
        .Field("Type", &T::Type)
        .Field("Rigidbody", &T::Rigidbody)
        .Field("Status", &T::Status)
        .Field("EF", &T::EF)
        .Method("AE_Died", &T::AE_Died)
        .Method("Variation", &T::Variation);
  }
};

TS_REGISTER_COMPONENT(Actor_Npc) {
  Actor_NpcFields::Register(type);
}
