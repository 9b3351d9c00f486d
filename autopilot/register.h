#pragma once
// Registers the player model's components with the engine's registry (AddHooks calls it).
void RegisterAutopilotComponents();
