/*
 * Rebuilds UI geometry lazily: setters and modifiers only raise a dirty flag, and the next call to
 * Geometry() refills the vertex list and passes it through the enabled modifiers on the same
 * object.
 */
#include "engine/ui/graphic.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

uint64_t NextPixelImageSerial() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

void VertexList::AddQuad(const UIVertex (&quad)[4]) {
  const auto base = static_cast<uint32_t>(vertices_.size());
  for (const UIVertex& v : quad) vertices_.push_back(v);
  AddTriangle(base, base + 1, base + 2);
  AddTriangle(base + 2, base + 3, base);
}

void MeshModifier::SetVerticesDirty() {
  if (Graphic* g = Owner().GetComponent<Graphic>()) g->SetVerticesDirty();
}

void Graphic::SetColor(glm::vec4 c) {
  if (c == color_) return;
  color_ = c;
  dirty_ = true;
}

void Graphic::SetAlpha(float a) {
  glm::vec4 c = color_;
  c.a = a;
  SetColor(c);
}

RectTransform* Graphic::Rect() const {
  return Owner().GetComponent<RectTransform>();
}

const VertexList& Graphic::Geometry() {
  if (!dirty_) return mesh_;
  // Cleared before the work, so a change made by Populate or a modifier raises it again and the
  // next call rebuilds.
  dirty_ = false;
  ++rebuilds_;
  mesh_.Clear();
  Populate(mesh_);
  // The safe walk: a modifier may add or destroy components of the element.
  Owner().ForEachComponent([this](Component& c) {
    // A disabled modifier is skipped here; its Disabled() has already asked for the rebuild that
    // drops its effect.
    if (!c.IsActiveAndEnabled()) return;
    if (auto* m = dynamic_cast<MeshModifier*>(&c)) m->ModifyMesh(mesh_);
  });
  return mesh_;
}

}  // namespace engine::ui
