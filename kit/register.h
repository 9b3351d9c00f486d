#pragma once
// Registers this module's component types: the kit's singletons, driver, followers, pool and save.

void RegisterKitComponents();
