#include "camera/camera_move.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/physics/rigid_body.h"
#include "engine/platform/input.h"
#include "engine/render/camera.h"
#include "engine/tween/tween.h"
#include "kit/follower.h"
#include "kit/update_driver.h"
#include "levelflow/game_manager.h"
#include "levelflow/game_state.h"
#include "levelflow/public_data.h"
#include "levelflow/run_events.h"

void CameraMove::Created() {
  InitQuaternion = Owner().Rotation();
  InitPos = Owner().Position();
}

void CameraMove::CheckSB(engine::Callback<void()> _CB) {
  engine::SceneObject& cam = Owner();
  const glm::vec3 goal = GO_SBPos ? GO_SBPos->Position() : cam.Position();
  // The shot's callback and its wait are kept on the rig, so the tweens' and the driver's
  // callbacks hold no more than the rig itself.
  introDone = std::move(_CB);
  engine::tween::Position(cam, goal, 0.7f)
      .OnUpdate([self = engine::Ref<CameraMove>(this)] {
        if (self && self->LookAtSB) self->Owner().FaceTowards(self->LookAtSB->Position());
      })
      .OnComplete([self = engine::Ref<CameraMove>(this)] {
        if (!self) return;
        // The start girl begins to fall (a level without one reports it and still finishes
        // the shot, so the run can begin).
        RunEvents::IntroShotArrived.Raise();
        self->introWait = 1.5f;
        UpdateDriver::Driver(
            [self] {
              if (self) self->introWait -= engine::Engine::Current().GetClock().DeltaTime();
            },
            [self] { return !self || self->introWait < 0.0f; },
            [self] {
              if (!self) return;  // the rig went with its level during the wait
              self->GoInitPos();
              RunEvents::IntroShotWaited.Raise();  // the start girl is switched off
            });
      });
}

void CameraMove::GoInitPos() {
  engine::SceneObject& cam = Owner();
  engine::tween::Position(cam, InitPos, 0.5f);
  engine::tween::Rotation(cam, InitQuaternion, 0.5f)
      .OnComplete([self = engine::Ref<CameraMove>(this)] {
        if (!self || !self->introDone) return;
        engine::Callback<void()> cb = std::move(self->introDone);
        self->introDone = nullptr;
        cb();
      });
}

// --- The finish shot -------------------------------------------------------------------------

void CameraMove::GoWinEndPos() {
  // The name must match the method registered in CameraMoveFields.
  Invoke("Delay_GoWinEndPos", 0.3f);
}

void CameraMove::Delay_GoWinEndPos() {
  if (!EndPos) return;
  // The flight rises in an arc on its way (highest early, gone at the end), so the line to the
  // runner passes over the finish arch's banner instead of through it.
  winFlight = engine::tween::Position(Owner(), EndPos->Position(), 5.0f)
                  .SetEase(engine::Ease::OutQuad)
                  .OnUpdate(*this, [this] {
                    const float u = std::clamp(winFlight.Elapsed() / 5.0f, 0.0f, 1.0f);
                    Owner().Translate(glm::vec3(0.0f, WinFlightLift(u), 0.0f));
                  });
}

float CameraMove::WinFlightLift(float u) {
  // Up fast (full height by an eighth of the way), then down gently to nothing.
  const float rise = std::min(u / 0.125f, 1.0f);
  const float fall = 1.0f - std::max(u - 0.125f, 0.0f) / 0.875f;
  return WinFlightHeight * std::sin(rise * 1.5707964f) * fall * fall * (3.0f - 2.0f * fall);
}

void CameraMove::Frame() {
  engine::SceneObject& cam = Owner();
  if (shakeLeft > 0.0f) Shake();
  if (GameManager::GameState == GameState::SavingGirl) isLookActor = true;
  if (isLookActor && ActorLiveTransfrom) cam.FaceTowards(ActorLiveTransfrom->Position());
  if (GameManager::GameState == GameState::Normal)
    cam.Translate(glm::vec3(0.0f, 0.0f, 1.0f) * engine::Engine::Current().GetClock().DeltaTime() *
                  Speed * 2.0f);
}

