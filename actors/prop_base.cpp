/*
 * Starts the particle burst, if there is one, and then switches the prop's object off; the prop is
 * not destroyed.
 */
#include "actors/prop_base.h"

#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/render/particles.h"

void Prop_TT::BeEat() {
  if (EF) EF->Play(true);
  Owner().SetActive(false);
}

struct Prop_TTFields {
  static void Register(engine::TypeBuilder<Prop_TT>& type) { type.Field("EF", &Prop_TT::EF); }
};

TS_REGISTER_COMPONENT(Prop_TT) {
  Prop_TTFields::Register(type);
  type.Method("BeEat", &Prop_TT::BeEat);
}
