#pragma once
// A colour's shape beside the colour, so that no level needs colour vision alone: Red has a
// triangle, Blue a circle, Yellow a square, White a cross (None has none). ColourMark puts the
// mark of its object's colour on a bone (a crowd member's or the runner's chest) or on the
// object itself (a gate's glass), and changes it whenever the colour changes: a crowd member's
// Type (the recolouring wave), the runner's Actor.Type (a gate), a gate's name "ColGate_<Colour>".
// The player's "ColourMarks" setting shows or hides every mark.
//
//   Body                 ColourMark {"Bone": "Chest", "Offset": [0, 0.03, 0.16], "Size": 0.3}
//     Hips/Spine/Chest
//       ColourMark       made here: MeshRenderer with the shape's mesh and "Mark" material
#include <array>
#include <glm/glm.hpp>
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/render/marks.h"
#include "levelflow/npc_type.h"

class Actor;
class Actor_Npc_Ragdoll;

namespace engine {
class SceneObject;
namespace render {
class MeshRenderer;
}
}  // namespace engine

// The shape that stands for a colour.
engine::render::MarkShape MarkShapeOf(NpcType t);

class ColourMark : public engine::Component {
 public:
  // The bone object (by name, anywhere below this object) the mark sits on; empty: this object.
  std::string Bone = "Chest";
  // The mark's centre from the bone; it faces outwards along the offset's z (forward when
  // positive, back when negative).
  glm::vec3 Offset{0.0f, 0.03f, 0.16f};
  float Size = 0.3f;  // across, in metres
  // A second mark on the other side (z mirrored), for an object seen from both ways.
  bool BothSides = false;

  // The colour the mark shows now: the crowd member's Type, the runner's, or the gate's name.
  NpcType Colour() const;
  engine::render::MarkShape Shape() const { return shape_; }
  // Whether the marks are drawn (the setting is on and the colour has a shape).
  bool Shown() const;
  // The mark objects (one, or two with BothSides); empty before the first frame.
  const std::array<engine::Ref<engine::SceneObject>, 2>& Marks() const { return marks_; }

 protected:
  void FirstFrame() override;
  void AfterFrame() override;

 private:
  void Build();
  void FindColour() const;
  void Show(engine::render::MarkShape shape, bool on);

  // Where the colour is read, found on first use.
  mutable engine::Ref<Actor_Npc_Ragdoll> member_;
  mutable engine::Ref<Actor> runner_;
  mutable NpcType named_ = NpcType::None;  // a gate's colour, from its name
  mutable bool found_ = false;

  std::array<engine::Ref<engine::SceneObject>, 2> marks_;
  std::array<engine::Ref<engine::render::MeshRenderer>, 2> renderers_;
  engine::render::MarkShape shape_ = engine::render::MarkShape::None;
  bool on_ = false;
  bool built_ = false;
};
