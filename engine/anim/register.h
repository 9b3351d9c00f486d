#pragma once
// Registers this module's component types: the animator and the active ragdoll.

namespace engine {

void RegisterAnimComponents();

}  // namespace engine
