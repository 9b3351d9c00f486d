#include "actors/finish_girl.h"

#include "engine/anim/animator.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/tween/tween.h"

void FinishGirl::FinishGirlMoveToPYPosition() {
  engine::SceneObject& girl = Owner();
  const glm::vec3 to = PYPosition ? PYPosition->Position() : girl.Position();
  // On the way she turns to face where the rescue point faces: the way she will be carried.
  if (PYPosition) engine::tween::Rotation(girl, PYPosition->Rotation(), 2.0f);
  engine::tween::Position(girl, to, 2.0f).SetEase(engine::Ease::Linear).OnComplete(*this, [this] {
    engine::SceneObject* carrier = ParentTransform.Get();
    if (!carrier) return;
    // Onto the carry point as it stands now, even if it moved during the walk, in its pose.
    Owner().SetParent(carrier, false);
    Owner().SetLocalPosition(glm::vec3(0.0f));
    Owner().SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    if (auto* a = Owner().GetComponent<engine::Animator>()) a->SetBool("IsCarried", true);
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
