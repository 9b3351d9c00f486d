// Sound on the desktop: the device and the sources' channels on SDL2_mixer.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstring>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/platform/log.h"

namespace engine::audio {

namespace {

// SDL_mixer's functions. Natively the library is loaded when the device first opens (it and
// the decoders it brings cost the game's start-up more than everything else it loads: a
// headless run never needs them); where it cannot be loaded the game is silent.
#define TS_MIX_FUNCTIONS(X) \
  X(AllocateChannels)       \
  X(CloseAudio)             \
  X(FreeChunk)              \
  X(HaltChannel)            \
  X(OpenAudio)              \
  X(Pause)                  \
  X(PlayChannelTimed)       \
  X(Playing)                \
  X(QuerySpec)              \
  X(QuickLoad_RAW)          \
  X(Resume)                 \
  X(Volume)                 \
  X(MasterVolume)

struct Mixer {
#define TS_MIX_FIELD(f) decltype(&Mix_##f) f = nullptr;
  TS_MIX_FUNCTIONS(TS_MIX_FIELD)
#undef TS_MIX_FIELD
};
Mixer g_mix;

bool LoadMixer() {
  if (g_mix.OpenAudio) return true;
#ifdef TS_MIXER_LIBRARY
  void* lib = SDL_LoadObject(TS_MIXER_LIBRARY);
  if (!lib) return false;
  Mixer m;
  bool all = true;
#define TS_MIX_FIND(f)                                                          \
  m.f = reinterpret_cast<decltype(&Mix_##f)>(SDL_LoadFunction(lib, "Mix_" #f)); \
  all = all && m.f;
  TS_MIX_FUNCTIONS(TS_MIX_FIND)
#undef TS_MIX_FIND
  if (!all) {
    SDL_UnloadObject(lib);
    return false;
  }
  g_mix = m;
#else
#define TS_MIX_LINKED(f) g_mix.f = &Mix_##f;
  TS_MIX_FUNCTIONS(TS_MIX_LINKED)
#undef TS_MIX_LINKED
#endif
  return true;
}

}  // namespace

struct AudioClip::Chunk {
  Mix_Chunk* mix = nullptr;
  uint64_t generation = 0;
};

namespace {
bool g_open = false;
bool g_muted = false;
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
    g_mix.FreeChunk(c.mix);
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
  if (!g_mix.QuerySpec(&freq, &format, &channels)) return nullptr;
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
      g_mix.QuickLoad_RAW(cvt.buf, static_cast<Uint32>(cvt.needed ? cvt.len_cvt : bytes));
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
  if (!LoadMixer()) {
    Log::Warning(std::string("no sound: ") + SDL_GetError());
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 ||
      g_mix.OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    Log::Warning(std::string("no sound: ") + SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  g_mix.AllocateChannels(16);
  g_mix.MasterVolume(g_muted ? 0 : MIX_MAX_VOLUME);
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
    g_mix.Pause(-1);
  else
    g_mix.Resume(-1);
}

void SetMuted(bool muted) {
  g_muted = muted;
  if (g_open) g_mix.MasterVolume(muted ? 0 : MIX_MAX_VOLUME);
}

bool IsMuted() {
  return g_muted;
}

void Close() {
  if (g_open) {
    SDL_DelEventWatch(AppEvents, nullptr);
    g_mix.HaltChannel(-1);
    g_mix.CloseAudio();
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
    if (g_next_channel >= g_mix.AllocateChannels(-1)) g_mix.AllocateChannels(g_next_channel + 8);
    channel_ = g_next_channel++;
    channel_device_ = g_generation;
  }
  g_mix.HaltChannel(channel_);
  g_mix.Volume(channel_, static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
  g_mix.PlayChannelTimed(channel_, chunk, 0, -1);
}

bool AudioSource::HasChannel() const {
  return g_open && channel_ >= 0 && channel_device_ == g_generation;
}

void AudioSource::Stop() {
  if (HasChannel()) g_mix.HaltChannel(channel_);
}

bool AudioSource::IsPlaying() const {
  return HasChannel() && g_mix.Playing(channel_);
}

}  // namespace engine::audio
