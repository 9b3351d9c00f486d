#pragma once
// The player model's place in the program: its command-line options, the component in the main
// scene, its finger in each frame's input and its key in the summary line.
namespace engine {
struct AppHooks;
}

namespace autopilot {

// `--autopilot` plays from the start; `--reaction S` (seconds, default 0.3) is its reaction
// time; `--demo-after S` the idle seconds before the start screen's demo (default 20 with a
// window and no input script, else never; 0: never).
void AddHooks(engine::AppHooks& hooks);

}  // namespace autopilot
