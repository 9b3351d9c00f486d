/*
 * Computes UI rectangles from anchors, pivot and size delta. Size and AnchorReference climb to the
 * parent's rectangle on each call and cache nothing, while the position itself lives in the scene
 * object. Changes to anchors, pivot or size pass through ChangeRect, which records the anchored
 * positions below the element, applies the change, writes the positions back and marks resized
 * graphics for a rebuild.
 */
#include "engine/ui/rect_transform.h"

#include <vector>

#include "engine/core/fields.h"
#include "engine/core/scene_object.h"
#include "engine/ui/graphic.h"

namespace engine::ui {

// Looks at the direct parent only. An object without a RectTransform in between breaks the chain,
// and the element below it counts as a root.
RectTransform* RectTransform::ParentRect() const {
  SceneObject* p = Owner().Parent();
  return p ? p->GetComponent<RectTransform>() : nullptr;
}

Graphic* RectTransform::GetGraphic() const {
  return Owner().GetComponent<Graphic>();
}

glm::vec2 RectTransform::Size() const {
  const RectTransform* parent = ParentRect();
  const glm::vec2 parent_size = parent ? parent->Size() : glm::vec2(0.0f);
  return parent_size * (anchor_max_ - anchor_min_) + size_delta_;
}

Rect RectTransform::LocalRect() const {
  const glm::vec2 s = Size();
  // A width of 200 with a pivot of 0.25 runs from -50 to 150.
  return Rect{-pivot_ * s, s};
}

glm::vec2 RectTransform::AnchorReference() const {
  const RectTransform* parent = ParentRect();
  if (!parent) return glm::vec2(0.0f);
  const Rect pr = parent->LocalRect();
  // The point between the anchors that the pivot's fraction picks.
  const glm::vec2 a = anchor_min_ + (anchor_max_ - anchor_min_) * pivot_;
  // For a parent 800 wide with its pivot at 0.5, anchors 0 and 1 and an own pivot of 0.25 give a =
  // 0.25 and a reference of -400 + 200 = -200.
  return pr.min + pr.size * a;
}

glm::vec2 RectTransform::AnchoredPosition() const {
  return glm::vec2(Owner().LocalPosition()) - AnchorReference();
}

void RectTransform::SetAnchoredPosition(glm::vec2 p) {
  const glm::vec2 local = p + AnchorReference();
  // Keeps z, since anchoring covers only x and y.
  Owner().SetLocalPosition(glm::vec3(local, Owner().LocalPosition().z));
}

void RectTransform::SetAnchoredY(float y) {
  SetAnchoredPosition({AnchoredPosition().x, y});
}

// A change of this rectangle keeps the anchored positions of every element below it, as a layout
// would: children pinned to a corner follow the corner, stretched ones resize.
template <typename F>
void RectTransform::ChangeRect(F&& change) {
  // An element's state before the change. The raw pointers are used only until ChangeRect returns.
  struct Saved {
    RectTransform* rt;
    glm::vec2 anchored;
    glm::vec2 size;
  };
  std::vector<Saved> saved;
  auto collect = [&](auto& self, SceneObject& o) -> void {
    for (SceneObject* c : o.Children()) {
      // The walk stops at a child without a RectTransform, because nothing beneath it derives its
      // rectangle from this one.
      if (auto* rt = c->GetComponent<RectTransform>()) {
        saved.push_back({rt, rt->AnchoredPosition(), rt->Size()});
        self(self, *c);
      }
    }
  };
  // Everything must be read before change() runs: anchored positions are derived from the very
  // rectangles it alters.
  collect(collect, Owner());
  const glm::vec2 anchored = AnchoredPosition();
  const glm::vec2 old_size = Size();
  change();
  // The anchored value is the same as before, but the reference point may have moved, so the local
  // position has to be computed again.
  SetAnchoredPosition(anchored);
  if (Size() != old_size)
    if (Graphic* g = GetGraphic()) g->SetVerticesDirty();
  // If a centred parent grows from 100 to 300 wide, a child anchored to its right edge at x = -10
  // moves from local x 40 to 140.
  for (const Saved& s : saved) {  // parents before children
    s.rt->SetAnchoredPosition(s.anchored);
    // A move alone needs no rebuild, as vertices are relative to the pivot.
    if (s.rt->Size() != s.size)
      if (Graphic* g = s.rt->GetGraphic()) g->SetVerticesDirty();
  }
}

void RectTransform::SetAnchors(glm::vec2 min, glm::vec2 max) {
  ChangeRect([&] {
    anchor_min_ = min;
    anchor_max_ = max;
  });
}

void RectTransform::SetPivot(glm::vec2 pivot) {
  ChangeRect([&] { pivot_ = pivot; });
  // ChangeRect marks a graphic only when its size changes, which a new pivot does not cause, so
  // the mark is set here.
  if (Graphic* g = GetGraphic()) g->SetVerticesDirty();  // the geometry sits around the pivot
}

void RectTransform::SetSizeDelta(glm::vec2 size) {
  if (size == size_delta_) return;
  ChangeRect([&] { size_delta_ = size; });
}

namespace {
nlohmann::json Vec2Json(glm::vec2 v) {
  return nlohmann::json::array({v.x, v.y});
}
}  // namespace

TS_REGISTER_COMPONENT(RectTransform) {
  using J = nlohmann::json;
  auto vec2 = [](const J& j, FieldContext& c, glm::vec2& out) {
    // Tests the whole value before writing, so on bad input out is untouched and the callers leave
    // the element as it was.
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) {
      c.Problem("expected an array of 2 numbers");
      return false;
    }
    out = {j[0].get<float>(), j[1].get<float>()};
    return true;
  };
  // Anchors, pivot and size apply at once; the anchored position once the whole tree stands,
  // since it depends on the parent's rectangle.
  type.Field(
          "AnchorMin", "vector",
          [vec2](RectTransform& rt, const J& j, FieldContext& c) {
            glm::vec2 v;
            // Each anchor field passes the other anchor back unchanged, so the two can arrive in
            // either order.
            if (vec2(j, c, v)) rt.SetAnchors(v, rt.AnchorMax());
          },
          [](const RectTransform& rt) { return Vec2Json(rt.AnchorMin()); })
      .Field(
          "AnchorMax", "vector",
          [vec2](RectTransform& rt, const J& j, FieldContext& c) {
            glm::vec2 v;
            if (vec2(j, c, v)) rt.SetAnchors(rt.AnchorMin(), v);
          },
          [](const RectTransform& rt) { return Vec2Json(rt.AnchorMax()); })
      .Field(
          "Pivot", "vector",
          [vec2](RectTransform& rt, const J& j, FieldContext& c) {
            glm::vec2 v;
            if (vec2(j, c, v)) rt.SetPivot(v);
          },
          [](const RectTransform& rt) { return Vec2Json(rt.Pivot()); })
      .Field(
          "Size", "vector",
          [vec2](RectTransform& rt, const J& j, FieldContext& c) {
            glm::vec2 v;
            if (vec2(j, c, v)) rt.SetSizeDelta(v);
          },
          [](const RectTransform& rt) { return Vec2Json(rt.SizeDelta()); })
      .Field(
          "AnchoredPosition", "vector",
          [vec2](RectTransform& rt, const J& j, FieldContext& c) {
            glm::vec2 v;
            if (!vec2(j, c, v)) return;
            // The deferred call may run after the component is gone, so it holds a Ref and tests
            // it instead of keeping the raw reference.
            Ref<RectTransform> ref(rt);
            c.Defer([ref, v] {
              if (ref) ref->SetAnchoredPosition(v);
            });
          },
          [](const RectTransform& rt) { return Vec2Json(rt.AnchoredPosition()); });
}

}  // namespace engine::ui
