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

// The physics layer of crowd members (queries use its bit); assets/physics_layers.json names it.
inline constexpr int kCrowdLayer = 15;
inline constexpr const char* kCrowdLayerName = "Crowd";

// Names the program and registers the main scene's loading and the summary's game keys.
void Setup(engine::AppHooks& hooks);

}  // namespace game
