/*
 * Draws the shape for an object's colour on one or two child objects. FirstFrame builds them
 * switched off; AfterFrame then compares the current colour and the setting with the stored shape_
 * and on_, and calls Show only on a difference. FindColour settles where the colour comes from,
 * while a member's or runner's Type is read afresh through that source, so recolouring needs no
 * call to this component.
 */
#include "actors/colour_mark.h"

#include <glm/gtc/quaternion.hpp>
#include <string_view>

#include "actors/actor.h"
#include "actors/actor_npc_ragdoll.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/platform/log.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "levelflow/game_settings.h"

using engine::render::MarkShape;

namespace {

constexpr std::string_view kGatePrefix = "ColGate_";
constexpr const char* kMarkNames[2] = {"ColourMark", "ColourMarkBack"};

// Searches depth first: a child's whole subtree comes before its next sibling, and the first match
// in that order wins. The starting object itself is not tested.
engine::SceneObject* FindBelow(engine::SceneObject& o, std::string_view name) {
  for (engine::SceneObject* c : o.Children()) {
    if (c->Name() == name) return c;
    if (engine::SceneObject* f = FindBelow(*c, name)) return f;
  }
  return nullptr;
}

}  // namespace

MarkShape MarkShapeOf(NpcType t) {
  switch (t) {
    case NpcType::Red:
      return MarkShape::Triangle;
    case NpcType::Blue:
      return MarkShape::Circle;
    case NpcType::Yellow:
      return MarkShape::Square;
    case NpcType::White:
      return MarkShape::Cross;
    case NpcType::None:
      break;
  }
  return MarkShape::None;
}

void ColourMark::FindColour() const {
  found_ = true;
  engine::SceneObject& o = Owner();
  member_ = engine::Ref<Actor_Npc_Ragdoll>(o.GetComponent<Actor_Npc_Ragdoll>());
  // A crowd member component on the object takes precedence, and the runner is then not looked
  // for. The gate name counts only when neither is found.
  runner_ = engine::Ref<Actor>(member_ ? nullptr : o.GetComponentInParent<Actor>());
  named_ = NpcType::None;
  const std::string& name = o.Name();
  // "ColGate_Blue" leaves "Blue" for the lookup; a rest that is no colour leaves named_ at None,
  // which shows no mark.
  if (name.starts_with(kGatePrefix))
    if (auto t = NpcTypeFromName(std::string_view(name).substr(kGatePrefix.size()))) named_ = *t;
}

NpcType ColourMark::Colour() const {
  // Lets the colour be asked for before the first frame, when Build has not yet run.
  if (!found_) FindColour();
  if (member_) return member_->Type;
  if (runner_) return runner_->Type;
  return named_;
}

bool ColourMark::Shown() const {
  return on_;
}

void ColourMark::FirstFrame() {
  Build();
  // Build leaves the marks off, so this first comparison shows any that are due.
  AfterFrame();
}

void ColourMark::Build() {
  FindColour();
  built_ = true;
  engine::SceneObject* anchor = &Owner();
  if (!Bone.empty()) {
    anchor = FindBelow(Owner(), Bone);
    if (!anchor) {
      engine::Log::Warning("ColourMark on \"" + Owner().Path() + "\": no bone \"" + Bone +
                           "\" below it: the mark sits on the object itself");
      anchor = &Owner();
    }
  }
  const engine::render::MaterialPtr material = engine::render::LoadMaterial("Mark");
  if (!material)
    engine::Log::Error("ColourMark on \"" + Owner().Path() +
                       "\": no material \"Mark\": the marks draw in the missing colour");
  for (int side = 0; side < (BothSides ? 2 : 1); ++side) {
    // A copy of a marked object brings its marks along: take them over.
    engine::SceneObject* m = nullptr;
    for (engine::SceneObject* c : anchor->Children())
      if (c->Name() == kMarkNames[side]) m = c;
    if (!m) {
      // Off until it shows: its renderer then wakes once, when the mark first shows.
      m = &Owner().GetScene().CreateObject(kMarkNames[side], anchor);
      m->SetActive(false);
    }
    glm::vec3 at = Offset;
    // With the default offset the second mark sits at z -0.16, and the negative z also turns it to
    // face back.
    if (side == 1) at.z = -at.z;
    m->SetLocalPosition(at);
    // The mark's face looks along +Z: turned about Y to look back when its z is negative.
    m->SetLocalRotation(at.z < 0.0f ? glm::angleAxis(glm::pi<float>(), glm::vec3(0, 1, 0))
                                    : glm::quat(1, 0, 0, 0));
    m->SetLocalScale(glm::vec3(Size, Size, 1.0f));
    auto* r = m->GetComponent<engine::render::MeshRenderer>();
    if (!r) r = &m->AddComponent<engine::render::MeshRenderer>();
    r->SetMaterial(material);
    r->cast_shadows = false;
    // A mark taken over from a copied object may still be on; switching it off makes it agree with
    // on_ = false below.
    if (m->ActiveSelf()) m->SetActive(false);
    marks_[static_cast<size_t>(side)] = engine::Ref<engine::SceneObject>(m);
    renderers_[static_cast<size_t>(side)] = engine::Ref<engine::render::MeshRenderer>(r);
  }
  // These must describe the marks as just built, since AfterFrame acts only when the wanted shape
  // or visibility differs from them.
  shape_ = MarkShape::None;
  on_ = false;
}

void ColourMark::AfterFrame() {
  if (!built_) return;
  const MarkShape shape = MarkShapeOf(Colour());
  // A colour without a shape hides the marks even when the setting is on.
  const bool on = GameSettings::Current().ColourMarks && shape != MarkShape::None;
  if (shape != shape_ || on != on_) Show(shape, on);
}

void ColourMark::Show(MarkShape shape, bool on) {
  shape_ = shape;
  on_ = on;
  for (size_t i = 0; i < marks_.size(); ++i) {
    // With BothSides off the second entry was never filled and is skipped.
    if (!marks_[i]) continue;
    // The mesh is set before the object is switched on, so a mark does not appear with its
    // previous shape.
    if (renderers_[i]) renderers_[i]->SetMesh(engine::render::MarkMesh(shape));
    marks_[i]->SetActive(on);
  }
}

TS_REGISTER_COMPONENT(ColourMark) {
  type.Field("Bone", &ColourMark::Bone)
      .Field("Offset", &ColourMark::Offset)
      .Field("Size", &ColourMark::Size)
      .Field("BothSides", &ColourMark::BothSides);
}
