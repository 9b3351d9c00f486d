// The SDL window: a portrait, resizable, high-DPI GL 3.3 core window, its events turned into the
// engine's input, background handling, present and screenshots. Registered as the app's window
// factory when this library loads.
#include <SDL.h>
#include <epoxy/gl.h>

#include <stb/stb_image_write.h>
#include <atomic>
#include <cerrno>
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

// Kept at file scope because the event filter is a plain function registered with null user data.
// It is atomic since SDL may run the filter on another thread than the one that reads it in
// Paused().
std::atomic<bool> g_background{false};

// App lifecycle events must be handled as they are raised: the OS may stop the app right after.
// They stay in the queue too, so the sound's event watch sees them.
int AppEventFilter(void*, SDL_Event* e) {
  switch (e->type) {
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
      g_background = true;
      return 1;
    case SDL_APP_WILLENTERFOREGROUND:
    case SDL_APP_DIDENTERFOREGROUND:
      g_background = false;
      return 1;
    default:
      return 1;
  }
}

class SdlWindow final : public AppWindow {
 public:
  // Only options are copied here. SDL is first touched in Open, so an object whose Open failed can
  // be destroyed at any stage.
  SdlWindow(Engine& engine, const AppOptions& opt) : engine_(engine) {
    for (const Screenshot& s : opt.screenshots) shots_.push_back(s.frame);
    fixed_screen_ = opt.screen_given;
  }

