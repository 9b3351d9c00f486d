#pragma once
// The main scene is a template too: the level root, the managers, the camera and the canvas.
// The game's setup loads it at start ("scenes/Main" from the assets folder, or the --scene file).
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace engine {
class Engine;
class SceneObject;
struct AppHooks;
}  // namespace engine

namespace game {

constexpr const char* kMainScene = "scenes/Main";

// Instantiates the scene file (a path), or the main scene when `scene_file` is empty. Null
// (after logging why) when it cannot be had.
engine::SceneObject* LoadMainScene(engine::Engine& engine, const std::string& scene_file = {});

// Fills the game's part of the run's summary line: "game_state", "level", "runner" (position,
// status and colour, or null), "visible" (the shown elements that carry a button or are one of
// the game's widgets or panels, in draw order) and "camera" (the main camera's position and
// field of view, or null).
void FillSummary(engine::Engine& engine, nlohmann::json& summary);

// Registers the set-up that loads the main scene (or --scene) and the summary's game keys
// (game_state, level, ...). Called by game::Setup.
void AddMainSceneHooks(engine::AppHooks& hooks);

// The controls, as printed at start when the game has a window.
const char* ControlsText();

}  // namespace game
