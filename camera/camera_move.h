#pragma once
// The camera rig's mover: the opening shot at the start girl, the drift down the track during
// the run with a sideways follow that keeps the whole runner in the picture at the borders,
// and, from the rescue on, facing the runner. The rig comes with each level, so the
// pose it records at creation is the level's opening pose.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>

#include "engine/core/callback.h"
#include "engine/core/ref.h"
#include "engine/tween/tween.h"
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
  void CheckSB(engine::Callback<void()> _CB);

  // --- The finish shot ---------------------------------------------------------------------
  // 0.3 s of game time from now the camera flies to EndPos ("Delay_GoWinEndPos"), rising
  // WinFlightLift above the straight line on the way; it faces ActorLiveTransfrom from the
  // rescue on (Frame).
  void GoWinEndPos();
  static constexpr float WinFlightHeight = 4.0f;
  // The flight's lift at `u` (0..1 of its 5 s): 0 at both ends.
  static float WinFlightLift(float u);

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
  // The death also shakes the drawn view for DeathShakeTime seconds of real time (the slow
  // motion does not stretch it), fading from DeathShakeSize metres.
  void DeadFollowActor(engine::SceneObject* runnerChest = nullptr);
  const std::shared_ptr<Follower_v3>& DeathFollower() const { return follower; }
  static constexpr float DeathShakeTime = 0.35f;
  static constexpr float DeathShakeSize = 0.18f;
  // Real seconds of shake left.
  float ShakeLeft() const { return shakeLeft; }

  // --- Keeping the runner in the picture ---
  // The runner's box as the camera keeps it in view: half its width and depth, its height.
  static constexpr float kRunnerHalfWidth = 0.45f;
  static constexpr float kRunnerHeight = 1.9f;
  // The share of the picture's half-width kept free beside the runner at the track's border.
  static constexpr float kSideMargin = 0.05f;
  // How much of the runner's sideways position the camera takes on during the run: the least
  // share that keeps the runner's whole box inside the picture with the runner on either
  // border, for this screen's shape and field of view (0 when it fits without moving).
  float SidewaysShare() const;

 protected:
  void Created() override;
  void Frame() override;
  void AfterFrame() override;
  void Disabled() override;

 private:
  friend struct CameraMoveFields;
  // Back to the pose recorded at creation (0.5 s); the opening shot's callback when the
  // rotation arrives.
  void GoInitPos();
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
  engine::Ref<engine::SceneObject> runner_;  // the "Player", found when the run needs it
  float shakeLeft = 0.0f;
  engine::Tween winFlight;             // the finish shot's flight
  engine::Callback<void()> introDone;  // the opening shot's callback, until it is called
  float introWait = 0.0f;              // seconds of the opening shot's wait still to go
  float deathWait = 0.0f;              // seconds until the death shot stops turning
  // The shake's offset for this frame, on the drawn view of the rig's camera.
  void Shake();
};
