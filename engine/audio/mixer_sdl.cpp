// Sound on the desktop: the device and the sources' channels on SDL2_mixer.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstring>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/platform/log.h"

namespace engine::audio {

struct AudioClip::Chunk {
  Mix_Chunk* mix = nullptr;
  uint64_t generation = 0;
};

namespace {
bool g_open = false;
bool g_tried = false;
uint64_t g_generation = 1;
int g_next_channel = 0;

// The chunk's buffer is ours (made by the conversion); the mixer only borrows it, so it is
// freed only once the mixer has let go of the chunk (Mix_FreeChunk halts the channels playing
// it first).
void FreeMix(AudioClip::Chunk& c) {
  if (!c.mix) return;
  Uint8* const samples = c.mix->abuf;
  if (g_open && c.generation == g_generation)
    Mix_FreeChunk(c.mix);
  else
    SDL_free(c.mix);
  SDL_free(samples);
  c.mix = nullptr;
}

void FreeChunk(AudioClip::Chunk*& c) {
  if (!c) return;
  FreeMix(*c);
  delete c;
  c = nullptr;
}

// Sound pauses while the app is in the background (raised as the OS sends it).
int AppEvents(void*, SDL_Event* e) {
  if (e->type == SDL_APP_WILLENTERBACKGROUND) device::SetPaused(true);
  if (e->type == SDL_APP_DIDENTERFOREGROUND) device::SetPaused(false);
  return 0;
}

// The clip's samples converted to the device's format.
Mix_Chunk* ChunkFor(AudioClip& clip) {
  if (clip.chunk && clip.chunk->generation == g_generation) return clip.chunk->mix;
  if (clip.chunk) FreeMix(*clip.chunk);
  int freq = 0, channels = 0;
  Uint16 format = 0;
  if (!Mix_QuerySpec(&freq, &format, &channels)) return nullptr;
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, AudioClip::kRate, format,
                        static_cast<Uint8>(channels), freq) < 0)
    return nullptr;
  const auto bytes = static_cast<int>(clip.Samples().size() * sizeof(int16_t));
  cvt.len = bytes;
  cvt.buf = static_cast<Uint8*>(
      SDL_malloc(static_cast<size_t>(bytes) * static_cast<size_t>(std::max(cvt.len_mult, 1))));
  if (!cvt.buf) return nullptr;
  std::memcpy(cvt.buf, clip.Samples().data(), static_cast<size_t>(bytes));
  if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) {
    SDL_free(cvt.buf);
    return nullptr;
  }
  Mix_Chunk* mix =
      Mix_QuickLoad_RAW(cvt.buf, static_cast<Uint32>(cvt.needed ? cvt.len_cvt : bytes));
  if (!mix) {
    SDL_free(cvt.buf);
    return nullptr;
  }
  if (!clip.chunk) clip.chunk = new AudioClip::Chunk;
  clip.chunk->mix = mix;
  clip.chunk->generation = g_generation;
  return mix;
}
}  // namespace

AudioClip::~AudioClip() {
  FreeChunk(chunk);
}

namespace device {

bool Ensure() {
  if (g_open) return true;
  Engine* e = Engine::CurrentOrNull();
  if (!e || e->Headless() || g_tried) return false;
  g_tried = true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 ||
      Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    Log::Warning(std::string("no sound: ") + SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  Mix_AllocateChannels(16);
  SDL_AddEventWatch(AppEvents, nullptr);
  g_open = true;
  return true;
}

bool IsOpen() {
  return g_open;
}

void SetPaused(bool paused) {
  if (!g_open) return;
  if (paused)
    Mix_Pause(-1);
  else
    Mix_Resume(-1);
}

void Close() {
  if (g_open) {
    SDL_DelEventWatch(AppEvents, nullptr);
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ++g_generation;  // chunks made for this device are gone with it
  }
  g_open = false;
  g_tried = false;
  g_next_channel = 0;
}

}  // namespace device

void AudioSource::Play() {
  ++plays_;
  if (!clip_ || !device::Ensure()) return;
  Mix_Chunk* chunk = ChunkFor(*clip_);
  if (!chunk) return;
  if (!HasChannel()) {
    if (g_next_channel >= Mix_AllocateChannels(-1)) Mix_AllocateChannels(g_next_channel + 8);
    channel_ = g_next_channel++;
    channel_device_ = g_generation;
  }
  Mix_HaltChannel(channel_);
  Mix_Volume(channel_, static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
  Mix_PlayChannel(channel_, chunk, 0);
}

bool AudioSource::HasChannel() const {
  return g_open && channel_ >= 0 && channel_device_ == g_generation;
}

void AudioSource::Stop() {
  if (HasChannel()) Mix_HaltChannel(channel_);
}

bool AudioSource::IsPlaying() const {
  return HasChannel() && Mix_Playing(channel_);
}

}  // namespace engine::audio
