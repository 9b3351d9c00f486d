/*
 * Turns drag input into a heading and an animation speed, and holds two simple movers besides.
 * Pressing and releasing only flip IsBeginResetEuler; the drag handler turns the object and adds
 * speed, and AfterFrame eases both back during a normal run. Speed changes in Move go through
 * SetSpeed, which applies the cap and passes the result to the animator.
 */
#include "actors/move.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/anim/animator.h"
#include "engine/app/app.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/core/vector_text.h"
#include "engine/physics/rigid_body.h"
#include "engine/platform/log.h"
#include "levelflow/game_manager.h"
#include "levelflow/game_state.h"

void Move::SetSpeed(float value) {
  speed = std::min(value, MaxSpeed);
  if (engine::Animator* a = animator.Get()) a->SetSpeed(speed);
}

// The run starts from speed 0 whatever value the scene stored; AfterFrame then lifts it towards
// BASESPEED.
void Move::Created() {
  if (!animator)
    animator =
        engine::Ref<engine::Animator>(Owner().GetComponentInChildren<engine::Animator>(true));
  QoInput::SetCanInput(true);
  QoInput::E_OnMouseDown.Add(this, &Move::GoDash);
  QoInput::E_OnMouseUp.Add(this, &Move::GoJogging);
  QoInput::E_OnMouse.Add(this, &Move::MoveTO);
  SetSpeed(0.0f);
}

// Undoes the three Adds of Created. The events belong to QoInput and not to this object, so a
// handler added there needs its matching Remove here.
void Move::Destroyed() {
  QoInput::E_OnMouseDown.Remove(this, &Move::GoDash);
  QoInput::E_OnMouseUp.Remove(this, &Move::GoJogging);
  QoInput::E_OnMouse.Remove(this, &Move::MoveTO);
  engine::Log::Error("Cancel Event bind;");
}

void Move::GoDash(C_InputData&) {
  IsBeginResetEuler = false;
}

void Move::GoJogging(C_InputData&) {
  IsBeginResetEuler = true;
}

void Move::MoveTO(C_InputData& _Data) {
  engine::SceneObject& o = Owner();
  const glm::vec3 p = o.Position();
  const glm::vec2 total = _Data.TotalDeltaPos();
  // Only the direction matters: a drag of (30, 40) gives a point 3000 along x and 4000 along z.
  // Keeping the object's own height stops it from tilting.
  o.FaceTowards({p.x + 100.0f * total.x, p.y, p.z + 100.0f * total.y});
  const engine::Input& in = GetScene().GetEngine().GetInput();
  const glm::vec2 d = _Data.DeltaPos;
  // A finger at rest re-anchors the drag: the heading then follows only what comes after.
  if (d.x * d.x + d.y * d.y < 10.0f) _Data.MouseDownPos = in.PointerPosition();
  Timer = RESETTIMER;
  // The drag's speed on a 750 x 1334 reference screen.
  const glm::vec2 s{d.x * 750.0f / static_cast<float>(in.ScreenWidth()),
                    d.y * 1334.0f / static_cast<float>(in.ScreenHeight())};
  // The gain grows with the square of the drag: 10 reference pixels in a frame add 0.01, 100 add
  // 1.0, up to MaxSpeed.
  SetSpeed(speed + 0.0001f * (s.x * s.x + s.y * s.y));
}

void Move::AfterFrame() {
  if (GameManager::GameState != GameState::Normal) return;
  engine::SceneObject& o = Owner();
  if (IsBeginResetEuler) {
    // A yaw of 350 heads for 360 and becomes 353, while 20 heads for 0 and becomes 14; aiming at 0
    // from 350 would swing the character all the way round.
    const float y = o.EulerAngles().y;
    const float target = y > 180.0f ? 360.0f : TargetRotationY;  // back the short way
    o.SetEulerAngles({0.0f, y + (target - y) * 0.3f, 0.0f});
  }
  const float yaw = o.EulerAngles().y;
  const float rate = std::fabs(yaw - 180.0f) < 90.0f ? 0.06f : 0.03f;  // facing backward: faster
  SetSpeed(speed + (BASESPEED - speed) * rate);
}

void Move::SetNewEulerY(float EulerY) {
  Owner().SetEulerAngles({0.0f, EulerY, 0.0f});
}

void MoveUp::Frame() {
  engine::SceneObject& o = Owner();
  o.SetLocalPosition(o.LocalPosition() + glm::vec3(0.0f, 0.0f, 0.3f));
}

void Car_Move::FirstFrame() {
  if (!IsMove) return;
  engine::SceneObject& o = Owner();
  const glm::vec3 forward = o.Forward();
  engine::Log::Info(engine::VectorText(forward));
  tween = engine::tween::LocalPosition(o, o.LocalPosition() - 50.0f * forward, 4.0f)
              .SetEase(engine::Ease::Linear)
              .SetLoops(-1, engine::LoopType::Restart);
}

// With -1 loops the tween has no end of its own, so it is stopped together with the object it
// moves.
void Car_Move::Destroyed() {
  tween.Pause();
  tween.Kill();
}

struct MoveFields {
  static void Register(engine::TypeBuilder<Move>& type) {
    type.Field("Rigidbody", &Move::Rigidbody)
        .Field("animator", &Move::animator)
        .Field("speed", &Move::speed)
        .Field("MaxSpeed", &Move::MaxSpeed);
  }
};

TS_REGISTER_COMPONENT(Move) {
  MoveFields::Register(type);
}
TS_REGISTER_COMPONENT(MoveUp) {}
TS_REGISTER_COMPONENT(Car_Move) {
  type.Field("IsMove", &Car_Move::IsMove);
}
