#pragma once
// Registers this module's component types: audio sources.

namespace engine {

void RegisterAudioComponents();

}  // namespace engine
