#pragma once
// The animator: plays a controller's state machine on the bone objects below its scene object.
// It writes only the bones' local rotations and positions; renderers and ragdolls read them.
// Animators advance in the frame's animation phase on scaled game time (slow motion slows them),
// after the tweens; a disabled animator, or one on an inactive object, stands still.
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/controller.h"
#include "engine/anim/pose_cache.h"
#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/platform/block_pool.h"

namespace engine {

class AnimationSystem;

namespace anim {
// Work that runs in the animation phase after every animator (ragdolls following or posing the
// bones). Registered with AnimationSystem::Add while enabled.
class AfterAnimation {
 public:
  virtual ~AfterAnimation() = default;
  virtual void AfterAnimate(float dt) = 0;
};
}  // namespace anim

class Animator : public Component {
 public:
  Animator() = default;
  ~Animator() override;
  // The controller's resource name (assets/anim/<name>.controller.json), set in templates.
  std::string ControllerName;
  // Moves the animator's object by the current clip's root velocity (fading with the pose),
  // scaled by the playback speed: travel then comes from the animation alone.
  bool ApplyRootMotion = false;

  // Uses this controller from now on (restarts in its default state).
  void SetController(std::shared_ptr<const anim::Controller> controller);
  const anim::Controller* GetController();

  // Playback speed: multiplies the clip time of every state; negative values play as 0.
  float Speed() const { return speed_; }
  void SetSpeed(float speed) { speed_ = speed; }

  // Parameters. An unknown name is reported once per animator as a warning and ignored.
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name);
  // A trigger stays set until a transition that tests it fires (which consumes it).
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool IsTriggerSet(std::string_view name);

  // Jumps to a state at a normalized time, with no fade; the events between are not fired.
  void Play(std::string_view state, float normalized_time = 0.0f);
  // The same by the state's index in the controller (Controller::FindState); an index out of
  // range is ignored.
  void PlayState(int state, float normalized_time = 0.0f);
  std::string_view CurrentState();
  // Time in the current state, in clip lengths (1 = one full pass).
  float NormalizedTime();
  float StateTime() const { return static_cast<float>(time_); }
  bool InTransition() const { return fade_total_ > 0.0f && fade_elapsed_ < fade_total_; }

  // One update of dt seconds of game time: transitions, clip time, events, bone poses. The
  // animation system calls it; tests may call it directly.
  void Advance(float dt);
  // The bone objects this animator drives (bound on first use), in Controller::bones order.
  std::span<const Ref<SceneObject>> Bones();

 protected:
  void Enabled() override;
  void Disabled() override;

 private:
  friend class AnimationSystem;
  bool EnsureController();
  void Bind();
  int Param(std::string_view name, anim::ParamKind kind);
  void Enter(int state, double time, float fade);
  void FireEvents(const anim::Clip& clip, double t0, double t1, bool include_start);
  void Dispatch(const std::string& event);
  void WritePose();

  // Sizes the per-bone and per-parameter arrays for controller_ (none without one).
  void MakeArrays();
  void FreeArrays();

  std::shared_ptr<const anim::Controller> controller_;
  bool load_failed_ = false;
  float speed_ = 1.0f;
  // The arrays below live in one block, made when the controller is set: a member's start is
  // one allocation rather than one per array.
  std::byte* block_ = nullptr;
  size_t bone_count_ = 0;
  uint8_t* values_ = nullptr;  // per parameter
  int state_ = 0;
  double time_ = 0.0;  // seconds in the current state (already speed-scaled)
  bool fresh_ = true;  // events at the state's start time still due
  float fade_total_ = 0.0f;
  float fade_elapsed_ = 0.0f;
  Ref<SceneObject>* bones_ = nullptr;
  // The rest pose: the controller's own (the rig's bind pose) when every bone is a rig bone,
  // else this animator's, taken from its objects at binding.
  const glm::vec3* rest_pos_ = nullptr;
  const glm::quat* rest_rot_ = nullptr;
  glm::vec3* own_rest_pos_ = nullptr;
  glm::quat* own_rest_rot_ = nullptr;
  bool rest_unturned_ = false;                      // every rest rotation is the identity
  glm::vec3 *pos_ = nullptr, *from_pos_ = nullptr;  // the pose shown; the cross-fade's source
  glm::quat *rot_ = nullptr, *from_rot_ = nullptr;
  bool pose_held_ = true;  // pos_ / rot_ hold the pose shown (else the pass's shared one did)
  // What the pose shown is made of (Private: a cross-fade from a source without a key), and
  // what the cross-fade's source is made of: the rest pose, a state at its clip time, or None
  // when it has no key (it was itself a cross-fade).
  enum class Shown : uint8_t { Rest, Keyed, Private };
  Shown shown_ = Shown::Rest;
  anim::PoseKey shown_key_;
  anim::PoseKey::Source from_source_ = anim::PoseKey::Source::None;
  const anim::State* from_state_ = nullptr;
  float from_time_ = 0.0f;
  glm::vec3 root_velocity_{0.0f}, from_root_velocity_{0.0f};
  bool bound_ = false;
  std::vector<std::string> warned_;
  size_t system_slot_ = SIZE_MAX;
  AnimationSystem* system_ = nullptr;
};

// Runs every enabled animator in the animation phase, then brings the ragdolls up to date
// (alive ones follow the fresh pose, dead ones pose the bones after their bodies). Within the
// pass, animators showing the same pose (same state, clip time and cross-fade) share one
// sampling of it (anim::PoseCache).
class AnimationSystem : public System {
 public:
  SystemSlot Slot() const override { return SystemSlot::Animation; }
  explicit AnimationSystem(Engine& engine);
  void Animate(float dt) override;

  anim::AnimLibrary& Library() { return library_; }
  anim::PoseCache& Poses() { return poses_; }
  size_t AnimatorCount() const { return animators_.size(); }

  void Add(Animator& a);
  void Remove(Animator& a);
  void Add(anim::AfterAnimation& r);
  void Remove(anim::AfterAnimation& r);

 private:
  anim::AnimLibrary library_;
  anim::PoseCache poses_;
  // Animators and ragdolls join as characters are switched on during play: from the block pool.
  PoolVector<Animator*> animators_;
  PoolVector<anim::AfterAnimation*> after_;
  bool holes_ = false;
};

}  // namespace engine
