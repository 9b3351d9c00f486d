/*
 * Takes a run from the command line to its JSON summary. RunApp calls Start once, then Step until
 * it returns false, then Finish; a run_loop hook may take over the last two. Start turns options
 * into an engine, perhaps a window, a script player and a recorder, all held in AppRun::State, and
 * sets the exit code when it fails. Each Step gathers input, records it, runs one engine frame and
 * presents it. The game plugs in through the shared Hooks(), which must be filled before RunApp
 * reads them.
 */
#include "engine/app/app.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/core/engine.h"
#include "engine/core/guarded.h"
#include "engine/platform/files.h"
#include "engine/platform/log.h"
#include "engine/platform/replay.h"

namespace engine {

// Built on the first call, so code that runs before main can fill it whatever the order of static
// initialisation.
AppHooks& Hooks() {
  static AppHooks hooks;
  return hooks;
}

std::string UsageText() {
  return "usage: " + Hooks().program +
         " [--headless] [--frames N] [--dt S|real] [--screen WxH] [--input FILE]\n"
         "       [--record FILE] [--assets DIR] [--scene FILE] [--data-dir DIR] [--log FILE]\n"
         "       [--seed N] [--screenshot FRAME:FILE.png]..." +
         [] {
           std::string game;
           for (const AppHooks::Flag& f : Hooks().flags)
             game += " [" + f.name + (f.value_name.empty() ? "" : " " + f.value_name) + "]";
           return game;
         }() +
         "\n";
}

const std::string* AppOptions::GameFlag(const std::string& name) const {
  // Searched from the back, so the last of a repeated flag wins. The pointer leads into game_flags
  // and holds only while that list is unchanged.
  for (auto it = game_flags.rbegin(); it != game_flags.rend(); ++it)
    if (it->first == name) return &it->second;
  return nullptr;
}

namespace {

template <typename T>
T Number(const std::string& flag, const std::string& v) {
  T out{};
  auto r = std::from_chars(v.data(), v.data() + v.size(), out);
  // The whole text must be the number: "12x", an empty string and a value too large for T are all
  // refused.
  if (r.ec != std::errc() || r.ptr != v.data() + v.size())
    throw UsageError(flag + ": '" + v + "' is not a valid number");
  return out;
}

// A window's frame buffers, post pass and read-back take about this much per pixel (measured:
// 16384x16384 took 6.5 GB).
constexpr uint64_t kWindowBytesPerPixel = 24;

// Problems with the command line that only the machine can tell: a screen it cannot hold (a
// window may take a quarter of the free memory), a screenshot no frame reaches or no folder
// takes. Throws UsageError.
void CheckAgainstMachine(const AppOptions& o) {
  if (!o.headless && o.screen_given) {
    // Widened before multiplying: 16384 x 16384 x 24 is 6442450944, too much for 32 bits. A
    // 3840x2160 window comes to about 0.2 GB, so it passes with 0.8 GB free.
    const uint64_t need = static_cast<uint64_t>(o.screen_width) *
                          static_cast<uint64_t>(o.screen_height) * kWindowBytesPerPixel;
    const uint64_t free = FreeMemory();
    // Zero means the free memory is unknown, and the check is skipped.
    if (free > 0 && need > free / 4) {
      char buf[200];
      std::snprintf(buf, sizeof buf,
                    "--screen %dx%d: a window this size needs about %.1f GB, more than a "
                    "quarter of the %.1f GB this machine has free",
                    o.screen_width, o.screen_height, static_cast<double>(need) / 1e9,
                    static_cast<double>(free) / 1e9);
      throw UsageError(buf);
    }
  }
  for (const Screenshot& s : o.screenshots) {
    if (s.frame < 0)
      throw UsageError("--screenshot " + std::to_string(s.frame) + ":" + s.path +
                       ": the frame must be 0 or more");
    // Frames count from 0, so --frames 10 runs 0 to 9 and a screenshot at 10 is refused. A
    // negative o.frames sets no limit.
    if (o.frames >= 0 && s.frame >= o.frames)
      throw UsageError("--screenshot " + std::to_string(s.frame) + ":" + s.path + ": frame " +
                       std::to_string(s.frame) + " is never reached in a run of --frames " +
                       std::to_string(o.frames));
    std::filesystem::path folder = std::filesystem::path(s.path).parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ec;
    // The error_code form reports a failed lookup as false. The throwing form would raise a
    // filesystem_error, which Start's UsageError handler does not catch.
    if (!std::filesystem::is_directory(folder, ec))
      throw UsageError("--screenshot " + s.path + ": the folder " + folder.string() +
                       " does not exist");
  }
}

// The handler only sets this flag, of a type a signal handler may write. Step reads it between
// frames, so an interrupted run completes its frame and still gets its summary.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
  g_stop = 1;
}

}  // namespace

