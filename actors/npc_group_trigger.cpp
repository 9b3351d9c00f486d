#include "actors/npc_group_trigger.h"

#include "actors/actor_npc_ragdoll.h"

#include <algorithm>
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics_world.h"
#include "levelflow/layers.h"

void NPCGroupTrigger::Created() {
  Owner().GetComponentsInChildren(members_, true);
  members_.reserve(members_.size() + 8);
  found_.reserve(std::max<size_t>(64, 2 * members_.size()));
}

void NPCGroupTrigger::TriggerEntered(engine::Collider& other) {
  if (!other.Owner().CompareTag("Player")) return;
  BeginMove();
  BeginVariation();
}

void NPCGroupTrigger::BeginVariation() {
  StartRoutine(IE_BeginVariation());
}

void NPCGroupTrigger::BeginMove() {
  members_.clear();
  Owner().GetComponentsInChildren(members_);
  for (Actor_Npc_Ragdoll* m : members_) m->Status = NPCStatus::Normal;
}

engine::Routine NPCGroupTrigger::IE_BeginVariation() {
  engine::Engine& eng = Owner().GetScene().GetEngine();
  engine::PhysicsWorld& physics = engine::PhysicsWorld::Of(eng);
  float r = 0.3f;
  for (int n = 0; n < DeffuseCount; ++n) {
    for (size_t i = 0; i < VariationsPos.size(); ++i) {
      engine::SceneObject* p = VariationsPos[i].Get();
      if (!p) continue;
      physics.OverlapSphere(p->Position(), r, engine::LayerBit(game::kCrowdLayer), found_);
      for (engine::Collider* c : found_)
        // Only crowd bodies belong on the crowd layer; anything else there is passed over.
        if (auto* m = c->Owner().GetComponent<Actor_Npc_Ragdoll>()) m->Variation();
    }
    co_await engine::NextFrame{};
    if (!IsEnabled()) co_return;
    r += eng.GetClock().DeltaTime() * EnemyDeffuseSpeed;
  }
}

TS_REGISTER_COMPONENT(NPCGroupTrigger) {
  type.Field("VariationsPos", &NPCGroupTrigger::VariationsPos)
      .Field("DeffuseCount", &NPCGroupTrigger::DeffuseCount)
      .Field("EnemyDeffuseSpeed", &NPCGroupTrigger::EnemyDeffuseSpeed)
      .Method("BeginVariation", &NPCGroupTrigger::BeginVariation);
}
