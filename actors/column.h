#pragma once
// Set pieces beside the track that topple across it when the runner passes: a column (with its
// trigger on a child object) and a lamp (trigger on itself). Kinematic until then; toppling
// hands the piece to physics and turns it, as local Euler angles, to (0, 180, +-TargetRotate)
// over 2 s (in-circ). With that end yaw a positive roll lays the piece toward world +X, so
// pieces on the left of the track (x < 0) keep IsLeft false and pieces on the right set it.
#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class BoxCollider;
class Collider;
class SceneObject;
}  // namespace engine

// Starts a piece's fall: its own body becomes dynamic and a 2 s tween turns it.
void ToppleSetPiece(engine::SceneObject& piece, int target_rotate, bool is_left);

class Column : public engine::Component {
 public:
  int TargetRotate = 90;  // degrees of the fall
  bool IsLeft = false;    // falls the other way (a negative roll)

  void BeginFallDown();
};

// On the column's child: the runner entering it topples the column (each entry starts a new
// toppling tween; nothing stops one already running).
class ColumnTirgger : public engine::Component {
 public:
  void TriggerEntered(engine::Collider& other) override;
};

class Lamp : public engine::Component {
 public:
  int TargetRotate = 75;
  bool IsLeft = false;
  engine::Ref<engine::BoxCollider> TriggerCollider;  // the trigger box; scene data only

  void TriggerEntered(engine::Collider& other) override;
};
