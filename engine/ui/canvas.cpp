/*
 * Fits canvases to the screen, turns pointer presses over buttons into clicks and flattens the
 * shown elements into textured triangles for the overlay. A canvas registers with the system when
 * it is created, and the system drops references that have gone null. After input, the canvases
 * are refitted before the hit test, which relies on their current scale. Hit testing and drawing
 * walk the trees in the same order, so the button drawn last is also the one that takes the press.
 */
#include "engine/ui/canvas.h"

#include <algorithm>

#include "engine/core/fields.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/platform/input.h"
#include "engine/ui/button.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

// --- canvas ---

void Canvas::Created() {
  // FitScreen writes the canvas size into this rectangle, so it has to exist first.
  if (!Owner().GetComponent<RectTransform>()) Owner().AddComponent<RectTransform>();
  Engine& e = GetScene().GetEngine();
  e.GetSystem<UiSystem>().Add(*this);
  FitScreen(e.GetInput().ScreenWidth(), e.GetInput().ScreenHeight());
}

// The smaller ratio wins, so the reference fits whole and the other axis gets extra units: 1500 x
// 3000 pixels give ratios 2 and about 2.25, hence scale 2 and a size of 750 x 1500. Sides are
// clamped to 1 because the scale is later a divisor.
void Canvas::FitScreen(int width, int height) {
  const glm::vec2 screen(static_cast<float>(std::max(width, 1)),
                         static_cast<float>(std::max(height, 1)));
  // A landscape screen (a tablet turned, a desktop window) fits the reference turned too, so the
  // interface keeps the size the screen's shorter side gives it instead of shrinking to fit
  // the reference's height into the short side.
  const glm::vec2 reference =
      screen.x > screen.y ? glm::vec2(kReferenceSize.y, kReferenceSize.x) : kReferenceSize;
  scale_ = std::min(screen.x / reference.x, screen.y / reference.y);
  size_ = screen / scale_;
  if (auto* rt = Owner().GetComponent<RectTransform>()) {
    // The pixel conversions shift by half the size, which is right only with the pivot in the
    // middle.
    if (rt->Pivot() != glm::vec2(0.5f)) rt->SetPivot(glm::vec2(0.5f));
    rt->SetSizeDelta(size_);
  }
}

glm::mat4 Canvas::ElementToCanvas(const SceneObject& element) const {
  // The inverse is kept until the canvas's pose version changes. Storing the version plus one
  // keeps the initial 0 from matching a canvas still at version 0.
  if (world_to_canvas_version_ != Owner().PoseVersion() + 1) {
    world_to_canvas_ = glm::inverse(Owner().LocalToWorld());
    world_to_canvas_version_ = Owner().PoseVersion() + 1;
  }
  return world_to_canvas_ * element.LocalToWorld();
}

// Canvas units have their origin at the canvas's centre (its pivot).
glm::vec2 Canvas::CanvasToScreen(glm::vec2 p) const {
  // With scale 2 and size 750 x 1500, the origin maps to (375, 750) * 2 = (750, 1500), the middle
  // of the screen.
  return (p + size_ * 0.5f) * scale_;
}
glm::vec2 Canvas::ScreenToCanvas(glm::vec2 px) const {
  return px / scale_ - size_ * 0.5f;
}

glm::vec2 Canvas::LocalToScreen(const RectTransform& element, glm::vec2 local) const {
  const glm::vec4 p = ElementToCanvas(element.Owner()) * glm::vec4(local, 0.0f, 1.0f);
  return CanvasToScreen(glm::vec2(p));
}

glm::vec2 Canvas::ScreenCenter(const RectTransform& element) const {
  return LocalToScreen(element, element.LocalRect().Center());
}

bool Canvas::ContainsScreenPoint(const RectTransform& element, glm::vec2 pixel) const {
  const glm::mat4 m = ElementToCanvas(element.Owner());
  // Elements are flat: intersect the pointer's ray (along z) with the element's plane.
  const glm::vec2 c = ScreenToCanvas(pixel);
  // Moving the ray into the element's space lets a rotated or tilted element be tested against its
  // plain local rectangle. The direction has w = 0, so translation does not affect it.
  const glm::mat4 inv = glm::inverse(m);
  const glm::vec4 o = inv * glm::vec4(c, 0.0f, 1.0f);
  const glm::vec4 d = inv * glm::vec4(0.0f, 0.0f, 1.0f, 0.0f);
  if (std::abs(d.z) < 1e-6f) return false;  // seen edge-on
  // Solves o.z + t * d.z = 0, the element's plane: o.z = 6 and d.z = -2 give t = 3.
  const float t = -o.z / d.z;
  return element.LocalRect().Contains(glm::vec2(o) + glm::vec2(d) * t);
}

// Has no fields to load: BuildDrawList looks only for the component's place among the elements.
TS_REGISTER_COMPONENT(EffectsLayer) {}

