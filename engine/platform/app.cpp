#include "engine/platform/app.h"

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/core/guarded.h"
#include "engine/platform/files.h"
#include "engine/platform/log.h"

namespace engine {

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

template <typename T>
T Number(const std::string& flag, const std::string& v) {
  T out{};
  auto r = std::from_chars(v.data(), v.data() + v.size(), out);
  if (r.ec != std::errc() || r.ptr != v.data() + v.size())
    throw UsageError(flag + ": '" + v + "' is not a valid number");
  return out;
}

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
  g_stop = 1;
}

}  // namespace

AppOptions ParseCommandLine(int argc, const char* const* argv, bool* help) {
  AppOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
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
      const size_t c = v.find(':');
      if (c == std::string::npos || c + 1 >= v.size())
        throw UsageError("--screenshot: expected FRAME:FILE.png, got '" + v + "'");
      o.screenshots.push_back({Number<long>(a, v.substr(0, c)), v.substr(c + 1)});
    } else if (a == "--help" || a == "-h") {
      if (help) *help = true;
    } else {
      throw UsageError("unknown option '" + a + "'");
    }
  }
  return o;
}

struct AppRun::State {
  AppOptions opt;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<AppWindow> window;
  std::unique_ptr<ScriptPlayer> player;
  InputFrame frame;
  std::chrono::steady_clock::time_point last;
  bool finished = false;
};

AppRun::AppRun() : s_(std::make_unique<State>()) {}
AppRun::~AppRun() = default;

bool AppRun::Start(int argc, const char* const* argv) {
  const std::string& me = Hooks().program;
  Files::SetAppName(Hooks().organisation, me);
  AppOptions& opt = s_->opt;
  InputScript script;
  bool help = false;
  try {
    opt = ParseCommandLine(argc, argv, &help);
    if (help) {
      std::cout << UsageText();
      exit_code_ = 0;
      return false;
    }
    if (!opt.input_file.empty()) script = InputScript::Load(opt.input_file);
  } catch (const std::exception& e) {
    std::cerr << me << ": " << e.what() << "\n" << UsageText();
    exit_code_ = 2;
    return false;
  }

  try {
    if (!opt.log_file.empty()) Log::SetFile(opt.log_file);
    if (!opt.data_dir.empty()) Files::SetDataDir(opt.data_dir);
  } catch (const std::exception& e) {
    std::cerr << me << ": " << e.what() << "\n";
    exit_code_ = 1;
    return false;
  }

  EngineConfig cfg;
  cfg.headless = opt.headless;
  cfg.screen_width = opt.screen_width;
  cfg.screen_height = opt.screen_height;
  cfg.seed = opt.seed;
  cfg.assets_dir = opt.assets_dir;
  s_->engine = std::make_unique<Engine>(cfg);
  Engine& engine = *s_->engine;

  if (!opt.headless) {
    if (Hooks().make_window) s_->window = Hooks().make_window(engine, opt);
    if (!s_->window) {
      Log::Warning("no window could be made: running the headless loop");
      engine.SetHeadless(true);
    }
  }
  if (!s_->window && !opt.screenshots.empty())
    Log::Warning("--screenshot needs a window: no screenshots are written");

  for (auto& setup : Hooks().setup) Guarded([&] { setup(engine, opt); });

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  if (!s_->window && opt.frames < 0) Log::Info("running headless until interrupted (Ctrl-C ends)");

  s_->player = std::make_unique<ScriptPlayer>(std::move(script));
  s_->last = std::chrono::steady_clock::now();
  return true;
}

bool AppRun::Step() {
  State& s = *s_;
  if (s.finished || (s.opt.frames >= 0 && frame_ >= s.opt.frames) || g_stop) return false;
  s.frame.Clear();
  double dt = s.opt.dt;
  try {
    if (s.window) {
      bool quit = false;
      s.window->Pump(s.frame, quit);
      if (quit) return false;
      const auto now = std::chrono::steady_clock::now();
      dt = s.window->Paused() ? 0.0 : std::chrono::duration<double>(now - s.last).count();
      s.last = now;
    }
    s.player->Fill(frame_, s.frame);
  } catch (const std::exception& e) {
    std::cerr << Hooks().program << ": " << s.opt.input_file << ": " << e.what() << "\n";
    exit_code_ = 2;
    s.finished = true;
    return false;
  }
  s.engine->RunFrame(dt, s.frame);
  if (s.window) {
    s.window->Present();
    for (auto& shot : s.opt.screenshots)
      if (shot.frame == frame_) s.window->SaveScreenshot(shot.path);
  }
  ++frame_;
  return true;
}

nlohmann::json AppRun::Summary() {
  nlohmann::json summary;
  summary["frames"] = frame_;
  if (!s_->engine) return summary;
  Engine& engine = *s_->engine;
  summary["time_scale"] = engine.GetClock().TimeScale();
  engine.Summarise(summary);
  for (auto& s : Hooks().summary) Guarded([&] { s(engine, summary); });
  summary["warnings"] = Log::Warnings();
  summary["errors"] = Log::Errors();
  return summary;
}

int AppRun::Finish() {
  s_->finished = true;
  const nlohmann::json summary = Summary();
  s_->window.reset();
  std::cout << summary.dump() << std::endl;
  return exit_code_;
}

int RunApp(int argc, const char* const* argv) {
  auto run = std::make_unique<AppRun>();
  if (!run->Start(argc, argv)) return run->ExitCode();
  if (Hooks().run_loop) return Hooks().run_loop(std::move(run));
  while (run->Step()) {
  }
  return run->Finish();
}

}  // namespace engine