uint64_t FreeMemory() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  uint64_t kb = 0;
  // Each line is a key, a number and perhaps a unit; the rest of the line is dropped before the
  // next key is read. The value is in kB, hence the 1024.
  while (in >> key >> kb) {
    if (key == "MemAvailable:") return kb * 1024;
    in.ignore(256, '\n');
  }
  return 0;
}

// Reads left to right: a repeated single option overwrites the earlier one, while screenshots and
// game flags add up. Parsing goes on after --help, so a later bad option still throws.
AppOptions ParseCommandLine(int argc, const char* const* argv, bool* help) {
  AppOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Moves the loop's own index on, so the value is not read again as an option. The next word is
    // taken even if it starts with a dash.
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
      const std::string v = value();
      if (v == "real") {
        // Leaves dt and dt_given alone, so a run without a window still has a fixed step to use.
        o.dt_real = true;
      } else {
        o.dt = Number<double>(a, v);
        o.dt_given = true;
        // Written as a negated range so that NaN, which fails every comparison, is refused as
        // well.
        if (!(o.dt > 0.0 && o.dt <= 1.0)) throw UsageError("--dt must be in (0, 1] seconds");
      }
    } else if (a == "--screen") {
      const std::string v = value();
      const size_t x = v.find('x');
      if (x == std::string::npos) throw UsageError("--screen: expected WxH, got '" + v + "'");
      // Splits at the first x: "1280x720" gives 1280 and 720, while "1280x720x2" leaves "720x2",
      // which Number refuses.
      o.screen_width = Number<int>(a, v.substr(0, x));
      o.screen_height = Number<int>(a, v.substr(x + 1));
      if (o.screen_width <= 0 || o.screen_height <= 0 || o.screen_width > 16384 ||
          o.screen_height > 16384)
        throw UsageError("--screen: sizes must be 1..16384");
      o.screen_given = true;
    } else if (a == "--input") {
      o.input_file = value();
    } else if (a == "--record") {
      o.record_file = value();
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
      // Only the first colon splits, so the file path may hold more. A negative frame passes here
      // and is refused by CheckAgainstMachine.
      o.screenshots.push_back({Number<long>(a, v.substr(0, c)), v.substr(c + 1)});
    } else if (a == "--help" || a == "-h") {
      if (help) *help = true;
    } else {
      // Game flags are looked up last, so one named like a built-in option is never reached.
      const AppHooks::Flag* flag = nullptr;
      for (const AppHooks::Flag& f : Hooks().flags)
        if (f.name == a) flag = &f;
      if (!flag) throw UsageError("unknown option '" + a + "'");
      // A flag without a value name takes no further word and is stored with an empty value, so
      // GameFlag still returns non-null for it.
      std::string v = flag->value_name.empty() ? std::string() : value();
      if (flag->check)
        if (std::string wrong = flag->check(v); !wrong.empty()) throw UsageError(a + ": " + wrong);
      o.game_flags.emplace_back(a, std::move(v));
    }
  }
  return o;
}

// Members are destroyed in reverse order, so the window goes before the engine it was made with.
struct AppRun::State {
  AppOptions opt;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<AppWindow> window;
  std::unique_ptr<ScriptPlayer> player;
  SessionRecorder recorder;
  InputFrame frame;
  std::chrono::steady_clock::time_point last;
  bool finished = false;
};

AppRun::AppRun() : s_(std::make_unique<State>()) {
  s_->frame.Reserve();  // the first touch of a run grows no list
}
AppRun::~AppRun() = default;

