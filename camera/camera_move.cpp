#include "camera/camera_move.h"

#include <memory>

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/physics/rigid_body.h"
#include "engine/tween/tween.h"
#include "kit/follower.h"
#include "kit/update_driver.h"
#include "levelflow/game_manager.h"
#include "levelflow/game_state.h"
#include "levelflow/run_events.h"

void CameraMove::Created() {
  InitQuaternion = Owner().Rotation();
  InitPos = Owner().Position();
}

void CameraMove::CheckSB(std::function<void()> _CB) {
  engine::SceneObject& cam = Owner();
  const glm::vec3 goal = GO_SBPos ? GO_SBPos->Position() : cam.Position();
  engine::tween::Position(cam, goal, 0.7f)
      .OnUpdate([self = engine::Ref<CameraMove>(this)] {
        if (self && self->LookAtSB) self->Owner().FaceTowards(self->LookAtSB->Position());
      })
      .OnComplete([self = engine::Ref<CameraMove>(this), cb = std::move(_CB)] {
        if (!self) return;
        // The start girl begins to fall (a level without one reports it and still finishes
        // the shot, so the run can begin).
        RunEvents::IntroShotArrived.Raise();
        auto remaining = std::make_shared<float>(1.5f);
        UpdateDriver::Driver(
            [remaining] { *remaining -= engine::Engine::Current().GetClock().DeltaTime(); },
            [remaining] { return *remaining < 0.0f; },
            [self, cb] {
              if (!self) return;  // the rig went with its level during the wait
              self->GoInitPos(cb);
              RunEvents::IntroShotWaited.Raise();  // the start girl is switched off
            });
      });
}

void CameraMove::GoInitPos(std::function<void()> _CB) {
  engine::SceneObject& cam = Owner();
  engine::tween::Position(cam, InitPos, 0.5f);
  engine::tween::Rotation(cam, InitQuaternion, 0.5f)
      .OnComplete([self = engine::Ref<CameraMove>(this), cb = std::move(_CB)] {
        if (self && cb) cb();
      });
}

// --- The finish shot -------------------------------------------------------------------------

void CameraMove::GoWinEndPos() {
  Invoke("Delay_GoWinEndPos", 0.3f);
}

void CameraMove::Delay_GoWinEndPos() {
  if (!EndPos) return;
  engine::tween::Position(Owner(), EndPos->Position(), 5.0f).SetEase(engine::Ease::OutQuad);
}

void CameraMove::Frame() {
  engine::SceneObject& cam = Owner();
  if (GameManager::GameState == GameState::SavingGirl) isLookActor = true;
  if (isLookActor && ActorLiveTransfrom) cam.FaceTowards(ActorLiveTransfrom->Position());
  if (GameManager::GameState == GameState::Normal)
    cam.Translate(glm::vec3(0.0f, 0.0f, 1.0f) * engine::Engine::Current().GetClock().DeltaTime() *
                  Speed * 2.0f);
}

void CameraMove::Disabled() {
  if (follower) {
    follower->Pause();
    follower->Kill();
  }
}

// --- The death shot ---

void CameraMove::DeadFollowActor(engine::SceneObject* runnerChest) {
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
  // The countdown goes with the rig: a level replaced during the death takes it along.
  auto remaining = std::make_shared<float>(5.0f);
  UpdateDriver::Driver(
      *this, [remaining] { *remaining -= engine::Engine::Current().GetClock().DeltaTime(); },
      [remaining] { return *remaining < 0.0f; },
      [self = engine::Ref<CameraMove>(this), f = std::weak_ptr<Follower_v3>(follower)] {
        if (!self) return;
        if (auto live = f.lock()) live->OnUpdate(nullptr);
      });
}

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
