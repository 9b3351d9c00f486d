#pragma once
// The active ragdoll: physics bodies for a character's bones, joined by hinges (knees, elbows)
// and cone-twist joints (spine, neck, shoulders, hips).
//   Alive  - kinematic bodies follow the animated pose (they push what they touch);
//   Dead   - the bodies go limp under physics, keeping the velocity they had, and the bones
//            follow the bodies, so the skinned body collapses with them;
//   Frozen - kinematic bodies hold where they are, and so do the bones.
// The bodies are child objects of the ragdoll's object, named after their bones ("Hips",
// "Chest", ...), each with a RigidBody, a collider and (but the hips) a joint to its parent's
// body; each body turns about its collider's centre, and the limbs of one ragdoll never collide
// with each other. Switching the ragdoll's object off takes them out of the world; on brings them
// back.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/assets/humanoid_rig.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

namespace engine {

class RigidBody;
class RagdollRoom;

// The values are those of the state list alive, dead, frozen.
enum class RagdollState { Alive = 0, Dead = 1, Frozen = 2 };

class ActiveRagdoll : public Component, public anim::AfterAnimation {
 public:
  ~ActiveRagdoll() override;
  // The animated root whose bone objects the ragdoll follows and poses. Empty: the nearest
  // object above the ragdoll that holds a "Hips" bone outside the ragdoll's own tree.
  Ref<SceneObject> Character;
  float TotalMass = 60.0f;
  // Tag given to the core bodies' objects (hips, spine, chest) when not empty.
  std::string CoreTag;
  // Physics layer of the body objects; -1 takes the ragdoll object's layer.
  int BodyLayer = -1;
  // A dead ragdoll whose core (hips, spine, chest) moves slower than RestSpeed (m/s) for
  // RestTime seconds of game time has come to rest: it is put to sleep, so that limbs twitching
  // against their joint limits cost nothing. RestSpeed 0 leaves it to physics alone.
  float RestSpeed = 0.25f;
  float RestTime = 1.0f;

  // Builds the bodies and joints now, the ragdoll's object off or on, and reserves their room in
  // the physics world: a character whose bodies are needed at once (the runner's chest, which
  // the camera follows) calls this when it is placed. Otherwise they are built when the ragdoll
  // is first switched on, or a body is first asked for.
  void Prepare();
  // Room for what the first fall will build, kept while the bodies wait for it: a character that
  // may fall calls this when it is placed (most never fall). The fall then takes nothing from the
  // heap: the objects, components and their lists, the bodies and joints in the physics world.
  // The room of every ragdoll of a placement is reserved at once when the placement ends.
  void Reserve();

  RagdollState State() const { return state_; }
  void SetState(RagdollState s);
  void SetState(int s) { SetState(static_cast<RagdollState>(s)); }

  // Bodies by rig bone or name (null when absent); built on first use.
  RigidBody* Body(rig::Bone bone);
  RigidBody* Body(std::string_view bone_name);
  RigidBody* Chest() { return Body(rig::Chest); }
  RigidBody* Core() { return Body(rig::Hips); }
  // The core bodies: hips, spine and chest.
  std::vector<RigidBody*> CoreBodies();
  const std::vector<Ref<RigidBody>>& Bodies();
  SceneObject* CharacterRoot();
  // Every body and joint has joined the physics world and taken the character's pose.
  bool Settled() const { return built_ && !snap_pending_; }

  // A dead ragdoll's bodies, all asleep (at rest, or put to sleep).
  bool Asleep();
  // Puts a dead ragdoll's bodies to sleep where they are (in mid-air too; see RigidBody::Sleep)
  // and wakes them again. Alive and frozen ragdolls have nothing to put to sleep.
  void Sleep();
  void WakeUp();
  // The speed (m/s) of the fastest core body: how fast the body as a whole moves.
  float CoreSpeed();
  // World-space centre (the hips) and radius of a sphere holding every body.
  glm::vec4 BoundingSphere();

  void AfterAnimate(float dt) override;

 protected:
  void Created() override;
  void Enabled() override;
  void Disabled() override;

 private:
  void Build();
  void LetRoom();
  void GroupBodies();
  bool BindBones();
  bool AllInWorld() const;
  void LayOutBindPose();
  void SnapToBones();
  void FollowBones(float dt);
  void PoseBones();
  void ApplyState();

  RagdollState state_ = RagdollState::Alive;
  bool built_ = false;
  bool snap_pending_ = true;
  bool has_history_ = false;
  bool warned_ = false;
  RagdollRoom* room_ = nullptr;         // counted in the room kept for ragdolls not built yet
  float rest_ = 0.0f;                   // seconds the core has been at rest (dead)
  bool slept_ = false;                  // put to sleep; woken since when a body is awake again
  std::vector<Ref<RigidBody>> bodies_;  // rig order; empty Ref where no body
  std::array<Ref<SceneObject>, rig::kBoneCount> bones_;  // rig order; empty until bound
  std::array<glm::vec3, rig::kBoneCount> last_pos_{};    // bone world positions last frame (alive)
  std::array<glm::vec3, rig::kBoneCount> velocity_{};    // their velocity, handed over at death
  AnimationSystem* system_ = nullptr;
};

}  // namespace engine
