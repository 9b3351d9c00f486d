#pragma once
// Followers: a follow relation that moves an actor after a target every frame. Game code makes
// them through FollowTargetExtend::FollowTarget and configures them by chained calls; the
// class-wide registry `followersList` is driven once per frame by FollowTargetGlobal, which
// lives on the global host object.
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
#include "engine/core/callback.h"

#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "kit/qo_global.h"

namespace engine::ui {
class RectTransform;
}
namespace engine::render {
class Camera;
}
class Follower_RT;  // kit/follower_rt.h

// Raised when a follower (or its update callback) reaches for an object that has been
// destroyed. Guarded followers catch it, log "Transform Lost! :" with its text and kill
// themselves.
struct TransformLostError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Follower : public std::enable_shared_from_this<Follower> {
 public:
  enum class ApproachMode : int32_t { Immediately = 0, Lerp = 1 };
  enum class FollowerStatus : int32_t { Following = 0, Paused = 1, Killed = 2 };
  using Callback = engine::Callback<void()>;
  using Ptr = std::shared_ptr<Follower>;

  virtual ~Follower() = default;

 protected:
  int FollowLayer_Motion = 7;  // x 4, y 2, z 1
  int FollowLayer_Rotation = 0;
  int LerpLayer_Motion = 7;  // x 1, y 2, z 4 (the opposite of the follow layer)
  int LerpLayer_Rotation = 0;

 public:
  engine::Ref<engine::SceneObject> Actor;
  engine::Ref<engine::SceneObject> Target;
  float LerpRatio = 0.1f;
  glm::vec3 LerpLayerRatio{0.1f, 0.1f, 0.1f};

  // The registry: the followers driven every frame, in list order.
  static inline std::vector<Ptr> followersList;
  // While true, each follower's frame of work is guarded against destroyed objects.
  static bool EnableUnsafeMode() { return enableUnsafeMode; }
  static void SetEnableUnsafeMode(bool on) { enableUnsafeMode = on; }

  virtual void Continue(bool _IsResetDistance) = 0;
  virtual void Pause() = 0;
  virtual Ptr SetApproachMode(ApproachMode _Mode, int _FolloweLayer, float _LerpRadio) = 0;
  virtual Ptr SetFollowLayer(int _Motions, int _Rotations) = 0;
  virtual Ptr SetFollowLayer(const std::string& _Motions, const std::string& _Rotations) = 0;
  virtual Ptr SetFollowLayer(int _Motions) = 0;

  // Replace the stored callback (none clears it).
  Ptr OnUpdate(Callback _CallBack);
  Ptr OnPause(Callback _CallBack);
  Ptr OnKill(Callback _CallBack);

  int CallOrder() const { return callOrder; }
  // Stores the order and re-sorts the whole registry.
  void SetCallOrder(int order);

  FollowerStatus CurrentStatus() const { return currentStatus; }
  // Refused with an error once the follower is killed.
  void SetCurrentStatus(FollowerStatus s);

  void Kill();
  // One frame of work (the registry pass calls it).
  void Action();

  // In-place exchange sort by call order, ascending (not stable).
  static void ReorderTheFollowerList();
  // One registry pass: every follower still registered when its turn comes runs exactly once;
  // followers appended during the pass run after the others in the same pass.
  static void DriveAll();
  // Empties the registry and the switch to their program-start values (tests).
  static void ResetAll();

  // Reads a follow-layer string ("101") as a base-2 number; throws std::invalid_argument.
  static int ParseLayer(const std::string& bits);

 protected:
  Follower() = default;
  virtual void following() = 0;
  virtual void pause() = 0;
  Ptr Self() { return shared_from_this(); }

 private:
  static void ListChanged() { ++listVersion; }
  static inline bool enableUnsafeMode = true;
  static inline uint64_t listVersion = 0;
  static inline uint64_t passNumber = 0;

  FollowerStatus currentStatus = FollowerStatus::Following;
  Callback onUpdate;
  Callback onPause;
  Callback onKill;
  int callOrder = 0;
  uint64_t lastPass = 0;  // the registry pass that last drove this follower
};

// The world-space follower: keeps its actor at a fixed offset from its target on the axes of
// its follow layer, jumping there every frame or closing a fraction of the distance.
class Follower_v3 : public Follower {
 public:
  Follower_v3(engine::SceneObject& _Actor, engine::SceneObject& _Target);

  Ptr SetApproachMode(ApproachMode _mode, int _LerpLayer, float _LerpRatio) override;
  Ptr SetFollowLayer(int _Motions, int _Rotations) override;
  Ptr SetFollowLayer(const std::string& _Motions, const std::string& _Rotations) override;
  Ptr SetFollowLayer(int _Motions) override;
  void SetDeltaDistance(const glm::vec3& _NewDeltaPos) { deltaPos = _NewDeltaPos; }
  void ResetDeltaPos();
  glm::vec3 GetCalculatedMovePosition() const;
  void Pause() override;
  void Continue(bool IsResetDistance) override;

  const glm::vec3& DeltaPos() const { return deltaPos; }
  ApproachMode GetApproachMode() const { return approachMode; }
  int FollowLayerMotion() const { return FollowLayer_Motion; }
  int FollowLayerRotation() const { return FollowLayer_Rotation; }
  int LerpLayerMotion() const { return LerpLayer_Motion; }

 protected:
  void following() override;
  void pause() override {}

 private:
  // The actor and the target, or TransformLostError when either has been destroyed.
  void Objects(engine::SceneObject*& actor, engine::SceneObject*& target) const;
  glm::vec3 ApplyFollowLayer(const glm::vec3& goal, const glm::vec3& actor) const;

  glm::vec3 deltaPos{0.0f};
  ApproachMode approachMode = ApproachMode::Immediately;
};

// Drives the registry every frame from the global host object.
class FollowTargetGlobal : public GlobalBase {
 public:
  static std::shared_ptr<Follower_v3> NewFollower(engine::SceneObject& _Actor,
                                                  engine::SceneObject& _Target);
  // A screen-space follower of a UI element (kit/follower_rt.h).
  static std::shared_ptr<Follower_RT> NewFollower(engine::ui::RectTransform& _Actor,
                                                  engine::SceneObject& _Target,
                                                  engine::render::Camera& _Camera,
                                                  engine::ui::RectTransform& _Canvas);
  // Takes every follower out of the registry; none is killed and no callback runs.
  static void ClearFollower();
  // Followers a run may have at once without growing the registry.
  static constexpr size_t kFollowerRoom = 16;

 protected:
  void Created() override;
  void Frame() override;
};

namespace FollowTargetExtend {
// Makes sure the global host drives followers, then makes a world-space follower of `_TS`.
std::shared_ptr<Follower_v3> FollowTarget(engine::SceneObject& _TS, engine::SceneObject& _Target);
// The same for a UI element kept over `_Target` as `_Camera` sees it, on the canvas `_Canvas`.
std::shared_ptr<Follower_RT> FollowTarget(engine::ui::RectTransform& _TS,
                                          engine::SceneObject& _Target,
                                          engine::render::Camera& _Camera,
                                          engine::ui::RectTransform& _Canvas);
}  // namespace FollowTargetExtend
