#pragma once
// The game's set-up and its names: everything the engine learns about this game comes from here.
// main() calls game::Setup before engine::RunApp.
namespace engine {
struct AppHooks;
}

namespace game {

// The program's name (command line, messages, window title, data folder) and the maker's.
inline constexpr const char* kProgramName = "tintsprint";
inline constexpr const char* kOrganisation = "TintWorks";

// Names the program, gives it its window (and in the browser its loop) and
// registers the main scene's loading and the summary's game keys.
void Setup(engine::AppHooks& hooks);

}  // namespace game
