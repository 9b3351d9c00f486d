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

  const glm::vec3& GetInitPos() const { return InitPos; }
  const glm::quat& GetInitQuaternion() const { return InitQuaternion; }
  bool IsLookActor() const { return isLookActor; }

 protected:
  void Created() override;
  void Frame() override;
  void Disabled() override;

 private:
  friend struct CameraMoveFields;
  // Back to the pose recorded at creation (0.5 s); `_CB` when the rotation arrives.
  void GoInitPos(std::function<void()> _CB);

  std::shared_ptr<Follower_v3> follower;  // the death shot's follow relation, once there was one
  engine::Ref<engine::SceneObject> GO_SBPos;  // where the opening shot flies to
  engine::Ref<engine::SceneObject> LookAtSB;  // what it faces on the way
  glm::quat InitQuaternion{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 InitPos{0.0f};
  engine::Ref<engine::SceneObject> EndPos;              // where the finish shot flies to
  engine::Ref<engine::SceneObject> ActorLiveTransfrom;  // what the camera faces from the rescue on
  bool isLookActor = false;
};
