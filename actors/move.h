#pragma once
// The second runner controller: the character steers by turning. While the finger is down it
// faces the direction of the drag and the drag's speed raises its animation speed; after the
// release it swings back to straight ahead while its speed settles at 0.8. It never moves the
// character: travel comes from the animation. Two small movers live beside it.
#include "engine/core/ref.h"
#include "engine/tween/tween.h"
#include "kit/mono_singleton.h"
#include "kit/qo_input.h"

namespace engine {
class Animator;
class RigidBody;
}  // namespace engine

class Move : public MonoSingleton<Move> {
 public:
  float MaxSpeed = 3.0f;
  static constexpr float TargetRotationY = 0.0f;
  static constexpr float RESETTIMER = 0.4f;
  static constexpr float BASESPEED = 0.8f;

  float Speed() const { return speed; }
  // Stores min(value, MaxSpeed) (no lower bound) and plays the animation at that speed.
  void SetSpeed(float value);

  void GoDash(C_InputData& _Data);
  void GoJogging(C_InputData& _Data);
  void SetNewEulerY(float EulerY);

  bool ResettingEuler() const { return IsBeginResetEuler; }

 protected:
  void Created() override;
  void AfterFrame() override;
  void Destroyed() override;

 private:
  friend struct MoveFields;
  void MoveTO(C_InputData& _Data);

  engine::Ref<engine::RigidBody> Rigidbody;  // declared for the scene; the code never uses it
  // The character's animator; when the scene leaves it empty, the first one on this object or
  // below it.
  engine::Ref<engine::Animator> animator;
  float speed = 0.8f;
  float Timer = 0.4f;
  bool IsBeginResetEuler = false;
};

// Pushes its object forward by 0.3 units of its parent's space every frame (per frame, so the
// speed follows the frame rate).
class MoveUp : public engine::Component {
 protected:
  void Frame() override;
};

// Drives its object 50 units backward along its facing over 4 s, again and again, when IsMove
// is set.
class Car_Move : public engine::Component {
 public:
  bool IsMove = false;

 protected:
  void FirstFrame() override;
  void Destroyed() override;

 private:
  engine::Tween tween;
};
