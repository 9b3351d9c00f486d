/*
 * Creates the game's sound cues in code and hands them out by name. LoadClip wraps a generator
 * function in a shared AudioClip, and Samples runs that generator the first time the audio is
 * needed. Generators mix notes and noise into a float Buffer, which Pcm scales and converts to
 * 16-bit samples. The component registration at the end lets an AudioSource's clip be chosen by
 * name through the same LoadClip.
 */
#include "engine/audio/audio.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/platform/log.h"

namespace engine::audio {

AudioClip::AudioClip(std::string name, std::vector<int16_t> samples)
    : name_(std::move(name)), samples_(std::move(samples)) {}

AudioClip::AudioClip(std::string name, std::vector<int16_t> (*make)())
    : name_(std::move(name)), make_(make) {}

// Const to callers, but the first call fills the mutable samples and clears make_, so the
// generator runs once. Length goes through here too and so also triggers the synthesis.
const std::vector<int16_t>& AudioClip::Samples() const {
  if (make_) {
    samples_ = make_();
    make_ = nullptr;
  }
  return samples_;
}

// ---------------------------------------------------------------------------------------------
// The synthesiser: sines and soft squares under short envelopes, mixed with headroom.

namespace synth {
namespace {
constexpr float kPi = 3.14159265f;

struct Buffer {
  std::vector<float> s;
  // Fixes the length in samples: 0.22 s is about 9702. Whatever a note or noise would write past
  // the end is dropped.
  explicit Buffer(float seconds) : s(static_cast<size_t>(seconds * AudioClip::kRate), 0.0f) {}
  // A note from t0 for `len` seconds: frequency sliding f0 -> f1, attack then exponential decay.
  void Note(float t0, float len, float f0, float f1, float amp, float decay, float square = 0.0f) {
    const int a = static_cast<int>(t0 * AudioClip::kRate);
    const int n = static_cast<int>(len * AudioClip::kRate);
    float phase = 0.0f;
    for (int i = 0; i < n && a + i < static_cast<int>(s.size()); ++i) {
      const float t = static_cast<float>(i) / AudioClip::kRate;
      const float f = f0 + (f1 - f0) * (t / len);
      // The phase is summed step by step because the frequency slides; computing it from t and the
      // current frequency would bend the pitch wrongly.
      phase += 2.0f * kPi * f / AudioClip::kRate;
      // A 4 ms rise and a 10 ms fall to zero keep the ends from clicking. Between them the decay
      // rules: at 18 per second, 0.1 s leaves e^-1.8, about 0.17.
      const float env =
          std::min(1.0f, t / 0.004f) * std::exp(-t * decay) * std::min(1.0f, (len - t) / 0.01f);
      float v = std::sin(phase);
      // tanh flattens the sine's peaks towards a square wave; square blends from pure sine at 0 to
      // fully flattened at 1.
      if (square > 0.0f) v = (1.0f - square) * v + square * std::tanh(v * 4.0f);
      s[static_cast<size_t>(a + i)] += v * env * amp;
    }
  }
  void Noise(float t0, float len, float amp, float decay) {
    // The fixed seed makes the noise the same on every run. It must not be zero, since xorshift
    // would then stay at zero.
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
    // The small floor avoids dividing by zero for a silent buffer.
    float peak = 1e-6f;
    for (float v : s) peak = std::max(peak, std::abs(v));
    // The loudest sample ends near 26214 of 32767 whatever was mixed, so the amplitudes passed to
    // Note and Noise matter only relative to each other.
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
  // Notes start 0.11 s apart but last 0.16 s, so neighbours overlap by 0.05 s. The fourth starts
  // at 0.33 s and rings for 0.7 s, inside the 1.1 s buffer.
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
  // Starts as the three steps end and slides down until 1.2 s, exactly the buffer's length.
  b.Note(0.6f, 0.6f, 246.94f, 164.81f, 0.6f, 3.0f, 0.6f);
  return b.Pcm();
}

}  // namespace synth

ClipPtr LoadClip(std::string_view name) {
  // Holds a reference to each clip, so clips live until the program ends and sources naming the
  // same cue share one. std::less<> allows lookup by string_view without building a string.
  static std::map<std::string, ClipPtr, std::less<>> cache;
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  // Synthesised when first played: loading a level that names a cue costs nothing.
  std::vector<int16_t> (*make)() = nullptr;
  if (name == "HumanHit")
    make = synth::HumanHit;
  else if (name == "Win")
    make = synth::Win;
  else if (name == "Lose")
    make = synth::Lose;
  else
    return nullptr;
  auto clip = std::make_shared<AudioClip>(std::string(name), make);
  cache.emplace(std::string(name), clip);
  return clip;
}

TS_REGISTER_COMPONENT(AudioSource) {
  // A value that is not a string, or names no clip, is reported and leaves the source's clip
  // unchanged. Copying a source shares the clip pointer, not the samples.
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
