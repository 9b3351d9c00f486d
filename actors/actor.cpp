/*
 * Keeps the body's material in step with the runner's colour. Both repaint calls end in Paint,
 * which gets the renderer from Renderer and does nothing when there is none; ActorTrigger writes
 * Type first and then calls ChangeToColor.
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

SkinnedMeshRenderer* Actor::Renderer() {
  // A failed search leaves SMR empty, so the next call searches again.
  if (!SMR) {
    std::vector<SkinnedMeshRenderer*> found;
    Owner().GetComponentsInChildren(found);
    if (!found.empty()) SMR = engine::Ref<SkinnedMeshRenderer>(found.front());
  }
  return SMR.Get();
}

void Actor::Paint(NpcType t) {
  if (SkinnedMeshRenderer* r = Renderer())
    r->SetMaterials({engine::render::LoadMaterial(NpcTypeName(t))});
}

TS_REGISTER_COMPONENT(Actor) {
  type.Field("SMR", &Actor::SMR).Field("Type", &Actor::Type).Field("InitType", &Actor::InitType);
}
