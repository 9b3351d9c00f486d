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
// A knocked member's body while it flies: it meets the ground, the runner and the props, but
// passes through the members still standing, so a throw never shoves a member of another colour
// into the runner's way (and the recolouring wave, which looks on the crowd layer, leaves it).
inline constexpr int kKnockedLayer = 11;

// Names the program and registers the main scene's loading and the summary's game keys.
void Setup(engine::AppHooks& hooks);

}  // namespace game
