#pragma once
// What UI elements draw: a list of vertices (in the element's local units, around its pivot) and
// triangles, rebuilt only when the element changes. Mesh modifiers on the element's object get
// the list after every rebuild and may rewrite it before it is drawn.
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "engine/core/component.h"

namespace engine::ui {

class RectTransform;
struct PixelImage;

struct UIVertex {
  glm::vec3 position{0.0f};
  glm::vec3 normal{0.0f, 0.0f, -1.0f};  // towards the viewer
  glm::vec4 tangent{1.0f, 0.0f, 0.0f, -1.0f};
  glm::vec4 color{1.0f};
  glm::vec2 uv{0.0f};
};

// An element's geometry. Quads are added as four vertices (bottom-left, top-left, top-right,
// bottom-right: the first and third are a diagonal) and two triangles.
class VertexList {
 public:
  size_t Count() const { return vertices_.size(); }
  void Read(size_t i, UIVertex& out) const { out = vertices_[i]; }
  void Write(size_t i, const UIVertex& v) { vertices_[i] = v; }
  void AddVertex(const UIVertex& v) { vertices_.push_back(v); }
  void AddTriangle(uint32_t a, uint32_t b, uint32_t c) {
    indices_.push_back(a);
    indices_.push_back(b);
    indices_.push_back(c);
  }
  // Appends a quad from its four corners (order as above).
  void AddQuad(const UIVertex (&quad)[4]);
  void Clear() {
    vertices_.clear();
    indices_.clear();
  }
  const std::vector<UIVertex>& Vertices() const { return vertices_; }
  std::vector<UIVertex>& Vertices() { return vertices_; }
  const std::vector<uint32_t>& Indices() const { return indices_; }

 private:
  std::vector<UIVertex> vertices_;
  std::vector<uint32_t> indices_;
};

// A component that rewrites its element's geometry after each rebuild, in component order.
class MeshModifier : public Component {
 public:
  virtual void ModifyMesh(VertexList& vh) = 0;
  // Asks the element to rebuild (call after changing the modifier's settings).
  void SetVerticesDirty();

 protected:
  void Enabled() override { SetVerticesDirty(); }
  void Disabled() override { SetVerticesDirty(); }
};

// Base of the drawn elements (images, text). Colour multiplies the element's texture.
class Graphic : public Component {
 public:
  glm::vec4 Color() const { return color_; }
  void SetColor(glm::vec4 c);
  float Alpha() const { return color_.a; }
  void SetAlpha(float a);

  RectTransform* Rect() const;

  // The geometry as drawn: rebuilt (and handed to the modifiers) when something changed.
  const VertexList& Geometry();
  void SetVerticesDirty() { dirty_ = true; }
  bool VerticesDirty() const { return dirty_; }
  // How many times the geometry was rebuilt.
  uint64_t RebuildCount() const { return rebuilds_; }

  // The texture the geometry samples: null for plain colour. Single-channel textures are
  // coverage (font atlases): colour times coverage.
  virtual const PixelImage* Texture() const { return nullptr; }

 protected:
  // Fills `vh` (already cleared) in local units around the pivot.
  virtual void Populate(VertexList& vh) = 0;

 private:
  glm::vec4 color_{1.0f};
  VertexList mesh_;
  bool dirty_ = true;
  uint64_t rebuilds_ = 0;
};

uint64_t NextPixelImageSerial();

// Pixel data for UI textures, rows bottom to top.
struct PixelImage {
  int width = 0;
  int height = 0;
  int channels = 4;  // 4: RGBA8, 1: coverage (R8)
  std::vector<uint8_t> pixels;
  uint64_t version = 1;  // bumped when the pixels change, so a renderer re-uploads
  // Tells images apart even when one is made where a freed one stood.
  uint64_t serial = NextPixelImageSerial();
};

}  // namespace engine::ui
