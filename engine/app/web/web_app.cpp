// The run in a browser: the browser's animation frames drive the frames (main returns at once
// and the run lives on), and the page gets two small hooks for tools and tests:
//   ts_summary()        the run's summary line as it stands (JSON text);
//   ts_ui_centre(name)  "[x, y, width, height]": where a click on that shown UI element lands,
//                       in the engine's screen pixels (origin bottom-left), or "null".
#include <emscripten/emscripten.h>

#include <glm/glm.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/app/app.h"
#include "engine/core/engine.h"
#include "engine/platform/input.h"
#include "engine/platform/log.h"

namespace engine {

namespace {

AppRun* g_run = nullptr;  // the page's one run; lives as long as the page
std::string g_text;       // the hooks' last answer (read by the page before the next call)

// performance.now() counts from the page's navigation start.
EM_JS(double, ts_page_ms, (), { return performance.now(); });
EM_JS(void, ts_first_frame, (double ms), {
  Module['tsFirstFrameMs'] = ms;
  if (Module['onFirstFrame']) Module['onFirstFrame'](ms);
});
EM_JS(void, ts_run_ended, (const char* summary), {
  Module['tsSummary'] = UTF8ToString(summary);
  if (Module['onRunEnded']) Module['onRunEnded'](Module['tsSummary']);
});

void Frame() {
  if (!g_run->Step()) {
    emscripten_cancel_main_loop();
    const nlohmann::json s = g_run->Summary();
    g_run->Finish();
    g_text = s.dump();
    ts_run_ended(g_text.c_str());
    return;
  }
  if (g_run->Frame() == 1) {
    const double ms = ts_page_ms();
    Log::Info("first frame " + std::to_string(static_cast<long>(ms)) + " ms after the page opened");
    ts_first_frame(ms);
  }
}

}  // namespace

void UseBrowserLoop(AppHooks& hooks) {
  hooks.run_loop = [](std::unique_ptr<AppRun> run) {
    g_run = run.release();
    // 0 frames a second: one frame per animation frame. Main returns; the runtime stays.
    emscripten_set_main_loop(Frame, 0, 0);
    return 0;
  };
}

}  // namespace engine

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* ts_summary() {
  engine::g_text = engine::g_run ? engine::g_run->Summary().dump() : "null";
  return engine::g_text.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* ts_ui_centre(const char* name) {
  glm::vec2 c(0.0f);
  engine::Engine* e = engine::Engine::CurrentOrNull();
  if (!e || !name || !engine::ScriptPlayer::ResolveClick(name, c)) {
    engine::g_text = "null";
  } else {
    const engine::Input& in = e->GetInput();
    engine::g_text = nlohmann::json::array({c.x, c.y, in.ScreenWidth(), in.ScreenHeight()}).dump();
  }
  return engine::g_text.c_str();
}
}
