/*
 * Takes the program from its arguments to its exit code. The options become an engine
 * configuration, the setup hooks run once the engine and any window exist, and each turn of the
 * loop hands the engine one input frame and one time step. With a window the step is measured;
 * without one it is the fixed --dt. The frame limit, a quit, a signal or an input failure ends the
 * loop, and each still leads to the JSON summary on standard output.
 */
#include "engine/platform/app.h"

#include <SDL.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/core/guarded.h"
#include "engine/platform/files.h"
#include "engine/platform/log.h"

namespace engine {

// Built on the first call, so hooks can be added even from static initialisers, whatever order
// those run in.
AppHooks& Hooks() {
  static AppHooks hooks;
  return hooks;
}

std::string UsageText() {
  return "usage: " + Hooks().program +
         " [--headless] [--frames N] [--dt S] [--screen WxH] [--input FILE]\n"
         "       [--assets DIR] [--scene FILE] [--data-dir DIR] [--log FILE] [--seed N]\n"
         "       [--screenshot FRAME:FILE.png]...\n";
}

namespace {

// The whole text must be consumed: "12x", "+5", " 5" and an empty string all throw, as does a
// number too large for T.
template <typename T>
T Number(const std::string& flag, const std::string& v) {
  T out{};
  auto r = std::from_chars(v.data(), v.data() + v.size(), out);
  if (r.ec != std::errc() || r.ptr != v.data() + v.size())
    throw UsageError(flag + ": '" + v + "' is not a valid number");
  return out;
}

// The handler only sets this flag; the loop tests it between frames, so the current frame
// finishes.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
  g_stop = 1;
}

}  // namespace

AppOptions ParseCommandLine(int argc, const char* const* argv, bool* help) {
  AppOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Moves i on to the value, so the loop does not read it as an option; call it once per flag.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError(a + " needs a value");
      return argv[++i];
    };
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--frames") {
      o.frames = Number<long>(a, value());
      if (o.frames < 0) throw UsageError("--frames must be 0 or more");
    } else if (a == "--dt") {
      o.dt = Number<double>(a, value());
      // Written as a negated range so that NaN, which from_chars accepts, is refused too.
      if (!(o.dt > 0.0 && o.dt <= 1.0)) throw UsageError("--dt must be in (0, 1] seconds");
    } else if (a == "--screen") {
      const std::string v = value();
      const size_t x = v.find('x');
      if (x == std::string::npos) throw UsageError("--screen: expected WxH, got '" + v + "'");
      o.screen_width = Number<int>(a, v.substr(0, x));
      o.screen_height = Number<int>(a, v.substr(x + 1));
      if (o.screen_width <= 0 || o.screen_height <= 0 || o.screen_width > 16384 ||
          o.screen_height > 16384)
        throw UsageError("--screen: sizes must be 1..16384");
      o.screen_given = true;
    } else if (a == "--input") {
      o.input_file = value();
    } else if (a == "--assets") {
      o.assets_dir = value();
    } else if (a == "--scene") {
      o.scene_file = value();
    } else if (a == "--data-dir") {
      o.data_dir = value();
    } else if (a == "--log") {
      o.log_file = value();
    } else if (a == "--seed") {
      o.seed = Number<uint64_t>(a, value());
    } else if (a == "--screenshot") {
      const std::string v = value();
      // Split at the first colon, so the path may hold others: "30:out.png" gives frame 30 and
      // "out.png".
      const size_t c = v.find(':');
      if (c == std::string::npos || c + 1 >= v.size())
        throw UsageError("--screenshot: expected FRAME:FILE.png, got '" + v + "'");
      o.screenshots.push_back({Number<long>(a, v.substr(0, c)), v.substr(c + 1)});
    } else if (a == "--help" || a == "-h") {
      // Parsing goes on after this, so a bad option later in the line still throws.
      if (help) *help = true;
    } else {
      throw UsageError("unknown option '" + a + "'");
    }
  }
  return o;
}

int RunApp(int argc, const char* const* argv) {
  const std::string& me = Hooks().program;
  Files::SetAppName(Hooks().organisation, me);
  AppOptions opt;
  InputScript script;
  bool help = false;
  try {
    opt = ParseCommandLine(argc, argv, &help);
    if (help) {
      std::cout << UsageText();
      return 0;
    }
    if (!opt.input_file.empty()) script = InputScript::Load(opt.input_file);
  } catch (const std::exception& e) {
    std::cerr << me << ": " << e.what() << "\n" << UsageText();
    return 2;
  }

  try {
    if (!opt.log_file.empty()) Log::SetFile(opt.log_file);
    if (!opt.data_dir.empty()) Files::SetDataDir(opt.data_dir);
  } catch (const std::exception& e) {
    std::cerr << me << ": " << e.what() << "\n";
    return 1;
  }

  EngineConfig cfg;
  cfg.headless = opt.headless;
  cfg.screen_width = opt.screen_width;
  cfg.screen_height = opt.screen_height;
  cfg.seed = opt.seed;
  cfg.assets_dir = opt.assets_dir;
  Engine engine(cfg);

  std::unique_ptr<AppWindow> window;
  if (!opt.headless) {
    // With no hook, or a hook that returns null, the run goes on headless instead of failing.
    if (Hooks().make_window) window = Hooks().make_window(engine, opt);
    if (!window) {
      Log::Warning("no window could be made: running the headless loop");
      engine.SetHeadless(true);
    }
  }
  if (!window && !opt.screenshots.empty())
    Log::Warning("--screenshot needs a window: no screenshots are written");

  for (auto& setup : Hooks().setup) Guarded([&] { setup(engine, opt); });

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  if (!window && opt.frames < 0) Log::Info("running headless until interrupted (Ctrl-C ends)");

  ScriptPlayer player(std::move(script));
  InputFrame frame;
  long f = 0;
  Uint64 last = SDL_GetPerformanceCounter();
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  int exit_code = 0;
  // A negative limit means no limit, and 0 runs no frame but still prints the summary. Frames
  // count from 0, as the screenshots and the input script do.
  for (; (opt.frames < 0 || f < opt.frames) && !g_stop; ++f) {
    frame.Clear();
    double dt = opt.dt;
    try {
      if (window) {
        bool quit = false;
        window->Pump(frame, quit);
        // Leaves before ++f, so the summary counts only frames that ran.
        if (quit) break;
        const Uint64 now = SDL_GetPerformanceCounter();
        dt = window->Paused() ? 0.0 : static_cast<double>(now - last) / freq;
        // Moved on while paused too, so the first step after a pause does not contain the whole
        // pause.
        last = now;
      }
      player.Fill(f, frame);
    } catch (const std::exception& e) {
      std::cerr << me << ": " << opt.input_file << ": " << e.what() << "\n";
      exit_code = 2;
      break;
    }
    engine.RunFrame(dt, frame);
    if (window) {
      window->Present();
      for (auto& s : opt.screenshots)
        if (s.frame == f) window->SaveScreenshot(s.path);
    }
  }

  nlohmann::json summary;
  summary["frames"] = f;
  summary["time_scale"] = engine.GetClock().TimeScale();
  engine.Summarise(summary);
  for (auto& s : Hooks().summary) Guarded([&] { s(engine, summary); });
  summary["warnings"] = Log::Warnings();
  summary["errors"] = Log::Errors();
  window.reset();
  std::cout << summary.dump() << std::endl;
  return exit_code;
}

}  // namespace engine
