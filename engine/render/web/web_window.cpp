// The browser's window: a WebGL 2 context on the page's canvas (#canvas), the page's mouse,
// touch and key events turned into the engine's input, the hidden tab as the background, and
// screenshots. The page's style sheet sizes the canvas (portrait, scaled to the page); the
// drawing buffer follows its CSS size times the device pixel ratio. Registered as the app's
// window factory when this library loads, as the SDL window is on the desktop.
#include <GLES3/gl3.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/app.h"
#include "engine/core/engine.h"
#include "engine/platform/log.h"
#include "engine/render/gpu.h"
#include "engine/render/render_system.h"
#include "engine/render/window.h"

namespace engine::render {

namespace {

constexpr const char* kCanvas = "#canvas";
// Drawing-buffer pixels per CSS pixel at most: sharper than this costs fill rate on phones for
// little gain.
constexpr double kMaxPixelRatio = 2.0;

// The canvas's position on the page (CSS pixels), for events that arrive on the window.
EM_JS(void, ts_canvas_rect, (double* out), {
  const c = document.querySelector('#canvas');
  const r = c ? c.getBoundingClientRect() : {left : 0, top : 0, width : 1, height : 1};
  HEAPF64[out >> 3] = r.left;
  HEAPF64[(out >> 3) + 1] = r.top;
  HEAPF64[(out >> 3) + 2] = r.width;
  HEAPF64[(out >> 3) + 3] = r.height;
});

// SDL's name for a key (what the game's key checks use): "W", "=", "Space", "Left", "F3"...
std::string KeyName(const EmscriptenKeyboardEvent& e) {
  const std::string key = e.key;
  if (key.size() == 1) {
    if (key == " ") return "Space";
    char c = key[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return std::string(1, c);
  }
  static const std::pair<const char*, const char*> kNames[] = {
      {"ArrowLeft", "Left"},      {"ArrowRight", "Right"},  {"ArrowUp", "Up"},
      {"ArrowDown", "Down"},      {"Enter", "Return"},      {"Escape", "Escape"},
      {"Backspace", "Backspace"}, {"Tab", "Tab"},           {"Delete", "Delete"},
      {"Shift", "Left Shift"},    {"Control", "Left Ctrl"}, {"Alt", "Left Alt"},
  };
  for (const auto& [web, sdl] : kNames)
    if (key == web) return sdl;
  return key;  // "F1".."F12" and the rest read the same
}

class WebWindow final : public AppWindow {
 public:
  WebWindow(Engine& engine, const AppOptions& opt) : engine_(engine) {
    for (const Screenshot& s : opt.screenshots) shots_.push_back(s.frame);
    fixed_screen_ = opt.screen_given;
  }

  bool Open() {
    EmscriptenWebGLContextAttributes a;
    emscripten_webgl_init_context_attributes(&a);
    a.majorVersion = 2;
    a.minorVersion = 0;
    a.alpha = EM_FALSE;
    a.depth = EM_FALSE;  // the renderer draws into its own framebuffers
    a.stencil = EM_FALSE;
    a.antialias = EM_FALSE;
    a.premultipliedAlpha = EM_FALSE;
    a.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    context_ = emscripten_webgl_create_context(kCanvas, &a);
    if (context_ <= 0) {
      Log::Warning("no WebGL 2 context on the page's canvas (error " + std::to_string(context_) +
                   ")");
      context_ = 0;
      return false;
    }
    emscripten_webgl_make_context_current(context_);
    SetGpuContextLive(true);
    renderer_ = &RenderSystem::Of(engine_);

    emscripten_set_mousedown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, OnMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, OnMouse);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, OnMouse);
    emscripten_set_touchstart_callback(kCanvas, this, EM_FALSE, OnTouch);
    emscripten_set_touchmove_callback(kCanvas, this, EM_FALSE, OnTouch);
    emscripten_set_touchend_callback(kCanvas, this, EM_FALSE, OnTouch);
    emscripten_set_touchcancel_callback(kCanvas, this, EM_FALSE, OnTouch);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, OnKey);
    emscripten_set_visibilitychange_callback(this, EM_FALSE, OnVisibility);
    emscripten_set_webglcontextlost_callback(kCanvas, this, EM_FALSE, OnContextLost);
    EmscriptenVisibilityChangeEvent v;
    if (emscripten_get_visibility_status(&v) == EMSCRIPTEN_RESULT_SUCCESS) hidden_ = v.hidden;

