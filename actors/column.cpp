/*
 * Topples a column or a lamp when an object tagged "Player" enters its trigger. A column's trigger
 * reports to the Column on its parent, a lamp handles its own; both end in ToppleSetPiece, which
 * frees the body and starts the turn.
 */
#include "actors/column.h"

#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/tween/tween.h"

void ToppleSetPiece(engine::SceneObject& piece, int target_rotate, bool is_left) {
  // The body is optional: a piece without one is still turned by the tween.
  if (auto* body = piece.GetComponent<engine::RigidBody>()) body->SetKinematic(false);
  // A TargetRotate of 90 gives a roll of -90 with IsLeft and 90 without.
  const float roll = static_cast<float>(is_left ? -target_rotate : target_rotate);
  engine::tween::LocalRotation(piece, glm::vec3(0.0f, 180.0f, roll), 2.0f)
      .SetEase(engine::Ease::InCirc);
}

void Column::BeginFallDown() {
  ToppleSetPiece(Owner(), TargetRotate, IsLeft);
}

void ColumnTirgger::TriggerEntered(engine::Collider& other) {
  if (!other.Owner().CompareTag("Player")) return;
  // Only the direct parent is asked, so the trigger object must sit immediately below the column.
  if (engine::SceneObject* parent = Owner().Parent())
    if (auto* column = parent->GetComponent<Column>()) column->BeginFallDown();
}

void Lamp::TriggerEntered(engine::Collider& other) {
  if (other.Owner().CompareTag("Player")) ToppleSetPiece(Owner(), TargetRotate, IsLeft);
}

TS_REGISTER_COMPONENT(Column) {
  type.Field("TargetRotate", &Column::TargetRotate)
      .Field("IsLeft", &Column::IsLeft)
      .Method("BeginFallDown", &Column::BeginFallDown);
}

TS_REGISTER_COMPONENT(ColumnTirgger) {}

TS_REGISTER_COMPONENT(Lamp) {
  type.Field("TargetRotate", &Lamp::TargetRotate)
      .Field("IsLeft", &Lamp::IsLeft)
      .Field("TriggerCollider", &Lamp::TriggerCollider);
}
