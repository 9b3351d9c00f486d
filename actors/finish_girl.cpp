/*
 * Runs a two-step hand-over: a linear tween to a goal read once at the call, then, in the tween's
 * completion, a snap onto the carrier and the parenting to it.
 */
#include "actors/finish_girl.h"

#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/tween/tween.h"

void FinishGirl::FinishGirlMoveToPYPosition() {
  engine::SceneObject& girl = Owner();
  // With no rescue point the goal is her own position, so the 2 s still pass and the attachment
  // still follows.
  const glm::vec3 to = PYPosition ? PYPosition->Position() : girl.Position();
  engine::tween::Position(girl, to, 2.0f).SetEase(engine::Ease::Linear).OnComplete(*this, [this] {
    // Looked up when the tween ends: without a carrier by then she stays at the goal, unparented.
    engine::SceneObject* carrier = ParentTransform.Get();
    if (!carrier) return;
    // Where the carrier is now, even if it moved during the walk.
    Owner().SetPosition(carrier->Position());
    Owner().SetParent(carrier, true);
  });
}

struct FinishGirlFields {
  static void Register(engine::TypeBuilder<FinishGirl>& type) {
    type.Field("PYPosition", &FinishGirl::PYPosition)
        .Field("ParentTransform", &FinishGirl::ParentTransform);
  }
};

TS_REGISTER_COMPONENT(FinishGirl) {
  FinishGirlFields::Register(type);
}
