/*
 * Keeps the runner's body material in step with its colour: both repaint calls go through Paint,
 * which takes the renderer from Renderer and does nothing when there is none.
 */
#include "actors/actor.h"

#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"

using engine::render::SkinnedMeshRenderer;

void Actor::FirstFrame() {
  Type = InitType;  // the scene's material stands: no repaint
}

void Actor::ChangeToColor() {
  Paint(Type);
}

void Actor::ChangeToInitColor() {
  Paint(InitType);
  Type = InitType;
}

// A failed search is not remembered, so each call looks again until the renderer exists.
SkinnedMeshRenderer* Actor::Renderer() {
  if (!SMR) {
    if (auto* r = Owner().GetComponentInChildren<SkinnedMeshRenderer>())
      SMR = engine::Ref<SkinnedMeshRenderer>(r);
  }
  return SMR.Get();
}

void Actor::Paint(NpcType t) {
  if (SkinnedMeshRenderer* r = Renderer())
    r->SetMaterial(engine::render::LoadMaterial(NpcTypeName(t)));  // reuses the list
}

TS_REGISTER_COMPONENT(Actor) {
  type.Field("SMR", &Actor::SMR).Field("Type", &Actor::Type).Field("InitType", &Actor::InitType);
}