// On false the caller takes ExitCode() and must not go on to Step; --help ends this way too, with
// kExitRun. The script and log file are opened before the engine is built, so a bad path ends the
// run early.
bool AppRun::Start(int argc, const char* const* argv) {
  const std::string& program = Hooks().program;
  Files::SetAppName(Hooks().organisation, program);
  AppOptions& opt = s_->opt;
  InputScript script;
  bool help = false;
  try {
    opt = ParseCommandLine(argc, argv, &help);
    if (help) {
      std::cout << UsageText();
      exit_code_ = kExitRun;
      return false;
    }
    CheckAgainstMachine(opt);
  } catch (const UsageError& e) {
    std::cerr << program << ": " << e.what() << "\n" << UsageText();
    exit_code_ = kExitUsage;
    return false;
  }
  try {
    if (!opt.input_file.empty()) script = InputScript::Load(opt.input_file);
    if (!opt.log_file.empty()) Log::SetFile(opt.log_file);
  } catch (const std::exception& e) {
    std::cerr << program << ": " << e.what() << "\n";
    exit_code_ = kExitUsage;
    return false;
  }

  try {
    if (!opt.data_dir.empty()) Files::SetDataDir(opt.data_dir);
  } catch (const std::exception& e) {
    std::cerr << program << ": " << e.what() << "\n";
    exit_code_ = kExitFolders;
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
  {
    std::error_code ec;
    // Asks the engine for the folder rather than the option, which is why the engine is built
    // first.
    if (!std::filesystem::is_directory(engine.AssetsDir(), ec)) {
      std::cerr << program << ": " << engine.AssetsDir() << ": no such assets folder\n";
      exit_code_ = kExitFolders;
      return false;
    }
  }

  if (!opt.headless) {
    if (Hooks().make_window) s_->window = Hooks().make_window(engine, opt);
    // Reached when no hook is set or the hook returns null. From here on the code tests the window
    // pointer, because opt.headless stays false.
    if (!s_->window) {
      Log::Warning("no window could be made: running the headless loop");
      engine.SetHeadless(true);
    }
  }
  if (!s_->window && !opt.screenshots.empty())
    Log::Warning("--screenshot needs a window: no screenshots are written");

  // Runs after the window is settled, so a setup hook finds the engine's headless setting final.
  for (auto& setup : Hooks().setup) Guarded([&] { setup(engine, opt); });

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  if (!s_->window && opt.frames < 0) Log::Info("running headless until interrupted (Ctrl-C ends)");

  s_->player = std::make_unique<ScriptPlayer>(std::move(script));
  StartRecording();
  // Taken last, so the time spent on loading and setup does not count in the first live frame.
  s_->last = std::chrono::steady_clock::now();
  return true;
}

void AppRun::StartRecording() {
  State& s = *s_;
  const Input& input = s.engine->GetInput();
  std::string path = s.opt.record_file, error;
  if (path.empty()) {
    // Every session leaves its replay in the data folder (the newest few are kept), so a fault
    // met while playing can be handed over; where the folder cannot be used nothing is written.
    try {
      path = NewSessionReplay(Files::DataDir(), kKeptSessions);
    } catch (const std::exception&) {
      return;
    }
  }
  // A failure is reported only when --record asked for the file; the automatic session replay is
  // given up silently.
  if (s.recorder.Open(path, input.ScreenWidth(), input.ScreenHeight(), error))
    Log::Info("this session's replay (play it again with --input): " + path);
  else if (!s.opt.record_file.empty())
    Log::Error("--record " + error);
}

// Returns false when the run is over and leaves Finish to the caller. With --frames 0 the first
// call already returns false.
bool AppRun::Step() {
  State& s = *s_;
  if (s.finished || (s.opt.frames >= 0 && frame_ >= s.opt.frames) || g_stop) return false;
  s.frame.Clear();
  double dt = s.opt.dt;
  const bool scripted = !s.opt.input_file.empty();
  try {
    if (s.window) {
      bool quit = false;
      // Pumped even while a script plays, since the request to quit comes from here. Quitting
      // drops the frame before it runs, so frame_ does not count it.
      s.window->Pump(s.frame, quit);
      if (quit) return false;
      // While a script plays, it alone is the input: a hand on the mouse changes nothing.
      if (scripted) s.frame.Clear();
      const auto now = std::chrono::steady_clock::now();
      // Real time for live play; the fixed step when a script plays or --dt names one, so a
      // script gives in a window exactly the run it gives headless.
      if (s.opt.dt_real || (!s.opt.dt_given && !scripted))
        dt = std::chrono::duration<double>(now - s.last).count();
      // The first frame back from the background gets no game time, nor does a paused one.
      if (s.window->TakeResumed() || s.window->Paused()) dt = 0.0;
      // Moved on even when dt was set to 0, so the time spent paused is not added to the next
      // frame.
      s.last = now;
    }
    // A recorded session brings its own frame times.
    if (!(s.opt.dt_real && s.window)) dt = s.player->FrameTime(frame_, dt);
    const Input& input = s.engine->GetInput();
    s.player->SetScreen(input.ScreenWidth(), input.ScreenHeight());
    s.player->Fill(frame_, s.frame);
    // Hooks come after the window and the script, and before the recorder, so what they add ends
    // up in the replay.
    for (auto& add : Hooks().input) add(*s.engine, s.frame);
  } catch (const std::exception& e) {
    std::cerr << Hooks().program << ": " << s.opt.input_file << ": " << e.what() << "\n";
    exit_code_ = kExitUsage;
    s.finished = true;
    return false;
  }
  // Takes the dt finally chosen, including the 0 of a paused frame, so that playback can repeat
  // the same times.
  s.recorder.Frame(frame_, s.frame, dt);
  s.engine->RunFrame(dt, s.frame);
  if (!s.window && s.opt.frames < 0 && !Hooks().run_loop) {
    // An endless run without a window keeps to real time instead of spinning a core (a loop
    // that drives the frames itself, as the browser's does, paces them already).
    const auto due = s.last + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(s.opt.dt));
    const auto now = std::chrono::steady_clock::now();
    if (now < due) std::this_thread::sleep_until(due);
    // A late frame moves the schedule instead of being caught up. With last 1.00 and dt 0.02 the
    // frame is due at 1.02; at 1.01 it sleeps and last becomes 1.02, at 1.05 last becomes 1.05.
    s.last = std::max(due, now);
  }
  if (s.window) {
    s.window->Present();
    // frame_ still holds this frame's number, as it is raised only below. Several screenshots may
    // name the same frame.
    for (auto& shot : s.opt.screenshots)
      if (shot.frame == frame_) s.window->SaveScreenshot(shot.path);
  }
  ++frame_;
  return true;
}

