#pragma once
// The camera rig's mover: the opening shot at the start girl, the drift down the track during
// the run, and, from the rescue on, facing the runner. The rig comes with each level, so the
// pose it records at creation is the level's opening pose.
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>

#include "engine/core/ref.h"
#include "kit/mono_singleton.h"

namespace engine {
class SceneObject;
}
class Follower_v3;

class CameraMove : public MonoSingleton<CameraMove> {
 public:
  // Drift speed factor (the camera moves 2 x Speed units a second in the run). Class-wide:
  // 0 until the first run sets it, then kept across levels.
  static inline float Speed = 0.0f;

  engine::Ref<engine::SceneObject>
      ActorDieTarget;  // the point on the ragdoll the death shot follows

  // The opening shot: flies to GO_SBPos facing LookAtSB (0.7 s), lets the start girl sink,
  // waits 1.5 s, flies back (0.5 s) and then calls `_CB` (may be empty).
  void CheckSB(std::function<void()> _CB);

  // --- The finish shot ---------------------------------------------------------------------
  // 0.3 s of game time from now the camera flies to EndPos ("Delay_GoWinEndPos"); it faces
  // ActorLiveTransfrom from the rescue on (Frame).
  void GoWinEndPos();

  const glm::vec3& GetInitPos() const { return InitPos; }
  const glm::quat& GetInitQuaternion() const { return InitQuaternion; }
  bool IsLookActor() const { return isLookActor; }

  // --- The death shot ---
  // Rises over the runner's ragdoll: a follower draws the camera toward the point 10 units
  // above ActorDieTarget and 0.3 toward -Z from it, 0.5 % of the remaining distance per axis
  // each frame, facing the target after every step. After 5 s of game time the camera stops
  // turning (it keeps closing in until the follower is killed, when the rig is disabled).
  // ActorDieTarget left empty is the runner's ragdoll chest, handed in by the runner's death
  // (the ragdoll makes its bodies when it is created, so a level cannot point at them).
  void DeadFollowActor(engine::SceneObject* runnerChest = nullptr);
  const std::shared_ptr<Follower_v3>& DeathFollower() const { return follower; }

 protected:
  void Created() override;
  void Frame() override;
  void Disabled() override;

 private:
  friend struct CameraMoveFields;
  // Back to the pose recorded at creation (0.5 s); `_CB` when the rotation arrives.
  void GoInitPos(std::function<void()> _CB);
  // The finish shot's flight: to EndPos's position now, 5 s, out-quad; no turning of its own.
  void Delay_GoWinEndPos();

  std::shared_ptr<Follower_v3> follower;  // the death shot's follow relation, once there was one
  engine::Ref<engine::SceneObject> GO_SBPos;  // where the opening shot flies to
  engine::Ref<engine::SceneObject> LookAtSB;  // what it faces on the way
  glm::quat InitQuaternion{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 InitPos{0.0f};
  engine::Ref<engine::SceneObject> EndPos;              // where the finish shot flies to
  engine::Ref<engine::SceneObject> ActorLiveTransfrom;  // what the camera faces from the rescue on
  bool isLookActor = false;
};