    UpdateSize();
    Log::Info(std::string("renderer: ") + reinterpret_cast<const char*>(glGetString(GL_RENDERER)) +
              ", " + reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    return true;
  }

  ~WebWindow() override {
    emscripten_html5_remove_all_event_listeners();
    if (renderer_ && engine_.FindSystem<RenderSystem>() == renderer_) renderer_->ReleaseGpu();
    if (context_) {
      SetGpuContextLive(false);
      emscripten_webgl_destroy_context(context_);
    }
  }

  void Pump(InputFrame& frame, bool&) override {
    UpdateSize();
    for (PointerEvent& e : pending_) frame.pointer.push_back(e);
    for (std::string& k : keys_) frame.keys_down.push_back(std::move(k));
    pending_.clear();
    keys_.clear();
    if (renderer_) renderer_->SetSuspended(Paused());
  }

  // A hidden tab gets no animation frames at all; a page that merely lost the focus plays on.
  bool Paused() const override { return hidden_ || lost_; }

  void Present() override {
    ++frame_;
    if (!renderer_) return;
    renderer_->FinishFrame();
    // The browser shows the drawing buffer once this animation frame returns, and clears it
    // after: a screenshot reads it now.
    for (long s : shots_)
      if (s == frame_) captured_ = renderer_->ReadPixels(pixels_, shot_w_, shot_h_);
  }

  bool SaveScreenshot(const std::string& path) override {
    if (!captured_) {
      Log::Error("screenshot " + path + ": nothing was rendered");
      return false;
    }
    const size_t row = static_cast<size_t>(shot_w_) * 4;
    std::vector<uint8_t> flipped(pixels_.size());
    for (int y = 0; y < shot_h_; ++y)
      std::memcpy(&flipped[static_cast<size_t>(y) * row],
                  &pixels_[static_cast<size_t>(shot_h_ - 1 - y) * row], row);
    captured_ = false;
    if (!stbi_write_png(path.c_str(), shot_w_, shot_h_, 4, flipped.data(), static_cast<int>(row))) {
      Log::Error("screenshot " + path + ": cannot write the file");
      return false;
    }
    Log::Info("screenshot written: " + path + " (in the page's file system)");
    return true;
  }

 private:
  // The drawing buffer follows the canvas's CSS size times the pixel ratio.
  void UpdateSize() {
    double css_w = 0, css_h = 0;
    emscripten_get_element_css_size(kCanvas, &css_w, &css_h);
    const double ratio = std::clamp(emscripten_get_device_pixel_ratio(), 1.0, kMaxPixelRatio);
    const int w = std::max(1, static_cast<int>(std::lround(css_w * ratio)));
    const int h = std::max(1, static_cast<int>(std::lround(css_h * ratio)));
    if (w == drawable_w_ && h == drawable_h_) return;
    drawable_w_ = w;
    drawable_h_ = h;
    emscripten_set_canvas_element_size(kCanvas, w, h);
    renderer_->SetDrawableSize(w, h);
    if (!fixed_screen_) engine_.GetInput().SetScreenSize(w, h);
    Log::Info("canvas: " + std::to_string(w) + "x" + std::to_string(h) + " pixels (" +
              std::to_string(static_cast<int>(css_w)) + "x" +
              std::to_string(static_cast<int>(css_h)) + " CSS, ratio " +
              std::to_string(ratio).substr(0, 4) + ")");
  }

