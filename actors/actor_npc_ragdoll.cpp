#include "actors/actor_npc_ragdoll.h"

#include <algorithm>
#include <cstdint>

#include "actors/actor.h"
#include "actors/knock_burst.h"
#include "actors/ragdoll_budget.h"
#include "engine/anim/animator.h"
#include "engine/anim/controller.h"
#include "engine/anim/ragdoll/active_ragdoll.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/contact.h"
#include "engine/physics/rigid_body.h"
#include "engine/platform/log.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particles.h"
#include "levelflow/level_controller.h"
#include "levelflow/level_message.h"

using engine::render::SkinnedMeshRenderer;

glm::vec3 CrowdHitForce(const glm::vec3& member, const glm::vec3& hitter, float speed) {
  // Speed 10 gives 50 + 50 = 100 per unit of distance, so a hitter 2 units away pushes with 200.
  // From speed 50 on, the cap of 300 holds.
  const float k = std::min(50.0f + 5.0f * speed, 300.0f);
  return (member - hitter) * k;
}

glm::vec3 CrowdKnockLaunch(const glm::vec3& member, const glm::vec3& hitter,
                           const glm::vec3& hitter_forward, float speed, float mass, float step) {
  // What the hit's force gives the body in its one step: a swipe sends it far.
  const glm::vec3 push = CrowdHitForce(member, hitter, speed) * (step / mass);
  glm::vec3 fwd(hitter_forward.x, 0.0f, hitter_forward.z);
  fwd = glm::length(fwd) > 1e-4f ? glm::normalize(fwd) : glm::vec3(0.0f, 0.0f, 1.0f);
  const glm::vec3 right(fwd.z, 0.0f, -fwd.x);
  // A still finger still throws the member off the runner's body: at least a little faster
  // than the runner along its way, out to the side the member stood on, and up into an arc.
  float along = glm::dot(push, fwd);
  float side = glm::dot(push, right);
  along = std::max(along, kKnockMinForward);
  if (std::abs(side) < kKnockMinSide) {
    const float offset = glm::dot(member - hitter, right);
    side = (offset < 0.0f ? -1.0f : 1.0f) * kKnockMinSide;
  }
  const glm::vec3 flat = fwd * along + right * side;
  return {flat.x, std::max(push.y, 0.0f) + kKnockLift, flat.z};
}

std::optional<NpcType> WaveColour() {
  Actor* runner = Actor::Instance();
  LevelMessage* level = LevelMessage::Instance();
  if (!runner || !level) return std::nullopt;
  // Only the runner's present colour counts, not whether a gate was passed. With a start colour of
  // Red and AnotherColor Blue, the wave gives Blue while the runner is Red and Red once it is
  // Blue; a gate that turns the runner Red again brings back Blue.
  return runner->Type == runner->InitType ? level->AnotherColor : runner->InitType;
}

void PaintCrowdBody(SkinnedMeshRenderer* renderer, NpcType t) {
  // SetMaterial reuses the list: the wave repaints members every frame without allocating.
  if (renderer) renderer->SetMaterial(engine::render::LoadMaterial(NpcTypeName(t)));
}

