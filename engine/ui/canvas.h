#pragma once
// The canvas: the root of a UI tree, laid out in units of a reference resolution (750 x 1334)
// scaled to fit the screen, and the UI system that handles pointer presses on buttons and draws
// every canvas after the 3D scene.
#include <glm/glm.hpp>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/render/overlay.h"
#include "engine/ui/graphic.h"

namespace engine::ui {

class Button;
class RectTransform;

class Canvas : public Component {
 public:
  static constexpr glm::vec2 kReferenceSize{750.0f, 1334.0f};

  // Screen pixels per canvas unit: the largest scale at which the reference size fits.
  float ScaleFactor() const { return scale_; }
  // The canvas's size in its units: the whole screen, at least the reference size.
  glm::vec2 Size() const { return size_; }
  // Fits the canvas to a screen size in pixels (the UI system calls this every frame).
  void FitScreen(int width, int height);

  // Later canvases draw over earlier ones; equal orders keep creation order.
  int SortOrder() const { return sort_order_; }
  void SetSortOrder(int order) { sort_order_ = order; }

  // Conversions between screen pixels (origin bottom-left) and an element's local units.
  glm::mat4 ElementToCanvas(const SceneObject& element) const;
  glm::vec2 CanvasToScreen(glm::vec2 canvas_point) const;
  glm::vec2 ScreenToCanvas(glm::vec2 pixel) const;
  glm::vec2 LocalToScreen(const RectTransform& element, glm::vec2 local) const;
  // The screen-pixel centre of an element's rectangle.
  glm::vec2 ScreenCenter(const RectTransform& element) const;
  bool ContainsScreenPoint(const RectTransform& element, glm::vec2 pixel) const;

 protected:
  void Created() override;

 private:
  float scale_ = 1.0f;
  glm::vec2 size_ = kReferenceSize;
  int sort_order_ = 0;
  mutable glm::mat4 world_to_canvas_{1.0f};
  mutable uint64_t world_to_canvas_version_ = 0;  // pose version + 1 it was made for
};

// A vertex of the screen pass: pixels, bottom-left origin.
struct ScreenVertex {
  glm::vec2 position;
  glm::vec2 uv;
  glm::vec4 color;
};

// One draw of the screen pass: a run of indices sharing a texture (null: plain colour).
struct ScreenBatch {
  const PixelImage* texture;
  uint32_t first_index;
  uint32_t index_count;
};

struct ScreenDrawList {
  std::vector<ScreenVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<ScreenBatch> batches;
  void Clear() {
    vertices.clear();
    indices.clear();
    batches.clear();
  }
};

class UiSystem : public System {
 public:
  SystemSlot Slot() const override { return SystemSlot::Ui; }
  explicit UiSystem(Engine& engine);
  ~UiSystem() override;

  void Add(Canvas& c);
  // The live canvases in draw order.
  const std::vector<Canvas*>& Canvases();

  // Step 1: fits the canvases to the screen, then turns pointer presses and releases over
  // buttons into clicks. A press that lands on a shown button is claimed (with the frames up to
  // its release), so the game's drag input never sees it.
  void AfterInput() override;
  void Render() override;

  // The topmost shown, enabled button whose rectangle holds the screen point; null if none.
  Button* ButtonAt(glm::vec2 pixel);
  // The first shown UI element of that name, in canvas and tree order; null if none.
  RectTransform* FindShown(std::string_view name);
  // The canvas an element is drawn on; null if it is not under one.
  static Canvas* CanvasOf(const SceneObject& element);

  // Everything shown, in draw order, as screen-pixel triangles (rebuilds what changed).
  const ScreenDrawList& BuildDrawList();

 private:
  void Press(glm::vec2 pixel);
  void Release(glm::vec2 pixel);

  Engine& engine_;
  std::vector<Ref<Canvas>> canvases_;
  std::vector<Canvas*> live_;
  Ref<Button> pressed_;
  bool pressing_ = false;  // the current press landed on a button
  ScreenDrawList draw_;
  std::vector<Graphic*> graphics_;
  // Textures uploaded to the renderer's overlay, by image.
  struct Uploaded {
    uint64_t serial;
    uint64_t version;
    uint32_t id;
    int channels;
  };
  std::vector<Uploaded> textures_;
  std::vector<render::OverlayVertex> triangles_;
  uint32_t TextureFor(const PixelImage* image);
};

}  // namespace engine::ui
