#pragma once
// Registers this module's component types: the runner, the crowds, the props, the girls and the
// cues.

void RegisterActorsComponents();

// The crowd checks that every template load runs (part of the registration).
void AddCrowdRules();
