#pragma once
// Tweens and timelines.
//
//   tween::Position(ball, goal, 2.0f).SetEase(Ease::Linear).OnComplete([this] { Next(); });
//   Timeline t = tween::NewTimeline();
//   t.Append(tween::LocalScale(button, 1.3f, 0.5f)).Append(tween::LocalScale(button, 1.0f, 0.3f))
//    .SetEase(Ease::InCubic);
//
// A tween plays by itself from the next tween step of the frame loop (step 6), on scaled game
// time, and is discarded when it completes. End values are given when the tween is built; start
// values are read when the tween first plays (after its delay); at progress 1 the value is
// exactly the end value. The handles (`Tween`, `Timeline`) are small values that stay safe after
// the tween is gone: every call on a handle whose tween completed or was killed does nothing. A
// tween keeps a liveness handle on its target (and on the owner of the value it writes) and is
// killed silently when either is destroyed. Callbacks may name an owner of their own: a callback
// whose owner is gone is skipped silently.
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/engine.h"
#include "engine/core/ref.h"
#include "engine/tween/curve.h"
#include "engine/tween/ease.h"

namespace engine {

class SceneObject;
class TweenSystem;
class Tween;
class Timeline;

// What a loop does after each cycle: start again, or run back the other way.
enum class LoopType : unsigned char { Restart, Yoyo };

// How a plug mixes a tween's start and end values (carried as vec4: a float in x, a vec2 in xy,
// a vec3 in xyz, a colour in xyzw, a quaternion as x, y, z, w).
enum class TweenMix : unsigned char {
  Lerp,   // component-wise
  Slerp,  // quaternions, the shortest way
  Euler,  // Euler degrees, each axis the shortest way (never more than half a turn per axis)
  Add,    // additive: the setter receives the change since the last write (start value 0)
};

// Typed access to one property of a subject: the plug-in point for new kinds of tweens (UI
// modules add anchored positions and image alphas this way). `get` is not called for Add plugs.
struct TweenPlug {
  TweenMix mix;
  glm::vec4 (*get)(void* subject);
  void (*set)(void* subject, const glm::vec4& value);
};

namespace detail {

struct TweenSlot;

// Shared state of the two handle kinds: which system, which slot, which generation of it.
class TweenHandle {
 public:
  // True while the tween lives (not completed, not killed, target not destroyed).
  bool IsActive() const { return Slot() != nullptr; }
  explicit operator bool() const { return IsActive(); }
  bool IsPlaying() const;  // active, not paused, started (past its delay)
  bool IsPaused() const;
  // Seconds of one cycle without the delay (a timeline: its length); 0 when gone.
  float Duration() const;
  // Seconds played so far, delay and loops included; 0 when gone.
  float Elapsed() const;
  // Cycles completed so far.
  int CompletedLoops() const;
  // Kills without completing: no completion action runs, the target keeps its current pose.
  void Kill();

  friend bool operator==(const TweenHandle& a, const TweenHandle& b) {
    return a.system_ == b.system_ && a.index_ == b.index_ && a.generation_ == b.generation_;
  }

 protected:
  TweenHandle() = default;
  TweenHandle(uint32_t system, uint32_t index, uint32_t generation)
      : system_(system), index_(index), generation_(generation) {}
  TweenSlot* Slot() const;
  void DoEase(Ease e, float overshoot, float period);
  void DoEase(EaseFunction f);
  void DoEase(std::shared_ptr<const AnimationCurve> c);
  void DoLoops(int loops, LoopType type);
  void DoDelay(float seconds);
  void DoTarget(LiveObject* target);
  void DoOnUpdate(Callback<void()> f, const LiveObject* owner);
  void DoOnComplete(Callback<void()> f, const LiveObject* owner);
  void DoPause(bool paused);

