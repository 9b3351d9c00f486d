#include "actors/actor_npc_ragdoll.h"

#include <algorithm>

#include "actors/actor.h"
#include "actors/ragdoll_budget.h"
#include "engine/anim/animator.h"
#include "engine/anim/ragdoll/active_ragdoll.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/contact.h"
#include "engine/physics/rigid_body.h"
#include "engine/platform/log.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "levelflow/level_controller.h"
#include "levelflow/level_message.h"

using engine::render::SkinnedMeshRenderer;

glm::vec3 CrowdHitForce(const glm::vec3& member, const glm::vec3& hitter, float speed) {
  const float k = std::min(50.0f + 5.0f * speed, 300.0f);
  return (member - hitter) * k;
}

std::optional<NpcType> WaveColour() {
  Actor* runner = Actor::Instance();
  LevelMessage* level = LevelMessage::Instance();
  if (!runner || !level) return std::nullopt;
  return runner->Type == runner->InitType ? level->AnotherColor : runner->InitType;
}

void PaintCrowdBody(SkinnedMeshRenderer* renderer, NpcType t) {
  // SetMaterial reuses the list: the wave repaints members every frame without allocating.
  if (renderer) renderer->SetMaterial(engine::render::LoadMaterial(NpcTypeName(t)));
}

SkinnedMeshRenderer* FindCrowdRenderer(engine::Ref<SkinnedMeshRenderer>& smr,
                                       const engine::SceneObject& owner) {
  if (!smr)
    if (auto* r = owner.GetComponentInChildren<SkinnedMeshRenderer>(true))
      smr = engine::Ref<SkinnedMeshRenderer>(r);
  return smr.Get();
}

SkinnedMeshRenderer* Actor_Npc_Ragdoll::Renderer() {
  return FindCrowdRenderer(SMR, Owner());
}

engine::RigidBody* Actor_Npc_Ragdoll::Body() {
  if (!Rigidbody)
    if (auto* b = Owner().GetComponent<engine::RigidBody>())
      Rigidbody = engine::Ref<engine::RigidBody>(b);
  return Rigidbody.Get();
}

void Actor_Npc_Ragdoll::Created() {
  // The ragdoll is built with the level, so that the member's fall builds nothing.
  if (_NPC_PM) _NPC_PM->Prepare();
}

void Actor_Npc_Ragdoll::FirstFrame() {
  if (_NPC_PM) _NPC_PM->Owner().SetActive(false);
}

void Actor_Npc_Ragdoll::FallDown(engine::SceneObject& _Actor, float _Speed) {
  const glm::vec3 hitter = _Actor.Position();
  const glm::vec3 force = CrowdHitForce(Owner().Position(), hitter, _Speed);
  if (Status == NPCStatus::Normal) {
    Owner().FaceTowards(hitter);
    if (engine::RigidBody* b = Body()) b->AddForce(force, engine::ForceMode::Force);
    if (auto* a = Owner().GetComponent<engine::Animator>()) a->SetTrigger("HitFly");
    Status = NPCStatus::Failing;
  } else if (engine::RigidBody* b = Body()) {
    b->AddForce(force, engine::ForceMode::Force);
  }
}

void Actor_Npc_Ragdoll::AE_Died() {
  Status = NPCStatus::Died;
  DelayDie();
}

void Actor_Npc_Ragdoll::DelayDie() {
  engine::Log::Error("1");
  Status = NPCStatus::Died;
  if (_NPC_PM) _NPC_PM->Owner().SetActive(true);
  if (engine::RigidBody* b = Body()) b->SetKinematic(true);
  if (auto* c = Owner().GetComponent<engine::Collider>()) c->SetEnabled(false);
  if (_NPC_PM) {
    _NPC_PM->SetState(engine::RagdollState::Dead);
    RagdollBudget::Collapsed(*_NPC_PM);
  }
}

void Actor_Npc_Ragdoll::Collided(const engine::Contact& c) {
  if (Status == NPCStatus::Died && c.Tag() == "NPC_PM") Invoke("DelayDie", 0.15f);
}

void Actor_Npc_Ragdoll::Variation() {
  const std::optional<NpcType> c = WaveColour();
  if (!c) return;
  Type = *c;
  Paint(*c);
  if (EF) EF->SetActive(true);
}

void Actor_Npc_Ragdoll::VariateTo(NpcType _Type) {
  Type = _Type;
  Paint(_Type);
}

void Actor_Npc_Ragdoll::Paint(NpcType t) {
  PaintCrowdBody(Renderer(), t);
}

struct Actor_Npc_RagdollFields {
  static void Register(engine::TypeBuilder<Actor_Npc_Ragdoll>& type) {
    using T = Actor_Npc_Ragdoll;
    type.Field("SMR", &T::SMR)
        .Field("Type", &T::Type)
        .Field("Rigidbody", &T::Rigidbody)
        .Field("Status", &T::Status)
        .Field("_NPC_PM", &T::_NPC_PM)
        .Field("PM_CORE", &T::PM_CORE)
        .Field("EF", &T::EF)
        .Method("AE_Died", &T::AE_Died)
        .Method("DelayDie", &T::DelayDie)
        .Method("Variation", &T::Variation);
  }
};

TS_REGISTER_COMPONENT(Actor_Npc_Ragdoll) {
  Actor_Npc_RagdollFields::Register(type);
}
