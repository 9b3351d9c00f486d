#pragma once
// Registers this module's component types: rigid bodies, colliders and joints.

namespace engine {

void RegisterPhysicsComponents();

}  // namespace engine