nlohmann::json AppRun::Summary() {
  nlohmann::json summary;
  summary["frames"] = frame_;
  // Without an engine there is nothing more to tell than the frame count.
  if (!s_->engine) return summary;
  Engine& engine = *s_->engine;
  summary["time_scale"] = engine.GetClock().TimeScale();
  engine.Summarise(summary);
  for (auto& s : Hooks().summary) Guarded([&] { s(engine, summary); });
  // Counted after the summary hooks, so that what they log is included.
  summary["warnings"] = Log::Warnings();
  summary["errors"] = Log::Errors();
  nlohmann::json replay;
  if (!s_->opt.input_file.empty() && s_->player) {
    // The script it played, and whether the run played all of it.
    replay["played"] = s_->opt.input_file;
    // A script of length 300 covers frames 0 to 299, so it has ended once frame_ is 300.
    replay["ran_to_end"] = frame_ >= s_->player->Script().Length();
  }
  if (!s_->recorder.Path().empty()) replay["recorded"] = s_->recorder.Path();
  // The value stays null until a key is set, so a run that neither played nor recorded has no
  // "replay" entry.
  if (!replay.is_null()) summary["replay"] = replay;
  return summary;
}

// Order matters: missed screenshots are logged before the summary counts errors, the recorder is
// closed with the final frame count, and the window goes while the engine still exists.
int AppRun::Finish() {
  s_->finished = true;
  if (s_->window)
    for (const Screenshot& s : s_->opt.screenshots)
      if (s.frame >= frame_)
        Log::Error("screenshot " + s.path + ": not written, the run ended after " +
                   std::to_string(frame_) + " frames, before frame " + std::to_string(s.frame));
  s_->recorder.Close(frame_);
  const nlohmann::json summary = Summary();
  s_->window.reset();
  std::cout << summary.dump() << std::endl;
  return exit_code_;
}

int RunApp(int argc, const char* const* argv) {
  auto run = std::make_unique<AppRun>();
  if (!run->Start(argc, argv)) return run->ExitCode();
  // The hook takes ownership of the run and may outlive this call, so it has to call Step and
  // Finish itself.
  if (Hooks().run_loop) return Hooks().run_loop(std::move(run));
  while (run->Step()) {
  }
  return run->Finish();
}

}  // namespace engine
