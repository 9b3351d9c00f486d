#include "engine/audio/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <cstring>
#include <map>

#include "engine/core/engine.h"
#include "engine/core/fields.h"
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

AudioClip::AudioClip(std::string name, std::vector<int16_t> samples)
    : name_(std::move(name)), samples_(std::move(samples)) {}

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

// ---------------------------------------------------------------------------------------------
// The synthesiser: sines and soft squares under short envelopes, mixed with headroom.

namespace synth {
namespace {
constexpr float kPi = 3.14159265f;

struct Buffer {
  std::vector<float> s;
  explicit Buffer(float seconds) : s(static_cast<size_t>(seconds * AudioClip::kRate), 0.0f) {}
  // A note from t0 for `len` seconds: frequency sliding f0 -> f1, attack then exponential decay.
  void Note(float t0, float len, float f0, float f1, float amp, float decay, float square = 0.0f) {
    const int a = static_cast<int>(t0 * AudioClip::kRate);
    const int n = static_cast<int>(len * AudioClip::kRate);
    float phase = 0.0f;
    for (int i = 0; i < n && a + i < static_cast<int>(s.size()); ++i) {
      const float t = static_cast<float>(i) / AudioClip::kRate;
      const float f = f0 + (f1 - f0) * (t / len);
      phase += 2.0f * kPi * f / AudioClip::kRate;
      const float env =
          std::min(1.0f, t / 0.004f) * std::exp(-t * decay) * std::min(1.0f, (len - t) / 0.01f);
      float v = std::sin(phase);
      if (square > 0.0f) v = (1.0f - square) * v + square * std::tanh(v * 4.0f);
      s[static_cast<size_t>(a + i)] += v * env * amp;
    }
  }
  void Noise(float t0, float len, float amp, float decay) {
    uint32_t x = 0x12345678u;
    const int a = static_cast<int>(t0 * AudioClip::kRate);
    const int n = static_cast<int>(len * AudioClip::kRate);
    float lp = 0.0f;
    for (int i = 0; i < n && a + i < static_cast<int>(s.size()); ++i) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      const float w = static_cast<float>(x) / 4294967295.0f * 2.0f - 1.0f;
      lp += (w - lp) * 0.25f;  // soften the hiss
      const float t = static_cast<float>(i) / AudioClip::kRate;
      s[static_cast<size_t>(a + i)] += lp * amp * std::exp(-t * decay);
    }
  }
  std::vector<int16_t> Pcm() const {
    float peak = 1e-6f;
    for (float v : s) peak = std::max(peak, std::abs(v));
    const float gain = 0.8f / peak;  // normalised with headroom
    std::vector<int16_t> out(s.size());
    for (size_t i = 0; i < s.size(); ++i)
      out[i] = static_cast<int16_t>(std::lround(s[i] * gain * 32767.0f));
    return out;
  }
};
}  // namespace

std::vector<int16_t> HumanHit() {
  Buffer b(0.22f);
  b.Note(0.0f, 0.22f, 180.0f, 70.0f, 1.0f, 18.0f);
  b.Note(0.0f, 0.08f, 520.0f, 260.0f, 0.35f, 40.0f, 0.5f);
  b.Noise(0.0f, 0.06f, 0.5f, 60.0f);
  return b.Pcm();
}

std::vector<int16_t> Win() {
  Buffer b(1.1f);
  const float notes[] = {523.25f, 659.25f, 783.99f, 1046.5f};
  for (int i = 0; i < 4; ++i) {
    const float len = i == 3 ? 0.7f : 0.16f;
    b.Note(0.11f * i, len, notes[i], notes[i], 0.6f, i == 3 ? 3.5f : 9.0f, 0.3f);
    b.Note(0.11f * i, len, notes[i] * 2.0f, notes[i] * 2.0f, 0.15f, 12.0f);
  }
  b.Note(0.33f, 0.75f, 1318.5f, 1318.5f, 0.25f, 4.0f);
  return b.Pcm();
}

std::vector<int16_t> Lose() {
  Buffer b(1.2f);
  const float notes[] = {392.0f, 329.63f, 261.63f};
  for (int i = 0; i < 3; ++i) b.Note(0.2f * i, 0.22f, notes[i], notes[i], 0.6f, 5.0f, 0.6f);
  b.Note(0.6f, 0.6f, 246.94f, 164.81f, 0.6f, 3.0f, 0.6f);
  return b.Pcm();
}

}  // namespace synth

ClipPtr LoadClip(std::string_view name) {
  static std::map<std::string, ClipPtr, std::less<>> cache;
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  std::vector<int16_t> pcm;
  if (name == "HumanHit")
    pcm = synth::HumanHit();
  else if (name == "Win")
    pcm = synth::Win();
  else if (name == "Lose")
    pcm = synth::Lose();
  else
    return nullptr;
  auto clip = std::make_shared<AudioClip>(std::string(name), std::move(pcm));
  cache.emplace(std::string(name), clip);
  return clip;
}

TS_REGISTER_COMPONENT(AudioSource) {
  type.Field("Clip", "string",
             [](AudioSource& s, const nlohmann::json& j, FieldContext& ctx) {
               if (!j.is_string()) return ctx.Problem("expected a clip name");
               ClipPtr c = LoadClip(j.get<std::string>());
               if (!c) return ctx.Problem("no clip named \"" + j.get<std::string>() + "\"");
               s.SetClip(std::move(c));
             })
      .CopiedBy([](const AudioSource& from, AudioSource& to) { to.SetClip(from.Clip()); });
  type.Field("Volume", &AudioSource::volume);
}

}  // namespace engine::audio