  // Each thing acquired is recorded in its member at once (video_, window_, context_). After an
  // early return false, the destructor undoes just the steps that succeeded.
  bool Open(const AppOptions& opt) {
#if defined(__linux__) && !defined(__ANDROID__)
    // Without a display SDL would fall back to an invisible offscreen window: say so instead.
    // An offscreen window asked for by name (SDL_VIDEODRIVER=offscreen) is still made.
    const char* driver = SDL_getenv("SDL_VIDEODRIVER");
    // A variable that is set but empty counts as no driver, just as an unset one does.
    if ((!driver || !*driver) && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) {
      Log::Warning(
          "no display (DISPLAY and WAYLAND_DISPLAY are unset): run from a desktop session, pass "
          "--headless, or set SDL_VIDEODRIVER=offscreen for an invisible window");
      return false;
    }
#endif
    SDL_SetHint(SDL_HINT_ORIENTATIONS, "Portrait");
    // Otherwise SDL also reports a touch as a made-up mouse event, and one tap would reach the
    // engine twice. Pump drops events marked SDL_TOUCH_MOUSEID as well.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      Log::Warning(std::string("the window cannot open: ") + SDL_GetError());
      return false;
    }
    video_ = true;
    // The GL attributes have to be set before the window is created, because SDL reads them when
    // it makes the window and its context.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    int w = 540, h = 960;
    if (opt.screen_given) {
      w = opt.screen_width;
      h = opt.screen_height;
    }
    window_ =
        SDL_CreateWindow(Hooks().program.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                         h, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
      Log::Warning(std::string("the window cannot open: ") + SDL_GetError());
      return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
      Log::Warning(std::string("no OpenGL 3.3 context: ") + SDL_GetError());
      return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    SetGpuContextLive(true);
    // No vsync is normal on some drivers (-1): the frame loop then runs free.
    if (SDL_GL_SetSwapInterval(1) != 0) SDL_GL_SetSwapInterval(0);
    SDL_SetEventFilter(AppEventFilter, nullptr);
    // This must come before UpdateSize, which uses renderer_ without a null check. The call gives
    // the renderer and the input their sizes before any resize event has arrived.
    renderer_ = &RenderSystem::Of(engine_);
    UpdateSize();
    Log::Info(std::string("renderer: ") + reinterpret_cast<const char*>(glGetString(GL_RENDERER)) +
              ", OpenGL " + reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    return true;
  }

  // Teardown runs in reverse order of Open: GPU objects go while their context still exists, then
  // the context, the window, and last the event filter and SDL's subsystems.
  ~SdlWindow() override {
    // The engine may have dropped its render system before the window goes. The stored pointer is
    // used only if the engine still holds that same system.
    if (renderer_ && engine_.FindSystem<RenderSystem>() == renderer_) renderer_->ReleaseGpu();
    if (context_) {
      SetGpuContextLive(false);
      SDL_GL_DeleteContext(context_);
    }
    if (window_) SDL_DestroyWindow(window_);
    if (video_) {
      SDL_SetEventFilter(nullptr, nullptr);
      SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
  }

  // Drains the whole SDL queue, appending pointer and key events to the frame in arrival order.
  // quit is only ever raised here, so the caller must clear it.
  void Pump(InputFrame& frame, bool& quit) override {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          quit = true;
          break;
        case SDL_WINDOWEVENT:
          switch (e.window.event) {
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_HIDDEN:
              minimised_ = true;
              break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_MAXIMIZED:
              minimised_ = false;
              break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
              unfocused_ = true;
              break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
              unfocused_ = false;
              break;
            // SDL can send both events for one resize. UpdateSize just reads the current sizes
            // again, so running it twice does no harm.
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESIZED:
              UpdateSize();
              break;
            default:
              break;
          }
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
          if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
          frame.pointer.push_back(
              {e.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::Kind::Down : PointerEvent::Kind::Up,
               FromWindow(e.button.x, e.button.y)});
          break;
        // Moves are passed on whether or not a button is held.
        case SDL_MOUSEMOTION:
          if (e.motion.which == SDL_TOUCH_MOUSEID) break;
          frame.pointer.push_back({PointerEvent::Kind::Move, FromWindow(e.motion.x, e.motion.y)});
          break;
        case SDL_FINGERDOWN:
          if (finger_active_) break;  // one finger steers; the others are ignored
          finger_active_ = true;
          finger_ = e.tfinger.fingerId;
          frame.pointer.push_back({PointerEvent::Kind::Down, FromTouch(e.tfinger.x, e.tfinger.y)});
          break;
        case SDL_FINGERMOTION:
          // finger_ means something only while finger_active_ is set; a finger id alone does not
          // tell whether that finger is down.
          if (finger_active_ && e.tfinger.fingerId == finger_)
            frame.pointer.push_back(
                {PointerEvent::Kind::Move, FromTouch(e.tfinger.x, e.tfinger.y)});
          break;
        case SDL_FINGERUP:
          if (finger_active_ && e.tfinger.fingerId == finger_) {
            finger_active_ = false;
            frame.pointer.push_back({PointerEvent::Kind::Up, FromTouch(e.tfinger.x, e.tfinger.y)});
          }
          break;
        case SDL_KEYDOWN:
          if (e.key.keysym.sym == SDLK_ESCAPE) quit = true;  // the desktop's way out
          // Auto-repeat is dropped, so a held key counts as one press. Escape also lands in this
          // list besides raising quit.
          if (!e.key.repeat) frame.keys_down.emplace_back(SDL_GetKeyName(e.key.keysym.sym));
          break;
        default:
          break;
      }
    }
    // Done after the loop, so focus lost and regained within one batch of events does not suspend
    // the renderer.
    if (renderer_) renderer_->SetSuspended(Paused());
  }

  bool Paused() const override {
    // The three causes are kept apart: regaining focus does not resume a window that is still
    // minimised or in the background.
    return g_background || minimised_ || unfocused_;
  }

  // frame_ starts at -1, so the first call is frame 0 and a screenshot asked for at frame 0 takes
  // the first picture. Frames are counted while paused too.
  void Present() override {
    ++frame_;
    if (!renderer_) return;
    renderer_->FinishFrame();
    for (long s : shots_)
      if (s == frame_) {
        int w = 0, h = 0;
        // This comes before the swap, after which GL leaves the back buffer undefined. There is
        // one pixel buffer, so a second capture replaces one not yet saved.
        captured_ = renderer_->ReadPixels(pixels_, w, h);
        shot_w_ = w;
        shot_h_ = h;
      }
    if (!Paused()) SDL_GL_SwapWindow(window_);
  }

