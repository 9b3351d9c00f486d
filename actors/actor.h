#pragma once
// The runner's colour: gates change it, and it decides which crowd members the runner knocks
// over (its own colour) and which kill it (every other one). Paints the runner's body.
#include "engine/core/ref.h"
#include "kit/mono_singleton.h"
#include "levelflow/npc_type.h"

namespace engine::render {
class SkinnedMeshRenderer;
}

class Actor : public MonoSingleton<Actor> {
 public:
  // The body's renderer. The humanoid builds it when the body is created, so a template cannot
  // point at it: left empty, it is looked up in the runner's subtree at first use.
  engine::Ref<engine::render::SkinnedMeshRenderer> SMR;
  NpcType Type = NpcType::None;      // the current colour
  NpcType InitType = NpcType::None;  // the colour at the start of the level (scene data)

  // Paints the body in Type: a one-element material list, an empty entry when the material is
  // missing (it draws in the "missing" colour).
  void ChangeToColor();
  // Paints the body in InitType and makes it the current colour.
  void ChangeToInitColor();

  // The body renderer (SMR, or the first skinned renderer below this object); null when none.
  engine::render::SkinnedMeshRenderer* Renderer();

 protected:
  void FirstFrame() override;

 private:
  void Paint(NpcType t);
};
