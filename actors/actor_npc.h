#pragma once
// A simpler crowd member without a ragdoll: it walks backward (toward world -Z) while awake and
// plays its hit animation when knocked. The game's levels use Actor_Npc_Ragdoll; this one is for
// scenes that want walkers. Its colour does not follow the wave (only its look does).
#include "actors/npc_status.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "levelflow/npc_type.h"

namespace engine {
class RigidBody;
class SceneObject;
namespace render {
class SkinnedMeshRenderer;
}
}  // namespace engine

class Actor_Npc : public engine::Component {
 public:
  engine::Ref<engine::render::SkinnedMeshRenderer> SMR;  // empty: found on the member's object
  NpcType Type = NpcType::None;
  NPCStatus Status = NPCStatus::Idle;  // Normal is set in the scene

  // Knocked by `_Actor` with strength `_Speed`, only while Normal: faces the hitter, then takes
  // a random yaw in [0, 180] (upright); unless `isNpc`, a continuous force of
  // (member - hitter) x 3 x min(200 + 0.1 x speed, 700) for one step; "HitFly"; Failing.
  void FallDown(engine::SceneObject& _Actor, float _Speed, bool isNpc);
  void AE_Died();  // Died, nothing else
  // Repaints by the wave's rule and shows the puff; Type stays.
  void Variation();
  void VariateTo(NpcType _Type);

  engine::RigidBody* Body();

 protected:
  void Frame() override;

 private:
  friend struct Actor_NpcFields;
  engine::Ref<engine::RigidBody> Rigidbody;
  engine::Ref<engine::SceneObject> EF;
};