  // Writes the picture Present captured, if one is waiting; otherwise it reads the pixels now.
  bool SaveScreenshot(const std::string& path) override {
    if (!captured_ && renderer_) captured_ = renderer_->ReadPixels(pixels_, shot_w_, shot_h_);
    if (!captured_) {
      Log::Error("screenshot " + path + ": nothing was rendered");
      return false;
    }
    // GL's rows run bottom to top; a PNG's top to bottom.
    const size_t row = static_cast<size_t>(shot_w_) * 4;
    std::vector<uint8_t> flipped(pixels_.size());
    // With 3 rows, row 0 of the file is taken from row 2 of the buffer, row 1 from row 1 and row 2
    // from row 0.
    for (int y = 0; y < shot_h_; ++y)
      std::memcpy(&flipped[static_cast<size_t>(y) * row],
                  &pixels_[static_cast<size_t>(shot_h_ - 1 - y) * row], row);
    // The capture is used up even if writing fails below, so the next call reads fresh pixels.
    captured_ = false;
    // Cleared so that an error left by an earlier call is not reported. If it is still 0 after a
    // failure, the message blames the encoder.
    errno = 0;
    if (!stbi_write_png(path.c_str(), shot_w_, shot_h_, 4, flipped.data(), static_cast<int>(row))) {
      Log::Error("screenshot " + path + ": cannot write the file: " +
                 (errno ? std::strerror(errno) : "the PNG encoder failed"));
      return false;
    }
    Log::Info("screenshot written: " + path);
    return true;
  }

 private:
  // The two sizes differ on a high-DPI display: a window of 540x960 points may have 1080x1920
  // pixels. Mouse events come in points, drawing is done in pixels.
  void UpdateSize() {
    int dw = 0, dh = 0, ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    SDL_GetWindowSize(window_, &ww, &wh);
    // At least 1 in each direction, because FromWindow divides by points_ and a window may report
    // a size of 0.
    drawable_ = {std::max(dw, 1), std::max(dh, 1)};
    points_ = {std::max(ww, 1), std::max(wh, 1)};
    renderer_->SetDrawableSize(drawable_.x, drawable_.y);
    // With a screen size given in the options the input keeps that size, and pointer positions are
    // scaled to it instead of to the drawable.
    if (!fixed_screen_) engine_.GetInput().SetScreenSize(drawable_.x, drawable_.y);
  }
  // Pointer positions are pixels of the engine's screen with the origin at the bottom-left.
  glm::vec2 ScreenSize() const {
    const Input& in = engine_.GetInput();
    return {static_cast<float>(in.ScreenWidth()), static_cast<float>(in.ScreenHeight())};
  }
  // The half point aims at the middle of the clicked point. With 540x960 points and a 1080x1920
  // screen, a click at (0, 0), the top left, gives (1, 1919).
  glm::vec2 FromWindow(int x, int y) const {
    const glm::vec2 s = ScreenSize();
    return {(static_cast<float>(x) + 0.5f) * s.x / static_cast<float>(points_.x),
            s.y - (static_cast<float>(y) + 0.5f) * s.y / static_cast<float>(points_.y)};
  }
  // SDL gives touches as fractions of the window from its top left. On a 1080x1920 screen (0.5,
  // 0.25) becomes (540, 1440).
  glm::vec2 FromTouch(float x, float y) const {
    const glm::vec2 s = ScreenSize();
    return {x * s.x, (1.0f - y) * s.y};
  }

  Engine& engine_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  RenderSystem* renderer_ = nullptr;
  bool video_ = false;
  bool fixed_screen_ = false;
  bool minimised_ = false, unfocused_ = false;
  bool finger_active_ = false;
  SDL_FingerID finger_ = 0;
  glm::ivec2 drawable_{1, 1}, points_{1, 1};
  long frame_ = -1;
  std::vector<long> shots_;
  std::vector<uint8_t> pixels_;
  int shot_w_ = 0, shot_h_ = 0;
  bool captured_ = false;
};

}  // namespace

// When Open fails, returning drops w, and its destructor cleans up whatever had been made by then.
std::unique_ptr<AppWindow> MakeWindow(Engine& engine, const AppOptions& opt) {
  auto w = std::make_unique<SdlWindow>(engine, opt);
  if (!w->Open(opt)) return nullptr;
  return w;
}

}  // namespace engine::render
