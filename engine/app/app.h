#pragma once
// The application: command line, the frame loop (window or headless) and the run summary.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/input.h"

namespace engine {

class Engine;

struct Screenshot {
  long frame;
  std::string path;
};

struct AppOptions {
  bool headless = false;
  long frames = -1;  // -1: until quit
  double dt = 1.0 / 60.0;
  bool dt_given = false;  // --dt given: a window runs on that fixed step too, not real time
  // --dt real: a window keeps to real time even while a script plays (a live session rehearsed)
  bool dt_real = false;
  int screen_width = 1080;
  int screen_height = 1920;
  bool screen_given = false;
  std::string input_file;
  std::string record_file;  // --record: the session's replay goes there (else to the data folder)
  std::string assets_dir;
  std::string scene_file;
  std::string data_dir;
  std::string log_file;
  uint64_t seed = 1;
  std::vector<Screenshot> screenshots;
  // The game's own options that were given (AppHooks::flags), in command-line order: the name
  // ("--autopilot") and its value (empty for an option without one).
  std::vector<std::pair<std::string, std::string>> game_flags;
  // The value of a game option given last, or null when it was not given.
  const std::string* GameFlag(const std::string& name) const;
};

// Parses the command line; throws UsageError naming the bad argument. `--help` sets help.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
AppOptions ParseCommandLine(int argc, const char* const* argv, bool* help = nullptr);
std::string UsageText();  // names Hooks().program

// A window backend, provided by the renderer. Pump fills the frame's input and reports quit;
// Present draws (the engine's Render phase has run) and swaps.
class AppWindow {
 public:
  virtual ~AppWindow() = default;
  virtual void Pump(InputFrame& frame, bool& quit) = 0;
  // True while the app is in the background or minimised: the clock is frozen.
  virtual bool Paused() const { return false; }
  // True once, for the first frame after a pause ended (the app or tab came back, even when the
  // whole pause fell between two frames): that frame gets no game time, so the time spent away
  // is not played as one long step.
  virtual bool TakeResumed() { return false; }
  virtual void Present() = 0;
  // Writes the last rendered frame as PNG; false (and logs) on failure.
  virtual bool SaveScreenshot(const std::string& path) = 0;
};

class AppRun;

// What the game hands the application before RunApp (its set-up fills these; the renderer adds
// the window maker).
struct AppHooks {
  // The program's name (command line, messages, window title, data folder) and the maker's
  // name (the data folder's parent).
  std::string program = "game";
  std::string organisation;
  // Makes the window (a program with one sets engine::render::MakeWindow); null when none can be
  // made.
  std::function<std::unique_ptr<AppWindow>(Engine&, const AppOptions&)> make_window;
  // Builds the game's scene in the engine.
  std::vector<std::function<void(Engine&, const AppOptions&)>> setup;
  // Adds the game's keys to the summary line.
  std::vector<std::function<void(Engine&, nlohmann::json&)>> summary;
  // The game's own command-line options. `check` (optional) returns what is wrong with a value,
  // empty when it is good; a bad value is a usage error like the engine's own options'.
  struct Flag {
    std::string name;        // "--reaction"
    std::string value_name;  // "S"; empty: the option takes no value
    std::function<std::string(const std::string&)> check;
  };
  std::vector<Flag> flags;
  // Adds events to each frame's input after the window's and the script's (a player model
  // steering the game), before the frame runs.
  std::vector<std::function<void(Engine&, InputFrame&)>> input;
  // Drives a started run's frames itself and returns main's exit code (the web backend: one
  // frame per animation frame of the browser, main returning at once); null: a plain loop.
  std::function<int(std::unique_ptr<AppRun>)> run_loop;
};
AppHooks& Hooks();

// The browser build's loop (engine/app/web/web_app.cpp): one frame per animation frame.
void UseBrowserLoop(AppHooks& hooks);

// Bytes the machine has free for new allocations (the kernel's estimate); 0 when unknown. A
// window the screen asks for may take a quarter of it.
uint64_t FreeMemory();

// The process exit codes: a run that ended normally; a usage, input-script or input-file error;
// a missing assets folder or a data folder that cannot be made or written.
constexpr int kExitRun = 0;
constexpr int kExitUsage = 2;
constexpr int kExitFolders = 3;

// One run of the game: set up from the command line, then stepped a frame at a time, then
// finished with the summary line.
class AppRun {
 public:
  AppRun();
  ~AppRun();
  // Parses the command line and sets up the engine, the window and the game. False when the
  // run ends here (--help, a usage error): ExitCode() tells how.
  bool Start(int argc, const char* const* argv);
  // One frame; false once the run is over (its frames are done, the window closed, a signal,
  // an input-script error). Then Finish.
  bool Step();
  // Prints the summary line, closes the window; returns the exit code.
  int Finish();
  // The summary as it stands (the run's end prints it).
  nlohmann::json Summary();
  int ExitCode() const { return exit_code_; }
  long Frame() const { return frame_; }

 private:
  void StartRecording();
  struct State;
  std::unique_ptr<State> s_;
  long frame_ = 0;
  int exit_code_ = 0;
};

// Runs the game; returns the process exit code.
int RunApp(int argc, const char* const* argv);

}  // namespace engine
