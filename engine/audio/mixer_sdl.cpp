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
struct Mixer {
  decltype(&Mix_AllocateChannels) AllocateChannels = nullptr;
  decltype(&Mix_CloseAudio) CloseAudio = nullptr;
  decltype(&Mix_FreeChunk) FreeChunk = nullptr;
  decltype(&Mix_HaltChannel) HaltChannel = nullptr;
  decltype(&Mix_OpenAudio) OpenAudio = nullptr;
  decltype(&Mix_Pause) Pause = nullptr;
  decltype(&Mix_PlayChannelTimed) PlayChannelTimed = nullptr;
  decltype(&Mix_Playing) Playing = nullptr;
  decltype(&Mix_QuerySpec) QuerySpec = nullptr;
  decltype(&Mix_QuickLoad_RAW) QuickLoad_RAW = nullptr;
  decltype(&Mix_Resume) Resume = nullptr;
  decltype(&Mix_Volume) Volume = nullptr;
  decltype(&Mix_MasterVolume) MasterVolume = nullptr;
};
Mixer g_mix;

bool LoadMixer() {
  if (g_mix.OpenAudio) return true;
#ifdef TS_MIXER_LIBRARY
  void* lib = SDL_LoadObject(TS_MIXER_LIBRARY);
  if (!lib) return false;
  Mixer m;
  m.AllocateChannels = reinterpret_cast<decltype(&Mix_AllocateChannels)>(
      SDL_LoadFunction(lib, "Mix_AllocateChannels"));
  m.CloseAudio =
      reinterpret_cast<decltype(&Mix_CloseAudio)>(SDL_LoadFunction(lib, "Mix_CloseAudio"));
  m.FreeChunk = reinterpret_cast<decltype(&Mix_FreeChunk)>(SDL_LoadFunction(lib, "Mix_FreeChunk"));
  m.HaltChannel =
      reinterpret_cast<decltype(&Mix_HaltChannel)>(SDL_LoadFunction(lib, "Mix_HaltChannel"));
  m.OpenAudio = reinterpret_cast<decltype(&Mix_OpenAudio)>(SDL_LoadFunction(lib, "Mix_OpenAudio"));
  m.Pause = reinterpret_cast<decltype(&Mix_Pause)>(SDL_LoadFunction(lib, "Mix_Pause"));
  m.PlayChannelTimed = reinterpret_cast<decltype(&Mix_PlayChannelTimed)>(
      SDL_LoadFunction(lib, "Mix_PlayChannelTimed"));
  m.Playing = reinterpret_cast<decltype(&Mix_Playing)>(SDL_LoadFunction(lib, "Mix_Playing"));
  m.QuerySpec = reinterpret_cast<decltype(&Mix_QuerySpec)>(SDL_LoadFunction(lib, "Mix_QuerySpec"));
  m.QuickLoad_RAW =
      reinterpret_cast<decltype(&Mix_QuickLoad_RAW)>(SDL_LoadFunction(lib, "Mix_QuickLoad_RAW"));
  m.Resume = reinterpret_cast<decltype(&Mix_Resume)>(SDL_LoadFunction(lib, "Mix_Resume"));
  m.Volume = reinterpret_cast<decltype(&Mix_Volume)>(SDL_LoadFunction(lib, "Mix_Volume"));
  m.MasterVolume =
      reinterpret_cast<decltype(&Mix_MasterVolume)>(SDL_LoadFunction(lib, "Mix_MasterVolume"));
  const bool all = m.AllocateChannels && m.CloseAudio && m.FreeChunk && m.HaltChannel &&
                   m.OpenAudio && m.Pause && m.PlayChannelTimed && m.Playing && m.QuerySpec &&
                   m.QuickLoad_RAW && m.Resume && m.Volume && m.MasterVolume;
  if (!all) {
    SDL_UnloadObject(lib);
    return false;
  }
  g_mix = m;
#else
  g_mix.AllocateChannels = &Mix_AllocateChannels;
  g_mix.CloseAudio = &Mix_CloseAudio;
  g_mix.FreeChunk = &Mix_FreeChunk;
  g_mix.HaltChannel = &Mix_HaltChannel;
  g_mix.OpenAudio = &Mix_OpenAudio;
  g_mix.Pause = &Mix_Pause;
  g_mix.PlayChannelTimed = &Mix_PlayChannelTimed;
  g_mix.Playing = &Mix_Playing;
  g_mix.QuerySpec = &Mix_QuerySpec;
  g_mix.QuickLoad_RAW = &Mix_QuickLoad_RAW;
  g_mix.Resume = &Mix_Resume;
  g_mix.Volume = &Mix_Volume;
  g_mix.MasterVolume = &Mix_MasterVolume;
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
