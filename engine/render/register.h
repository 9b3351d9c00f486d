#pragma once
// Registers this module's component types: cameras, lights, meshes, particles and trails.

namespace engine {

void RegisterRenderComponents();

}  // namespace engine
