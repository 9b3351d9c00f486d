#pragma once
// Registers this module's component types: the game's widgets and panels.

void RegisterGameUiComponents();