  friend class engine::TweenSystem;
  friend class engine::Timeline;
  uint32_t system_ = 0;  // 0: empty handle
  uint32_t index_ = 0;
  uint32_t generation_ = 0;
};

}  // namespace detail

// Chainable configuration shared by tweens and timelines. Every call returns the handle.
template <typename Self>
class TweenControl : public detail::TweenHandle {
 public:
  // The ease of the whole tween (a timeline's ease warps its time: the steps keep their own eases
  // and play at the warped time). The last SetEase wins, whatever its kind.
  Self& SetEase(Ease e, float overshoot = kDefaultOvershoot, float period = 0.0f) {
    DoEase(e, overshoot, period);
    return Me();
  }
  Self& SetEase(EaseFunction f) {
    DoEase(std::move(f));
    return Me();
  }
  // A curve evaluated at progress 0..1.
  Self& SetEase(std::shared_ptr<const AnimationCurve> c) {
    DoEase(std::move(c));
    return Me();
  }
  Self& SetEase(const AnimationCurve& c) {
    DoEase(std::make_shared<const AnimationCurve>(c));
    return Me();
  }
  // Cycles in all (1: play once); -1 repeats without end.
  Self& SetLoops(int loops, LoopType type = LoopType::Restart) {
    DoLoops(loops, type);
    return Me();
  }
  // Seconds of scaled time before the first cycle; the start value is read when it ends.
  Self& SetDelay(float seconds) {
    DoDelay(seconds);
    return Me();
  }
  // The object whose destruction kills this tween silently and that KillAll(target) finds.
  // Ready-made tweens target their object; a timeline takes its first step's target.
  Self& SetTarget(LiveObject& target) {
    DoTarget(&target);
    return Me();
  }
  // Runs after every step in which the value was written.
  Self& OnUpdate(Callback<void()> f) {
    DoOnUpdate(std::move(f), nullptr);
    return Me();
  }
  // The same, owned: once `owner` (the component whose members the callback uses) is destroyed,
  // the callback never runs again; the tween itself plays on.
  Self& OnUpdate(const LiveObject& owner, Callback<void()> f) {
    DoOnUpdate(std::move(f), &owner);
    return Me();
  }
  // Runs once, after the last loop; one action, replaced by a later call. Never on Kill.
  Self& OnComplete(Callback<void()> f) {
    DoOnComplete(std::move(f), nullptr);
    return Me();
  }
  // The same, owned: skipped silently when `owner` has been destroyed by then.
  Self& OnComplete(const LiveObject& owner, Callback<void()> f) {
    DoOnComplete(std::move(f), &owner);
    return Me();
  }
  Self& Pause() {
    DoPause(true);
    return Me();
  }
  // Resumes where it was paused.
  Self& Resume() {
    DoPause(false);
    return Me();
  }

 protected:
  using TweenHandle::TweenHandle;

 private:
  Self& Me() { return static_cast<Self&>(*this); }
};

class Tween : public TweenControl<Tween> {
 public:
  Tween() = default;
  // The end value counts from the start value (read when the tween first plays).
  Tween& SetRelative(bool on = true);

 private:
  friend class TweenSystem;
  friend class Timeline;
  using TweenControl::TweenControl;
};

// Steps placed on a time line. A step is a tween (it may not have played yet), a pause or a
// callback. Steps are placed when the timeline first plays, so a step's own delay, loops and
// duration may still be changed after it was added.
class Timeline : public TweenControl<Timeline> {
 public:
  Timeline() = default;
  // Starts when everything before it has ended.
  Timeline& Append(const Tween& t);
  // Starts together with the step added before it.
  Timeline& Join(const Tween& t);
  // Starts at `at` seconds from the timeline's start.
  Timeline& Insert(float at, const Tween& t);
  // A pause appended at the end.
  Timeline& AppendPause(float seconds);
  // A call appended at the end (runs once per cycle, when the playhead passes it forward).
  Timeline& AppendCallback(Callback<void()> f);
  // The same, owned: skipped silently once `owner` has been destroyed.
  Timeline& AppendCallback(const LiveObject& owner, Callback<void()> f);
  // The length of one cycle (steps placed as they stand now).
  float Length() const;

 private:
  friend class TweenSystem;
  using TweenControl::TweenControl;
  void AddStep(int placement, float at, const Tween* t, Callback<void()> f,
               const LiveObject* owner = nullptr);
};

// The pool of tweens and timelines, advanced in the frame's tween step.
class TweenSystem : public System {
 public:
  SystemSlot Slot() const override { return SystemSlot::Tweens; }
  explicit TweenSystem(Engine& engine);
  ~TweenSystem() override;

  // Step 6 of the frame: every playing tween and timeline advances by dt of scaled time.
  void Tween(float dt) override;

  // A tween of `subject` through `plug` toward `to` over `duration` seconds, kept alive by
  // `owner` (null: lives until it completes; the subject must outlive it). The owner is also the
  // first target; a later SetTarget changes what KillAll finds, but the tween still dies
  // silently with its owner (a component whose member is the subject).
  engine::Tween Start(LiveObject* owner, void* subject, const TweenPlug& plug, const glm::vec4& to,
                      float duration);
  // A tween through a getter and setter of vec4 values.
  engine::Tween StartCustom(LiveObject* owner, Callback<glm::vec4()> get,
                            Callback<void(const glm::vec4&)> set, TweenMix mix, const glm::vec4& to,
                            float duration);
  engine::Timeline NewTimeline();

