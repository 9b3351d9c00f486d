#pragma once
// Registers this module's component types: the camera rig, its blur and its helpers.

void RegisterCameraComponents();