SkinnedMeshRenderer* FindCrowdRenderer(engine::Ref<SkinnedMeshRenderer>& smr,
                                       const engine::SceneObject& owner) {
  // The result goes into the caller's own reference, so later calls skip the search. A failed
  // search leaves it empty and is repeated next time.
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

CrowdLook CrowdLookAt(const glm::vec3& where) {
  // A hash of where the member stands: the same member looks the same in every run.
  const auto cell = [](float v) { return static_cast<uint32_t>(static_cast<int32_t>(v * 8.0f)); };
  uint32_t h = cell(where.x) * 73856093u ^ cell(where.z) * 19349663u ^ cell(where.y) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  static constexpr const char* kStates[] = {"Idle", "Cheer", "Clap", "Idle"};
  static constexpr float kSpeeds[] = {0.9f, 1.0f, 1.12f};
  CrowdLook look;
  look.state = kStates[h & 3u];
  look.phase = 0.25f * static_cast<float>((h >> 2) & 3u);
  look.speed = kSpeeds[((h >> 4) & 0xffu) % 3u];
  return look;
}

void Actor_Npc_Ragdoll::Created() {
  // Most members never fall: the ragdoll is built at the collapse, from room kept for it now, so
  // that the fall still takes nothing from the heap.
  if (_NPC_PM) _NPC_PM->Reserve();
}

void Actor_Npc_Ragdoll::FirstFrame() {
  if (_NPC_PM) _NPC_PM->Owner().SetActive(false);
  // Out of step with its neighbours: its own way of waiting, at its own phase and pace. Few
  // enough combinations that members showing the same pose still share one sampling of it.
  if (auto* a = Owner().GetComponent<engine::Animator>()) {
    const CrowdLook look = CrowdLookAt(Owner().Position());
    const engine::anim::Controller* c = a->GetController();
    const int state = c ? c->FindState(look.state) : -1;
    if (state >= 0 && a->CurrentState() == "Idle") {
      a->PlayState(state, look.phase);
      a->SetSpeed(look.speed);
    }
  }
}

void Actor_Npc_Ragdoll::FallDown(engine::SceneObject& _Actor, float _Speed) {
  const glm::vec3 hitter = _Actor.Position();
  const glm::vec3 force = CrowdHitForce(Owner().Position(), hitter, _Speed);
  if (Status == NPCStatus::Normal) {
    Owner().FaceTowards(hitter);
    if (engine::RigidBody* b = Body()) {
      // The launch replaces whatever the runner's push gave it so far.
      const float step = engine::Engine::Current().GetClock().FixedStep();
      b->SetVelocity(
          CrowdKnockLaunch(Owner().Position(), hitter, _Actor.Forward(), _Speed, b->Mass(), step));
    }
    if (auto* a = Owner().GetComponent<engine::Animator>()) {
      a->SetSpeed(1.0f);  // the fall keeps its own time, whatever pace the member waited at
      a->SetTrigger("HitFly");
    }
    Status = NPCStatus::Failing;
    KnockBurst::At(Owner().Position() + glm::vec3(0.0f, 1.1f, 0.0f), Type);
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
  // A kinematic body does not answer forces, so a later FallDown no longer moves the member. With
  // its collider off as well, the old body cannot get in the way of the ragdoll.
  if (engine::RigidBody* b = Body()) b->SetKinematic(true);
  if (auto* c = Owner().GetComponent<engine::Collider>()) c->SetEnabled(false);
  if (_NPC_PM) {
    _NPC_PM->SetState(engine::RagdollState::Dead);
    RagdollBudget::Collapsed(*_NPC_PM);
  }
}

void Actor_Npc_Ragdoll::Collided(const engine::Contact& c) {
  // Invoke finds the method by its registered name, so this string and the one in Register must
  // stay equal. The call comes 0.15 s later and can reach a member that has already collapsed, so
  // whatever DelayDie does must bear repeating.
  if (Status == NPCStatus::Died && c.Tag() == "NPC_PM") Invoke("DelayDie", 0.15f);
}

void Actor_Npc_Ragdoll::Variation() {
  const std::optional<NpcType> c = WaveColour();
  if (c) WaveTo(*c);
}

void Actor_Npc_Ragdoll::Puff() {
  if (!EF) return;
  EF->SetActive(false);
  EF->SetActive(true);
}

void Actor_Npc_Ragdoll::WaveTo(NpcType t) {
  Type = t;
  Paint(t);
  if (EF) {
    // The splash is the new paint's colour, a little lighter at its edge.
    if (auto* ps = EF->GetComponent<engine::render::ParticleSystem>())
      if (const auto m = engine::render::LoadMaterial(NpcTypeName(t)))
        for (size_t i = 0; i < ps->Colours.size(); ++i) {
          const glm::vec3 paint = glm::mix(glm::vec3(m->Colour()), glm::vec3(1.0f), 0.25f * i);
          ps->Colours[i] = glm::vec4(paint, ps->Colours[i].a);
        }
    EF->SetActive(true);
  }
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
