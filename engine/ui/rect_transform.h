#pragma once
// The rectangle transform of a UI element. The element's scene object keeps its local position,
// rotation and scale (what tweens move); this component adds the rectangle: anchors in the
// parent's rectangle, a pivot, and a size. The anchored position is the offset of the pivot from
// the anchor reference point, derived from the local position, so the two always agree.
#include <glm/glm.hpp>

#include "engine/core/component.h"

namespace engine::ui {

class Graphic;

// An axis-aligned rectangle in an element's local units (origin at its pivot).
struct Rect {
  glm::vec2 min{0.0f};
  glm::vec2 size{0.0f};
  glm::vec2 Max() const { return min + size; }
  glm::vec2 Center() const { return min + size * 0.5f; }
  bool Contains(glm::vec2 p) const {
    return p.x >= min.x && p.y >= min.y && p.x <= min.x + size.x && p.y <= min.y + size.y;
  }
};

class RectTransform : public Component {
 public:
  // Anchors are fractions of the parent's rectangle (0,0 bottom-left, 1,1 top-right); equal
  // anchors pin the pivot to a point, different ones stretch the element with the parent.
  glm::vec2 AnchorMin() const { return anchor_min_; }
  glm::vec2 AnchorMax() const { return anchor_max_; }
  // Changes the anchors; the anchored position stays (the element moves with its anchor).
  void SetAnchors(glm::vec2 min, glm::vec2 max);
  glm::vec2 Pivot() const { return pivot_; }
  void SetPivot(glm::vec2 pivot);
  // The size beyond what the anchors give: the plain size when the anchors meet.
  glm::vec2 SizeDelta() const { return size_delta_; }
  void SetSizeDelta(glm::vec2 size);
  // The rectangle's actual size: the parent's size times the anchor span, plus the size delta.
  glm::vec2 Size() const;
  // The rectangle in local units, origin at the pivot.
  Rect LocalRect() const;

  glm::vec2 AnchoredPosition() const;
  void SetAnchoredPosition(glm::vec2 p);
  void SetAnchoredY(float y);
  // The pivot's place in the parent's local units that an anchored position of (0, 0) gives.
  glm::vec2 AnchorReference() const;

  // The parent's rectangle transform, or null for a root (a canvas).
  RectTransform* ParentRect() const;
  // The graphic drawn by this element, if any.
  Graphic* GetGraphic() const;

 private:
  template <typename F>
  void ChangeRect(F&& change);

  glm::vec2 anchor_min_{0.5f};
  glm::vec2 anchor_max_{0.5f};
  glm::vec2 pivot_{0.5f};
  glm::vec2 size_delta_{100.0f, 100.0f};
};

}  // namespace engine::ui