TS_REGISTER_COMPONENT(Canvas) {
  type.Field(
      "SortOrder", "int",
      [](Canvas& c, const nlohmann::json& j, FieldContext& ctx) {
        if (!j.is_number_integer()) return ctx.Problem("expected int");
        c.SetSortOrder(j.get<int>());
      },
      [](const Canvas& c) -> nlohmann::json { return c.SortOrder(); });
}

// --- system ---

namespace {
// Gives the script player the pixel at a named element's centre. When there is no engine, UI
// system, shown element or canvas above it, the result is false and centre is left untouched.
bool ResolveClick(std::string_view name, glm::vec2& centre) {
  Engine* e = Engine::CurrentOrNull();
  UiSystem* ui = e ? e->FindSystem<UiSystem>() : nullptr;
  RectTransform* rt = ui ? ui->FindShown(name) : nullptr;
  Canvas* canvas = rt ? UiSystem::CanvasOf(rt->Owner()) : nullptr;
  if (!canvas) return false;
  centre = canvas->ScreenCenter(*rt);
  return true;
}
}  // namespace

UiSystem::UiSystem(Engine& engine) : engine_(engine) {
  ScriptPlayer::SetClickResolver(&ResolveClick);
}

UiSystem::~UiSystem() {
  for (const Uploaded& u : textures_) render::Overlay::DestroyTexture(u.id);
}

void UiSystem::Add(Canvas& c) {
  canvases_.emplace_back(c);
}

// Each call rebuilds live_ and returns a reference to it, so a loop over the result must not call
// this, ButtonAt or FindShown.
const std::vector<Canvas*>& UiSystem::Canvases() {
  canvases_.erase(
      std::remove_if(canvases_.begin(), canvases_.end(), [](const Ref<Canvas>& c) { return !c; }),
      canvases_.end());
  live_.clear();
  for (auto& c : canvases_)
    if (c->IsActiveAndEnabled()) live_.push_back(c.Get());
  // Insertion sort: stable, and unlike std::stable_sort it needs no buffer.
  for (size_t i = 1; i < live_.size(); ++i)
    for (size_t j = i; j > 0 && live_[j - 1]->SortOrder() > live_[j]->SortOrder(); --j)
      std::swap(live_[j - 1], live_[j]);
  return live_;
}

// The search starts at the element itself and goes upwards, so the nearest canvas wins.
Canvas* UiSystem::CanvasOf(const SceneObject& element) {
  for (const SceneObject* o = &element; o; o = o->Parent())
    if (auto* c = o->GetComponent<Canvas>()) return c;
  return nullptr;
}

namespace {
// Visits the shown elements under `o` in draw order (parents before children, siblings in order).
template <typename F>
void Walk(SceneObject& o, F&& fn) {
  // An inactive object hides its whole subtree, so the walk stops here.
  if (!o.ActiveInHierarchy()) return;
  fn(o);
  for (SceneObject* c : o.Children()) Walk(*c, fn);
}
}  // namespace

Button* UiSystem::ButtonAt(glm::vec2 pixel) {
  Button* hit = nullptr;
  for (Canvas* canvas : Canvases())
    Walk(canvas->Owner(), [&](SceneObject& o) {
      auto* b = o.GetComponent<Button>();
      auto* rt = o.GetComponent<RectTransform>();
      // Interactable is not tested here, so a button that cannot click still shields those beneath
      // it.
      if (b && rt && b->IsEnabled() && canvas->ContainsScreenPoint(*rt, pixel)) hit = b;
    });
  return hit;  // the last one drawn is on top
}

RectTransform* UiSystem::FindShown(std::string_view name) {
  RectTransform* found = nullptr;
  for (Canvas* canvas : Canvases())
    Walk(canvas->Owner(), [&](SceneObject& o) {
      // A match without a RectTransform leaves found null, and the search goes on to later objects
      // of the same name.
      if (!found && o.Name() == name) found = o.GetComponent<RectTransform>();
    });
  return found;
}

void UiSystem::AfterInput() {
  Input& in = engine_.GetInput();
  for (Canvas* c : Canvases()) c->FitScreen(in.ScreenWidth(), in.ScreenHeight());
  const bool down = in.PointerDown(), up = in.PointerUp(), held = in.PointerHeld();
  const glm::vec2 at = in.PointerPosition();
  // Release clears pressing_, so its old value is saved here to claim the frame of the release as
  // well.
  bool claim = pressing_;
  // The frame's events in order: a release before a new press when the pointer is held again.
  if (up && (!down || held)) Release(at);
  if (down) {
    Press(at);
    claim = claim || pressing_;
  }
  // Down and up without held is a tap inside one frame. The press has to run first, or the release
  // would find no pressed button.
  if (up && down && !held) Release(at);
  if (claim || pressing_) in.ClaimPointer();
}

void UiSystem::Press(glm::vec2 pixel) {
  Button* b = ButtonAt(pixel);
  // The press counts for claiming the pointer even when the button cannot click; pressed_ is set
  // only for one that can.
  pressing_ = b != nullptr;
  pressed_ = b && b->Interactable() ? Ref<Button>(b) : Ref<Button>();
}

