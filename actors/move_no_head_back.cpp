/*
 * Runs the player's character from the first touch to death or rescue. During a normal run Frame
 * moves it forward and straightens its yaw, the drag handler adds sideways and forward movement,
 * and AfterFrame limits the resulting position. Death switches to the ragdoll and pushes its chest
 * shortly afterwards. The finish takes the runner out of the normal state and hands it to a chain
 * of tweens, each stage started by the completion of a turn in the one before, which ends by
 * scoring the run and announcing the win.
 */
#include "actors/move_no_head_back.h"

#include "actors/actor.h"
#include "actors/knock_share.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/animator.h"
#include "engine/anim/ragdoll/active_ragdoll.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/trail.h"
#include "engine/time/frame_rate.h"
#include "engine/tween/tween.h"
#include "levelflow/game_manager.h"
#include "levelflow/game_state.h"
#include "levelflow/level_controller.h"
#include "levelflow/public_data.h"
#include "levelflow/run_events.h"
#include "levelflow/run_score.h"

namespace {
float FrameTime() {
  return engine::Engine::Current().GetClock().DeltaTime();
}
bool InRun() {
  return GameManager::GameState == GameState::Normal;
}
}  // namespace

const char* ActorStatusName(ActorStatus s) {
  switch (s) {
    case ActorStatus::Idle:
      return "Idle";
    case ActorStatus::Run:
      return "Run";
    case ActorStatus::Dead:
      return "Dead";
    case ActorStatus::Win:
      return "Win";
  }
  // Reached only by a value outside the four enumerators, such as one cast from a number.
  return "";
}

void Move_NoHeadBack::Created() {
  QoInput::E_OnMouseDown.Add(this, &Move_NoHeadBack::OnBeginMove);
  QoInput::E_OnMouse.Add(this, &Move_NoHeadBack::Moving);
  QoInput::E_OnMouseUp.Add(this, &Move_NoHeadBack::OnEndMove);
  speed = 0.0f;
  SetStatus(ActorStatus::Idle);
  // The ragdoll is built with the level, so that the death builds nothing.
  if (ActorPM) ActorPM->Prepare();
}

void Move_NoHeadBack::Destroyed() {
  QoInput::E_OnMouseDown.Remove(this, &Move_NoHeadBack::OnBeginMove);
  QoInput::E_OnMouse.Remove(this, &Move_NoHeadBack::Moving);
  QoInput::E_OnMouseUp.Remove(this, &Move_NoHeadBack::OnEndMove);
}

// The animator is looked up when none is set, so a scene may leave the field empty. Idle, Dead and
// Win all clear "IsRun".
void Move_NoHeadBack::SetStatus(ActorStatus s) {
  status = s;
  if (!Anim)
    Anim = engine::Ref<engine::Animator>(Owner().GetComponentInChildren<engine::Animator>(true));
  if (Anim) Anim->SetBool("IsRun", s == ActorStatus::Run);
}

// Filled from the ragdoll on first use and kept. The result is null when neither the scene nor
// ActorPM supplies a chest, so callers check it.
engine::RigidBody* Move_NoHeadBack::Chest() {
  if (!ChestRagdoll && ActorPM) ChestRagdoll = engine::Ref<engine::RigidBody>(ActorPM->Chest());
  return ChestRagdoll.Get();
}

void Move_NoHeadBack::Frame() {
  if (!InRun()) return;
  engine::SceneObject& o = Owner();
  const float dt = FrameTime();
  // Forward along world +Z, whatever the runner's yaw.
  o.Translate(glm::vec3(0.0f, 0.0f, 1.0f) * dt * speed * 2.0f);

  // Back toward straight ahead: first into the band 330..0..30 degrees, then 10 % of the way
  // for each 1/60 s of the frame.
  const float back = engine::PerFrameApproach(0.1f, dt);
  // Read afresh before each of the four steps, because the step before may have changed it. At 60
  // Hz a yaw of 50 is first cut to 30 and then eased to 27; 300 is raised to 330 and then eased to
  // 333.
  auto yaw = [&o] { return o.EulerAngles().y; };
  auto set_yaw = [&o](float y) { o.SetEulerAngles(glm::vec3(0.0f, y, 0.0f)); };
  if (float y = yaw(); y > 30.0f && y < 180.0f) set_yaw(30.0f);
  if (float y = yaw(); y > 180.0f && y < 330.0f) set_yaw(330.0f);
  if (float y = yaw(); y > 0.0f && y <= 180.0f) set_yaw(y + (0.0f - y) * back);
  if (float y = yaw(); y > 180.0f && y < 360.0f) set_yaw(y + (360.0f - y) * back);

  if (Anim) {
    const float s = Anim->Speed();
    // Settles the playback speed at 1, undoing bit by bit what the drag added in Moving.
    Anim->SetSpeed(s + (1.0f - s) * engine::PerFrameApproach(0.03f, dt));
  }
}

