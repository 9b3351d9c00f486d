#include "actors/knock_burst.h"

#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/render/material.h"
#include "engine/render/particles.h"

void KnockBurst::Created() {
  registered = engine::Ref<KnockBurst>(this);
}

void KnockBurst::At(const glm::vec3& where, NpcType colour) {
  KnockBurst* self = registered.Get();
  if (!self || !self->Owner().ActiveInHierarchy()) return;
  auto* ps = self->Owner().GetComponent<engine::render::ParticleSystem>();
  if (!ps) return;
  ++self->bursts;
  self->Owner().SetPosition(where);
  // The member's own colour and a lighter one: the bits read as pieces of its paint.
  glm::vec4 c(1.0f);
  if (const auto m = engine::render::LoadMaterial(NpcTypeName(colour))) c = m->Colour();
  c.a = 1.0f;
  if (ps->Colours.size() != 2) ps->Colours.resize(2);  // sized once, at the first knock
  ps->Colours[0] = c;
  ps->Colours[1] = glm::vec4(glm::mix(glm::vec3(c), glm::vec3(1.0f), 0.55f), 1.0f);
  ps->Emit(self->Count);
}

TS_REGISTER_COMPONENT(KnockBurst) {
  type.Field("Count", &KnockBurst::Count);
}
