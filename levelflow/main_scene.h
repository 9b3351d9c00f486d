#pragma once
// The main scene is a template too: the level root, the managers, the camera and the canvas.
// The game's setup loads it at start ("scenes/Main" from the assets folder, or the --scene file).
#include <string>

namespace engine {
class Engine;
class SceneObject;
}  // namespace engine

namespace levelflow {

constexpr const char* kMainScene = "scenes/Main";

// Instantiates the scene file (a path), or the main scene when `scene_file` is empty. Null
// (after logging why) when it cannot be had.
engine::SceneObject* LoadMainScene(engine::Engine& engine, const std::string& scene_file = {});

// The controls, as printed at start when the game has a window.
const char* ControlsText();

}  // namespace levelflow
