#pragma once
// The runner's controller: during the run it moves the runner forward on its own, lets the
// player's drag push it sideways (and forward or back), turns it a little toward the drag and
// always back to straight ahead, and keeps it on the track and ahead of the back line.
#include <cstdint>

#include "engine/core/ref.h"
#include "kit/mono_singleton.h"
#include "kit/qo_input.h"

namespace engine {
class SceneObject;
class RigidBody;
class ActiveRagdoll;
class Animator;
namespace render {
class MotionTrail;
}
}  // namespace engine

enum class ActorStatus : int32_t { Idle = 0, Run = 1, Dead = 2, Win = 3 };

const char* ActorStatusName(ActorStatus s);

class Move_NoHeadBack : public MonoSingleton<Move_NoHeadBack> {
 public:
  engine::Ref<engine::render::MotionTrail> TE;  // shown while the finger moves fast
  // The ragdoll's chest body. The ragdoll builds its bodies when it is created, so a template
  // cannot point at it: left empty, Chest() takes the ragdoll's own chest at first use.
  engine::Ref<engine::RigidBody> ChestRagdoll;
  engine::Ref<engine::ActiveRagdoll> ActorPM;  // off during the run, on when the runner dies
  // The hit strength: the squared movement (pixels²) of the last drag step, counted per 1/60 s
  // so that a swipe hits as hard at any frame rate.
  float HitSpeed = 0.0f;
  // The runner's animator (the humanoid body below the runner's root carries it).
  engine::Ref<engine::Animator> Anim;

  float Speed() const { return speed; }
  void SetSpeed(float s) { speed = s; }
  ActorStatus Status() const { return status; }
  // Stores the status; the running animation is on exactly while the status is Run.
  void SetStatus(ActorStatus s);

  // The ragdoll's chest (ChestRagdoll, or looked up on ActorPM); null when there is none.
  engine::RigidBody* Chest();

  // Pointer handlers: press, held (every frame while pressed), release.
  void OnBeginMove(C_InputData& _Data);
  void Moving(C_InputData& _Data);
  void OnEndMove(C_InputData& _Data);

  engine::SceneObject* GetBackLine() const { return BackLine.Get(); }
  void SetBackLine(engine::SceneObject* line) { BackLine = engine::Ref<engine::SceneObject>(line); }
  engine::SceneObject* GetSavePos() const { return SavePos.Get(); }
  engine::SceneObject* GetEndPos() const { return EndPos.Get(); }

  // --- The death ---
  // The runner was killed (its status is already Dead): the ragdoll takes over limp, the
  // runner's solid collider goes off and its body stops (kinematic), the camera plays its death
  // shot, and 0.1 s of game time later DelayFly runs.
  void DeadFly();
  // Game time slows to 0.3 (the fail panel sets it back) and the ragdoll's chest is pushed
  // forward (world +Z) by DeadFlyForce for one physics step. Also called by name ("DelayFly").
  void DelayFly();

  // --- The finish -------------------------------------------------------------------------
  // The rescue at the finish line: input off, state SavingGirl, the rescue pose; the runner is
  // tweened to SavePos (2 s), then on to EndPos (3 s more) with two half-turns, and at 3.6 s the
  // state becomes Win and the win panel is asked for. The trail stays on from then on.
  void SaveMotion();

 protected:
  void Created() override;
  void Frame() override;
  void AfterFrame() override;
  void Destroyed() override;

 private:
  friend struct Move_NoHeadBackFields;
  float speed = 0.0f;
  engine::Ref<engine::SceneObject> BackLine;  // the runner may not be behind its world z
  ActorStatus status = ActorStatus::Idle;
  engine::Ref<engine::SceneObject> SavePos;  // first goal of the finish
  engine::Ref<engine::SceneObject> EndPos;   // second goal of the finish

  // The finish's stages, run by its tweens' completions: A at 2 s, B at 2.6 s, C at 3.6 s.
  void SaveStageA();
  void SaveStageB();
  void SaveStageC();
};
