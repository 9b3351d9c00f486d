#pragma once
// A crowd member: an animated body with its own rigid body and collider (tagged "NPC_PM", on
// the crowd layer) and, beside it, a ragdoll that takes over when the hit animation ends.
//
//   CrowdMember            (root)
//     Body                 Actor_Npc_Ragdoll, HumanoidBody, Animator "crowd", RigidBody, collider
//       EF                 the recolouring puff, off until the member is recoloured
//     PM                   ActiveRagdoll (off while the member stands); its core bodies
//                          ("NPC_PM_CORE") are PM's children, two levels below the root
//
// A member of the runner's colour is knocked over (FallDown); any other colour kills the runner.
#include <glm/glm.hpp>
#include <optional>

#include "actors/npc_status.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "levelflow/npc_type.h"

namespace engine {
class ActiveRagdoll;
class RigidBody;
class SceneObject;
namespace render {
class SkinnedMeshRenderer;
}
}  // namespace engine

class Actor_Npc_Ragdoll : public engine::Component {
 public:
  // The body's renderer. The humanoid builds it when the body is created, so a template cannot
  // point at it: left empty, it is the first skinned renderer on the member's object or below.
  engine::Ref<engine::render::SkinnedMeshRenderer> SMR;
  NpcType Type = NpcType::None;  // the member's colour; must match the body's material
  NPCStatus Status = NPCStatus::Idle;
  engine::Ref<engine::ActiveRagdoll> _NPC_PM;  // the member's ragdoll ("../PM")
  // The ragdoll's core body. The ragdoll makes its bodies when it is created, so a template
  // cannot point at it; nothing reads it (the ragdoll's Core() gives it).
  engine::Ref<engine::RigidBody> PM_CORE;

  // Knocked by `_Actor` (the runner's object) with strength `_Speed` (the runner's HitSpeed).
  // An awake member (Normal) turns to face the hitter, is launched (CrowdKnockLaunch), plays
  // "HitFly", bursts (KnockBurst) and becomes Failing; otherwise it is only pushed, by a force
  // for one physics step of (member - hitter) x min(50 + 5 x speed, 300), not normalised.
  void FallDown(engine::SceneObject& _Actor, float _Speed);
  // The end of the hit animation (an animation event): Died, and the collapse at once.
  void AE_Died();
  // Recolours by the wave's rule: the level's other colour while the runner has its start
  // colour, the runner's start colour once a gate changed it. Shows the puff.
  void Variation();
  // Recolours to `_Type` (no puff).
  void VariateTo(NpcType _Type);
  // The wave's recolouring with its colour already chosen: `Type` and the body, and the puff.
  void WaveTo(NpcType t);
  // Plays the puff again from its start (a fair wave's tell begins with it).
  void Puff();

  // The body renderer (SMR, or the first skinned renderer of the member); null when none.
  engine::render::SkinnedMeshRenderer* Renderer();
  // The member's own body (the Rigidbody field, or the one on its object); null when none.
  engine::RigidBody* Body();

  void Collided(const engine::Contact& c) override;

 protected:
  void Created() override;
  void FirstFrame() override;

 private:
  friend struct Actor_Npc_RagdollFields;
  // The collapse: the ragdoll takes over, limp under physics; the body stops and its collider
  // goes out of the world. Also called by name ("DelayDie").
  void DelayDie();
  void Paint(NpcType t);

  engine::Ref<engine::RigidBody> Rigidbody;
  engine::Ref<engine::SceneObject> EF;
};

// The knock's launch from a still finger: the least speed a knocked member leaves with along the
// runner's way (the runner's own 10 m/s: it keeps up with the runner rather than ploughing into
// the members ahead), out to the side it stood on (so it is off the runner's body within a few
// frames and out of the runner's lane), and the lift that throws it into an arc.
inline constexpr float kKnockMinForward = 10.0f;
inline constexpr float kKnockMinSide = 8.0f;
inline constexpr float kKnockLift = 4.0f;
// The velocity a knocked member leaves with, hit from `hitter` (facing `hitter_forward`) with
// strength `speed`: the hit's force for one physics `step` on `mass` (a swipe throws hard),
// raised to at least kKnockMinForward along the runner's way and kKnockMinSide out to the side
// the member stands on (the right when straight ahead), plus kKnockLift.
glm::vec3 CrowdKnockLaunch(const glm::vec3& member, const glm::vec3& hitter,
                           const glm::vec3& hitter_forward, float speed, float mass, float step);
// How a standing member waits: its state ("Idle", "Cheer" or "Clap"), where in the clip it
// starts (normalized) and its playback speed, picked from where it stands.
struct CrowdLook {
  const char* state = "Idle";
  float phase = 0.0f;
  float speed = 1.0f;
};
CrowdLook CrowdLookAt(const glm::vec3& where);
// The force a hit gives a member at `member` from a hitter at `hitter` with strength `speed`.
glm::vec3 CrowdHitForce(const glm::vec3& member, const glm::vec3& hitter, float speed);
// The colour the recolouring wave gives: the level's other colour while the runner still has
// its start colour, else the runner's start colour. None when the runner's colour or the
// level's message is missing (that is logged by their lookups).
std::optional<NpcType> WaveColour();
// Paints a member's body: its colour's material as the only one (an empty entry when missing).
void PaintCrowdBody(engine::render::SkinnedMeshRenderer* renderer, NpcType t);
// The member's body renderer: `smr` when set, else the first skinned renderer on `owner` or
// below it, kept in `smr`.
engine::render::SkinnedMeshRenderer* FindCrowdRenderer(
    engine::Ref<engine::render::SkinnedMeshRenderer>& smr, const engine::SceneObject& owner);
