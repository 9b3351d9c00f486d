#pragma once
// The renderer: a system of the frame loop that draws the scene in Render() (frame step 8,
// never headless) and animates particles and trails in Animate() (step 6, headless too).
// Frame: shadow map from the sun -> sky, opaque batches (instanced: one draw per mesh and
// material, skinned ones with a bone palette per instance), trails, particles, transparent
// batches into an off-screen image -> the camera's post pass onto the window -> the 2D overlay
// at present.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/render_lists.h"

namespace engine::render {

struct RenderStats {
  int draw_calls = 0;
  int64_t triangles = 0;
  int instances = 0;        // renderers drawn (after culling)
  int palettes = 0;         // of which skinned: a bone palette built for each, none for the rest
  double cpu_ms = 0.0;      // CPU time of the last frame's drawing (render + present)
  double prepare_ms = 0.0;  // of which gathering, culling, batching and laying out matrices
};

class RenderSystem : public System {
 public:
  SystemSlot Slot() const override { return SystemSlot::Render; }
  explicit RenderSystem(Engine& engine);
  ~RenderSystem() override;

  static RenderSystem& Of(Engine& engine) { return engine.GetSystem<RenderSystem>(); }
  RenderLists& Lists() { return lists_; }
  Engine& GetEngine() const { return engine_; }

  void Animate(float dt) override;
  void Render() override;
  void Summarise(nlohmann::json& summary) const override;

  // The window's side: the drawable size in pixels, and the end of a frame (draws the overlay
  // into the window's framebuffer; the window then reads back and swaps).
  void SetDrawableSize(int w, int h);
  glm::ivec2 DrawableSize() const { return {width_, height_}; }
  void FinishFrame();
  // Reads the window's framebuffer (RGBA, rows bottom to top). False without a context.
  bool ReadPixels(std::vector<uint8_t>& rgba, int& w, int& h);
  // Frees every GL object (the window calls this before its context goes).
  void ReleaseGpu();

  const RenderStats& Stats() const { return stats_; }
  // The CPU side of drawing a frame without GL (the view, culling, bone palettes, batches and
  // their matrices), as Render() does it before its first draw: for headless cost figures.
  // Returns the renderers it would draw; Prepared() has its other figures (palettes).
  int Prepare();
  const RenderStats& Prepared() const { return building_; }
  bool DebugOverlay() const { return debug_overlay_; }
  void SetDebugOverlay(bool on) { debug_overlay_ = on; }
  // Multisampling of the scene image (0 or 1: off). Read when the image is (re)made.
  void SetSamples(int samples) { samples_ = samples; }
  // Stops drawing while the app is in the background.
  void SetSuspended(bool on) { suspended_ = on; }

  struct Gl;    // the GL objects (render_system.cpp)
  struct View;  // one frame's camera, sun and batch split (render_system.cpp)

 private:
  // The scene image, pass by pass (render_system.cpp, in this order).
  void DrawScene();
  void SetUpView(View& v);
  void GatherAndCull(View& v);
  void Gather(View& v);  // the CPU side: culling, palettes, batches, matrices laid out
  void UploadMatrices(View& v);
  void ShadowPass(const View& v);
  void OpaquePass(const View& v);   // the sky, then opaque batches
  void EffectsPass(const View& v);  // trails and particles
  void TransparentPass(const View& v);
  void PostPass(const View& v);
  // Particle systems drawn over the interface, with the scene's last camera (in FinishFrame).
  void OverInterfacePass();
  // Draws the colour vertices and indices gathered in the scratch lists with the colour program
  // (the caller sets blending and depth).
  void DrawColourBatch(const glm::mat4& view_proj);
  void DrawDebugOverlay();

  Engine& engine_;
  RenderLists lists_;
  std::unique_ptr<Gl> gl_;
  RenderStats stats_;
  RenderStats building_;
  double total_cpu_ms_ = 0.0;
  int64_t frames_ = 0;
  int width_ = 540, height_ = 960;
  int samples_ = 4;
  bool debug_overlay_ = false;
  bool suspended_ = false;
  bool rendered_ = false;  // Render ran since the last FinishFrame
};

}  // namespace engine::render
