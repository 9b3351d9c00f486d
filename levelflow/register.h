#pragma once
// Registers this module's component types: the game manager, the level controller and their
// companions.

void RegisterLevelflowComponents();