// Has the last word on position after the frame's movement: x stays between the boards, y is held
// at 0 and z does not fall behind BackLine.
void Move_NoHeadBack::AfterFrame() {
  if (!InRun()) return;
  PublicDATA* data = PublicDATA::Instance();
  if (!data) return;
  engine::SceneObject& o = Owner();
  const glm::vec3 p = o.Position();
  const float x = std::max(data->LeftBoard, std::min(p.x, data->RightBoard));
  float z = p.z;
  if (BackLine) z = std::max(z, BackLine->Position().z);
  o.SetPosition(glm::vec3(x, 0.0f, z));
  const float dt = FrameTime();
  // Measured from the limited z, so running against BackLine gives no backward speed. The first
  // frame has no earlier z, and a frame without time would divide by zero; both keep the old
  // value.
  if (has_last_z_ && dt > 0.0f) forward_speed_ = (z - last_z_) / dt;
  last_z_ = z;
  has_last_z_ = true;
}

// The body is kinematic while the finger is down, as Moving sets the position directly; OnEndMove
// makes it dynamic again.
void Move_NoHeadBack::OnBeginMove(C_InputData&) {
  if (auto* body = Owner().GetComponent<engine::RigidBody>()) body->SetKinematic(true);
}

void Move_NoHeadBack::Moving(C_InputData& _Data) {
  PublicDATA* data = PublicDATA::Instance();
  if (!data) return;
  const float dt = FrameTime();
  if (dt <= 0.0f) return;  // a frame without game time moves nothing
  engine::SceneObject& o = Owner();
  // The finger's movement per 1/60 s: its speed, the same at any frame rate. A path of pixels
  // moves the runner as far, and hits as hard, at 30 Hz as at 120 Hz; at 60 Hz it is the
  // frame's own movement.
  const glm::vec2 d = _Data.DeltaPos / engine::ReferenceFrames(dt);
  glm::vec2 v = d * SpeedPerPixel();
  // Each axis is capped on its own and keeps its sign: with a MaxMoveSpeed of 10, (-14, 3) becomes
  // (-10, 3).
  for (int axis = 0; axis < 2; ++axis)
    if (std::abs(v[axis]) > data->MaxMoveSpeed)
      v[axis] = std::copysign(data->MaxMoveSpeed, v[axis]);
  o.Translate(glm::vec3(v.x, 0.0f, v.y) * dt);

  // A squared speed, in pixels per reference frame: a drag of 4 pixels gives 16. MinFXSpeed is
  // compared with this square, and HitSpeed stores it, so tune both on that scale.
  const float d2 = glm::dot(d, d);
  if (Anim) Anim->SetSpeed(std::min(2.0f * d2 + 1.0f, data->MaxAnimatorSpeed));
  o.SetEulerAngles(glm::vec3(0.0f, o.EulerAngles().y + d.x * dt * 10.0f, 0.0f));
  if (TE) TE->SetEmitting(d2 > data->MinFXSpeed);
  HitSpeed = d2;
}

void Move_NoHeadBack::OnEndMove(C_InputData&) {
  if (auto* body = Owner().GetComponent<engine::RigidBody>()) body->SetKinematic(false);
  if (TE) TE->SetEmitting(false);
}

// --- The death ---

void Move_NoHeadBack::DeadFly() {
  if (ActorPM) {
    ActorPM->Owner().SetActive(true);
    ActorPM->SetState(engine::RagdollState::Dead);
  }
  // The solid capsule; the trigger volume stays (what reaches it now only plays the hit sound).
  for (const auto& c : Owner().Components())
    if (auto* col = dynamic_cast<engine::Collider*>(c.get()); col && !col->IsTrigger())
      col->SetEnabled(false);
  if (auto* body = Owner().GetComponent<engine::RigidBody>()) body->SetKinematic(true);
  // The call goes by name, so the string must match the one registered for DelayFly in
  // Move_NoHeadBackFields.
  Invoke("DelayFly", 0.1f);
  engine::RigidBody* chest = Chest();
  RunEvents::RunnerDied.Raise(chest ? &chest->Owner() : nullptr);  // the camera follows it
}

void Move_NoHeadBack::DelayFly() {
  // This slows the engine's clock, and so everything that runs on it, not just the runner.
  engine::Engine::Current().GetClock().SetTimeScale(0.3f);
  PublicDATA* data = PublicDATA::Instance();
  engine::RigidBody* chest = Chest();
  if (data && chest)
    chest->AddForce(glm::vec3(0.0f, 0.0f, 1.0f) * data->DeadFlyForce, engine::ForceMode::Force);
}

// --- The finish ---------------------------------------------------------------------------