  // Kills (without completing) every tween and timeline targeting `target`; returns how many.
  int KillAll(const LiveObject& target);
  int KillAll();
  bool IsTweening(const LiveObject& target) const;

  // Live tweens and timelines (timeline steps not counted), and slots in the pool.
  size_t LiveCount() const;
  size_t PoolSize() const { return chunks_.size() * kChunk; }
  // Where the pool's slots are: free, played (top-level, live or waiting for the sweep), steps of
  // those, and lost (none of these: a slot nothing will ever release). Lost is always 0.
  struct Census {
    size_t free = 0, top = 0, steps = 0, lost = 0;
  };
  Census TakeCensus() const;

  // The system a handle names (null when that engine is gone).
  static TweenSystem* FromSerial(uint32_t serial);
  detail::TweenSlot* SlotFor(uint32_t index, uint32_t generation);

 private:
  friend class detail::TweenHandle;
  friend class engine::Timeline;
  static constexpr uint32_t kChunk = 256;

  uint32_t Allocate();
  detail::TweenSlot& At(uint32_t index) const;
  void MarkDead(detail::TweenSlot& s);
  void Release(uint32_t index);
  void Sweep();
  void Advance(uint32_t index, float dt);
  void AdvanceTimeline(detail::TweenSlot& s, float dt);
  void Place(detail::TweenSlot& timeline);
  bool MoveTo(detail::TweenSlot& timeline, float w, uint32_t generation, bool cycle_forward);

  uint32_t serial_;
  std::vector<std::unique_ptr<detail::TweenSlot[]>> chunks_;
  std::vector<uint32_t> free_;
  std::vector<uint32_t> active_;  // top-level tweens and timelines, in creation order
  std::vector<uint32_t> dead_;
  bool dirty_ = false;
};

// Ready-made tweens, through the running engine's tween system.
namespace tween {

TweenSystem& System();

Tween Position(SceneObject& o, const glm::vec3& to, float duration);
Tween LocalPosition(SceneObject& o, const glm::vec3& to, float duration);
Tween Height(SceneObject& o, float y, float duration);  // world y
Tween LocalY(SceneObject& o, float y, float duration);
// To a rotation the shortest way.
Tween Rotation(SceneObject& o, const glm::quat& to, float duration);
Tween LocalRotation(SceneObject& o, const glm::quat& to, float duration);
// To Euler angles, each axis taking the shortest way (never more than a full turn).
Tween Rotation(SceneObject& o, const glm::vec3& euler_degrees, float duration);
Tween LocalRotation(SceneObject& o, const glm::vec3& euler_degrees, float duration);
// A relative turn: adds Euler degrees about the object's own axes, composing with other writers.
Tween Turn(SceneObject& o, const glm::vec3& degrees, float duration);
Tween LocalScale(SceneObject& o, float uniform, float duration);
Tween LocalScale(SceneObject& o, const glm::vec3& to, float duration);
Tween LocalScaleX(SceneObject& o, float x, float duration);
Tween LocalScaleY(SceneObject& o, float y, float duration);
Tween LocalScaleZ(SceneObject& o, float z, float duration);
// The alpha of a colour that `owner` (the component holding it) keeps.
Tween Alpha(LiveObject& owner, glm::vec4& colour, float alpha, float duration);

// A value through a getter and a setter (float, vec2, vec3 or vec4), optionally owned.
template <typename T, typename Get, typename Set>
Tween Value(Get get, Set set, const T& to, float duration, LiveObject* owner = nullptr) {
  static_assert(std::is_same_v<T, float> || std::is_same_v<T, glm::vec2> ||
                    std::is_same_v<T, glm::vec3> || std::is_same_v<T, glm::vec4>,
                "tweened values are float, vec2, vec3 or vec4");
  auto widen = [](const T& v) {
    if constexpr (std::is_same_v<T, float>)
      return glm::vec4(v, 0, 0, 0);
    else if constexpr (std::is_same_v<T, glm::vec2>)
      return glm::vec4(v, 0, 0);
    else if constexpr (std::is_same_v<T, glm::vec3>)
      return glm::vec4(v, 0);
    else
      return v;
  };
  auto narrow = [](const glm::vec4& v) {
    if constexpr (std::is_same_v<T, float>)
      return v.x;
    else
      return T(v);
  };
  return System().StartCustom(
      owner, [get = std::move(get), widen]() { return widen(get()); },
      [set = std::move(set), narrow](const glm::vec4& v) { set(narrow(v)); }, TweenMix::Lerp,
      widen(to), duration);
}

Timeline NewTimeline();

int KillAll(const LiveObject& target);
bool IsTweening(const LiveObject& target);

}  // namespace tween

}  // namespace engine
