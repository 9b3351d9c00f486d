/*
 * Registers the audio component type through one explicit call.
 */
#include "engine/audio/register.h"

#include "engine/core/registry.h"

namespace engine::audio {
// Must sit in engine::audio, where the call below looks it up.
TS_DECLARE_COMPONENT_REGISTRATION(AudioSource);
}  // namespace engine::audio

namespace engine {

void RegisterAudioComponents() {
  audio::TsRegisterComponent_AudioSource();
}

}  // namespace engine