void UiSystem::Release(glm::vec2 pixel) {
  // The press state is cleared before the listeners run, so they find no press pending. The button
  // is checked again because it may have been destroyed, disabled or covered since the press, and
  // a release elsewhere must not click.
  Ref<Button> b = pressed_;
  pressed_.Reset();
  pressing_ = false;
  if (b && b->Interactable() && b->IsActiveAndEnabled() && ButtonAt(pixel) == b.Get())
    b->OnClick().Raise();
}

// The result refers to draw_, which is reused, so it holds only until the next call.
const ScreenDrawList& UiSystem::BuildDrawList() {
  draw_.Clear();
  for (Canvas* canvas : Canvases()) {
    // Graphics are gathered before any geometry is built, because a mesh modifier may destroy
    // elements and so disturb a walk in progress.
    graphics_.clear();
    Walk(canvas->Owner(), [&](SceneObject& o) {
      for (auto& c : o.Components())
        if (c->Alive() && c->IsEnabled()) {
          if (auto* g = dynamic_cast<Graphic*>(c.get()))
            graphics_.push_back(g);
          else if (dynamic_cast<EffectsLayer*>(c.get()))
            graphics_.push_back(nullptr);  // the effects' place
        }
    });
    for (Graphic* g : graphics_) {
      if (!g) {
        if (draw_.effects_batch == SIZE_MAX) draw_.effects_batch = draw_.batches.size();
        continue;
      }
      if (!g->Alive()) continue;  // destroyed by an earlier element's mesh modifier
      const VertexList& vh = g->Geometry();
      if (vh.Indices().empty()) continue;
      const glm::mat4 m = canvas->ElementToCanvas(g->Owner());
      const auto base = static_cast<uint32_t>(draw_.vertices.size());
      for (const UIVertex& v : vh.Vertices()) {
        const glm::vec4 p = m * glm::vec4(v.position, 1.0f);
        draw_.vertices.push_back({canvas->CanvasToScreen(glm::vec2(p)), v.uv, v.color});
      }
      // Only neighbours in draw order can share a batch. Textures A, A, B, A need three, since
      // merging the last A into the first batch would draw it under B.
      const PixelImage* tex = g->Texture();
      if (draw_.batches.empty() || draw_.batches.back().texture != tex ||
          draw_.effects_batch == draw_.batches.size())
        draw_.batches.push_back({tex, static_cast<uint32_t>(draw_.indices.size()), 0});
      // Mesh indices start at 0, so they are shifted past the vertices already in the list: after
      // a quad of four, 0, 1, 2 become 4, 5, 6.
      for (uint32_t i : vh.Indices()) draw_.indices.push_back(base + i);
      draw_.batches.back().index_count += static_cast<uint32_t>(vh.Indices().size());
    }
  }
  return draw_;
}

// Textures are matched by the image's serial, as an address may be reused by another image. The
// version tells whether the pixels have changed since the upload.
uint32_t UiSystem::TextureFor(const PixelImage* image) {
  using render::Overlay;
  if (!image) return Overlay::kWhite;
  // One channel uploads as R8; any other count is taken as RGBA8, so those pixels need four bytes
  // each.
  auto upload = [image] {
    return Overlay::CreateTexture(
        image->width, image->height,
        image->channels == 1 ? Overlay::Format::R8 : Overlay::Format::RGBA8, image->pixels.data());
  };
  for (Uploaded& u : textures_) {
    if (u.serial != image->serial) continue;
    if (u.version != image->version) {
      // New pixels of the same shape replace the old ones; a new size or format needs a new
      // texture.
      if (u.channels == image->channels &&
          Overlay::TextureSize(u.id) == glm::ivec2(image->width, image->height)) {
        Overlay::UpdateTexture(u.id, image->pixels.data());
      } else {
        Overlay::DestroyTexture(u.id);
        u.id = upload();
        u.channels = image->channels;
      }
      u.version = image->version;
    }
    return u.id;
  }
  textures_.push_back({image->serial, image->version, upload(), image->channels});
  return textures_.back().id;
}

void UiSystem::Render() {
  const ScreenDrawList& dl = BuildDrawList();
  for (size_t k = 0; k < dl.batches.size(); ++k) {
    const ScreenBatch& b = dl.batches[k];
    if (k == dl.effects_batch) render::Overlay::MarkEffects();
    triangles_.clear();
    // The overlay is given plain vertices, so the indices are expanded: first index 6 and count 6
    // read indices 6 to 11.
    for (uint32_t i = b.first_index; i < b.first_index + b.index_count; ++i) {
      const ScreenVertex& v = dl.vertices[dl.indices[i]];
      triangles_.push_back({v.position, v.uv, v.color});
    }
    render::Overlay::Draw(TextureFor(b.texture), triangles_);
  }
}

}  // namespace engine::ui