  // Page coordinates (CSS pixels from the viewport's top-left) to the engine's screen pixels
  // (origin bottom-left); false when outside the canvas.
  bool ToScreen(double client_x, double client_y, glm::vec2& out) const {
    double r[4];
    ts_canvas_rect(r);
    const double u = (client_x - r[0]) / std::max(r[2], 1.0);
    const double v = (client_y - r[1]) / std::max(r[3], 1.0);
    const Input& in = engine_.GetInput();
    out = {static_cast<float>(u * in.ScreenWidth()),
           static_cast<float>((1.0 - v) * in.ScreenHeight())};
    return u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0;
  }

  static EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void* self_) {
    auto* self = static_cast<WebWindow*>(self_);
    glm::vec2 p;
    const bool inside = self->ToScreen(e->clientX, e->clientY, p);
    switch (type) {
      case EMSCRIPTEN_EVENT_MOUSEDOWN:
        if (e->button != 0 || !inside) return EM_FALSE;
        self->mouse_held_ = true;
        self->pending_.push_back({PointerEvent::Kind::Down, p});
        return EM_TRUE;
      case EMSCRIPTEN_EVENT_MOUSEUP:
        if (e->button != 0 || !self->mouse_held_) return EM_FALSE;
        self->mouse_held_ = false;
        self->pending_.push_back({PointerEvent::Kind::Up, p});
        return EM_TRUE;
      case EMSCRIPTEN_EVENT_MOUSEMOVE:
        if (!inside && !self->mouse_held_) return EM_FALSE;
        self->pending_.push_back({PointerEvent::Kind::Move, p});
        return EM_FALSE;
      default:
        return EM_FALSE;
    }
  }

  // One finger steers; the others are ignored. Handling the touch (true) stops the browser from
  // also sending the mouse events it makes up from touches, and from scrolling or zooming.
  static EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void* self_) {
    auto* self = static_cast<WebWindow*>(self_);
    for (int i = 0; i < e->numTouches; ++i) {
      const EmscriptenTouchPoint& t = e->touches[i];
      if (!t.isChanged) continue;
      glm::vec2 p;
      self->ToScreen(t.clientX, t.clientY, p);
      if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
        if (self->finger_active_) continue;
        self->finger_active_ = true;
        self->finger_ = t.identifier;
        self->pending_.push_back({PointerEvent::Kind::Down, p});
      } else if (self->finger_active_ && t.identifier == self->finger_) {
        if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
          self->pending_.push_back({PointerEvent::Kind::Move, p});
        } else {
          self->finger_active_ = false;
          self->pending_.push_back({PointerEvent::Kind::Up, p});
        }
      }
    }
    return EM_TRUE;
  }

  static EM_BOOL OnKey(int, const EmscriptenKeyboardEvent* e, void* self_) {
    if (e->repeat) return EM_FALSE;
    static_cast<WebWindow*>(self_)->keys_.push_back(KeyName(*e));
    return EM_FALSE;  // the page keeps its own keys (reload, devtools...)
  }

  static EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* self_) {
    static_cast<WebWindow*>(self_)->hidden_ = e->hidden;
    return EM_FALSE;
  }

  static EM_BOOL OnContextLost(int, const void*, void* self_) {
    Log::Error("the WebGL context was lost: nothing more is drawn until the page reloads");
    static_cast<WebWindow*>(self_)->lost_ = true;
    SetGpuContextLive(false);
    return EM_TRUE;
  }

  Engine& engine_;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_ = 0;
  RenderSystem* renderer_ = nullptr;
  bool fixed_screen_ = false;
  bool hidden_ = false, lost_ = false;
  bool mouse_held_ = false;
  bool finger_active_ = false;
  long finger_ = 0;
  std::vector<PointerEvent> pending_;
  std::vector<std::string> keys_;
  int drawable_w_ = 0, drawable_h_ = 0;
  long frame_ = -1;
  std::vector<long> shots_;
  std::vector<uint8_t> pixels_;
  int shot_w_ = 0, shot_h_ = 0;
  bool captured_ = false;
};

}  // namespace

std::unique_ptr<AppWindow> MakeWindow(Engine& engine, const AppOptions& opt) {
  auto w = std::make_unique<WebWindow>(engine, opt);
  if (!w->Open()) return nullptr;
  return w;
}

}  // namespace engine::render