float CameraMove::SidewaysShare() const {
  const engine::SceneObject& cam = Owner();
  const auto* camera = cam.GetComponent<engine::render::Camera>();
  PublicDATA* data = runner_ ? PublicDATA::Instance() : nullptr;
  if (!camera || !data || !runner_) return 0.0f;
  const float border = std::max(data->RightBoard, -data->LeftBoard);
  if (border <= 0.0f) return 0.0f;
  const engine::Input& in = engine::Engine::Current().GetInput();
  const float aspect = in.ScreenHeight() > 0 ? static_cast<float>(in.ScreenWidth()) /
                                                   static_cast<float>(in.ScreenHeight())
                                             : 1.0f;
  const float tan_half = std::tan(glm::radians(camera->FieldOfView()) * 0.5f) * aspect;
  // The nearest corner of the runner's box along the view (the picture is narrowest there).
  const glm::vec3 forward = cam.Forward();
  const glm::vec3 at = runner_->Position() - cam.Position();
  float depth = std::numeric_limits<float>::max();
  for (float y : {0.0f, kRunnerHeight})
    for (float z : {-kRunnerHalfWidth, kRunnerHalfWidth})
      depth = std::min(depth, glm::dot(glm::vec3(0.0f, at.y + y, at.z + z), forward));
  if (depth <= 0.0f) return 1.0f;
  // With the runner on the border the camera must stand at least `need` toward it.
  const float need = border + kRunnerHalfWidth - (1.0f - kSideMargin) * depth * tan_half;
  return std::clamp(need / border, 0.0f, 1.0f);
}

void CameraMove::AfterFrame() {
  if (GameManager::GameState != GameState::Normal) return;
  if (!runner_) runner_ = engine::Ref<engine::SceneObject>(GetScene().FindWithTag("Player"));
  PublicDATA* data = runner_ ? PublicDATA::Instance() : nullptr;
  if (!data) return;
  // The runner's x as its own clamp leaves it this frame (whichever of the two runs first),
  // taken on by the share the screen needs: the camera moves with the drag, without lag.
  const float x = std::clamp(runner_->Position().x, data->LeftBoard, data->RightBoard);
  engine::SceneObject& cam = Owner();
  glm::vec3 p = cam.Position();
  p.x = InitPos.x + SidewaysShare() * x;
  cam.SetPosition(p);
}

void CameraMove::Disabled() {
  // Null unless a death shot was started.
  if (follower) {
    follower->Pause();
    follower->Kill();
  }
}

// --- The death shot ---

void CameraMove::Shake() {
  auto* view = Owner().GetComponent<engine::render::Camera>();
  shakeLeft = std::max(shakeLeft - engine::Engine::Current().GetClock().UnscaledDeltaTime(), 0.0f);
  if (!view) return;
  // Two quick sines out of step, fading to nothing.
  const float k = shakeLeft / DeathShakeTime;
  const float t = shakeLeft * 60.0f;
  view->shake =
      glm::vec3(std::sin(t * 1.7f), std::sin(t * 2.3f + 1.0f), 0.0f) * (DeathShakeSize * k * k);
}

void CameraMove::DeadFollowActor(engine::SceneObject* runnerChest) {
  shakeLeft = DeathShakeTime;
  if (!ActorDieTarget && runnerChest)
    ActorDieTarget = engine::Ref<engine::SceneObject>(runnerChest);
  engine::SceneObject* target = ActorDieTarget.Get();
  if (!target) return;
  follower = FollowTargetExtend::FollowTarget(Owner(), *target);
  follower->SetApproachMode(Follower::ApproachMode::Lerp, 7, 0.1f);
  follower->LerpLayerRatio = glm::vec3(0.005f);
  follower->SetDeltaDistance(glm::vec3(0.0f, -10.0f, 0.3f));
  follower->OnUpdate([self = engine::Ref<CameraMove>(this)] {
    if (self && self->ActorDieTarget) self->Owner().FaceTowards(self->ActorDieTarget->Position());
  });
  // The countdown goes with the rig: a level replaced during the death takes it along (the job
  // is the rig's own, so its callbacks never run once the rig is gone).
  deathWait = 5.0f;
  UpdateDriver::Driver(
      *this, [this] { deathWait -= engine::Engine::Current().GetClock().DeltaTime(); },
      [this] { return deathWait < 0.0f; },
      [f = std::weak_ptr<Follower_v3>(follower)] {
        if (auto live = f.lock()) live->OnUpdate(nullptr);
      });
}

// A friend of CameraMove, so it can take the addresses of private members for registration.
struct CameraMoveFields {
  static void Register(engine::TypeBuilder<CameraMove>& type) {
    type.Field("ActorDieTarget", &CameraMove::ActorDieTarget)
        .Field("GO_SBPos", &CameraMove::GO_SBPos)
        .Field("LookAtSB", &CameraMove::LookAtSB)
        .Field("EndPos", &CameraMove::EndPos)
        .Field("ActorLiveTransfrom", &CameraMove::ActorLiveTransfrom)
        .Method("Delay_GoWinEndPos", &CameraMove::Delay_GoWinEndPos);
  }
};

TS_REGISTER_COMPONENT(CameraMove) {
  CameraMoveFields::Register(type);
}
