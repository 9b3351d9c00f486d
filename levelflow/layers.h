#pragma once
// The game's physics layers that code names; assets/physics_layers.json names every layer.

namespace game {

// The physics layer of crowd members (queries use its bit).
inline constexpr int kCrowdLayer = 15;
inline constexpr const char* kCrowdLayerName = "Crowd";

}  // namespace game