void Move_NoHeadBack::SaveMotion() {
  engine::SceneObject& o = Owner();
  if (TE) {
    TE->SetEmitting(true);
    TE->MinVertexDistance = 3.0f;
  }
  if (auto* capsule = o.GetComponent<engine::Collider>()) capsule->SetEnabled(false);
  QoInput::SetCanInput(false);  // a drag in progress ends here (trail off, body dynamic)
  // Leaving Normal stops Frame and AfterFrame, which would otherwise push the runner forward and
  // limit its position against the tweens below.
  GameManager::GameState = GameState::SavingGirl;
  if (Anim) Anim->SetTrigger("SavePose");
  // Without a SavePos the runner tweens to where it already is, so the 2 s still pass and the next
  // stage still starts.
  const glm::vec3 to = SavePos ? SavePos->Position() : o.Position();
  const glm::quat turn = SavePos ? SavePos->Rotation() : o.Rotation();
  engine::tween::Position(o, to, 2.0f).SetEase(engine::Ease::Linear);
  engine::tween::Rotation(o, turn, 2.0f)
      .SetEase(engine::Ease::Linear)
      .OnUpdate(*this,
                [this] {
                  if (TE) TE->SetEmitting(true);  // the release at the line switched it off
                })
      .OnComplete(*this, [this] { SaveStageA(); });
}

void Move_NoHeadBack::SaveStageA() {
  engine::SceneObject& o = Owner();
  const glm::vec3 to = EndPos ? EndPos->Position() : o.Position();
  // This walk outlasts the stage that starts it. The turns over it take 0.6 s here, 1 s in
  // SaveStageB and 1.4 s in SaveStageC, 3 s together, so the win is announced 1.6 s in, while the
  // runner is still moving.
  engine::tween::Position(o, to, 3.0f).SetEase(engine::Ease::Linear);
  const glm::vec3 e = o.EulerAngles();
  engine::tween::Turn(o, glm::vec3(e.x, e.y + 180.0f, e.z), 0.6f).OnComplete(*this, [this] {
    SaveStageB();
  });
}

void Move_NoHeadBack::SaveStageB() {
  engine::SceneObject& o = Owner();
  const glm::quat turn = EndPos ? EndPos->Rotation() : o.Rotation();
  engine::tween::Rotation(o, turn, 1.0f).SetEase(engine::Ease::Linear).OnComplete(*this, [this] {
    SaveStageC();
  });
}

void Move_NoHeadBack::SaveStageC() {
  GameManager::GameState = GameState::Win;
  // The stars: how much of the crowd of the runner's colour it knocked over.
  LevelController* lc = LevelController::Instance();
  Actor* colour = Owner().GetComponent<Actor>();
  // Stored before RunWon is raised, so that its listeners find this run's stars. Without a current
  // level or an Actor on the runner there is nothing to count, and the run gets 3.
  RunScore::Stars = lc && lc->CurrentLevel() && colour
                        ? CountKnockShare(*lc->CurrentLevel(), colour->Type).Stars()
                        : 3;
  RunEvents::RunWon.Raise();  // the win panel comes
  engine::SceneObject& o = Owner();
  const glm::vec3 e = o.EulerAngles();
  engine::tween::Turn(o, glm::vec3(e.x, e.y + 180.0f, e.z), 1.4f);
}

// Scales pixels to a screen 750 wide: at a width of 1500 a pixel counts half, so a swipe across
// the same part of the screen gives the same speed. A width of 0 is taken as 1 to avoid dividing
// by zero.
float Move_NoHeadBack::SpeedPerPixel() {
  PublicDATA* data = PublicDATA::Instance();
  const int width = engine::Engine::Current().GetInput().ScreenWidth();
  if (!data) return 0.0f;
  return 750.0f / static_cast<float>(width > 0 ? width : 1) * data->MoveRadio;
}

// Leaves out the MaxMoveSpeed cap, so it holds only for drags slow enough to stay under it in
// Moving.
float Move_NoHeadBack::MetresPerPixel() {
  // The finger's pixels count per reference frame, so a pixel moves the runner as far at any
  // frame rate.
  return SpeedPerPixel() * engine::kReferenceFrameTime;
}

struct Move_NoHeadBackFields {
  static void Register(engine::TypeBuilder<Move_NoHeadBack>& type) {
    type.Field("TE", &Move_NoHeadBack::TE)
        .Field("BackLine", &Move_NoHeadBack::BackLine)
        .Field("ChestRagdoll", &Move_NoHeadBack::ChestRagdoll)
        .Field("ActorPM", &Move_NoHeadBack::ActorPM)
        .Field("HitSpeed", &Move_NoHeadBack::HitSpeed)
        .Field("SavePos", &Move_NoHeadBack::SavePos)
        .Field("EndPos", &Move_NoHeadBack::EndPos)
        .Field("Animator", &Move_NoHeadBack::Anim)
        .Method("DelayFly", &Move_NoHeadBack::DelayFly);
  }
};

TS_REGISTER_COMPONENT(Move_NoHeadBack) {
  Move_NoHeadBackFields::Register(type);
}
