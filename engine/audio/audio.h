#pragma once
// Sound: audio clips (16-bit mono PCM made by our own synthesiser: there are no sound files)
// and audio sources that play them on a mixer channel of their own. Playing a source starts its
// clip from the beginning and cuts whatever it was playing. The device opens on the first play
// of a windowed run; headless runs never open it, and when it cannot open the game goes on
// silent (logged once).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"

namespace engine::audio {

class AudioClip {
 public:
  static constexpr int kRate = 44100;
  AudioClip(std::string name, std::vector<int16_t> samples);
  // A clip whose samples are made when first needed (a synthesised cue costs nothing at load).
  AudioClip(std::string name, std::vector<int16_t> (*make)());
  ~AudioClip();
  AudioClip(const AudioClip&) = delete;
  AudioClip& operator=(const AudioClip&) = delete;

  const std::string& Name() const { return name_; }
  const std::vector<int16_t>& Samples() const;
  float Length() const { return static_cast<float>(Samples().size()) / kRate; }

  struct Chunk;  // the mixer's copy in the device's format
  Chunk* chunk = nullptr;

 private:
  std::string name_;
  mutable std::vector<int16_t> samples_;
  mutable std::vector<int16_t> (*make_)() = nullptr;
};

using ClipPtr = std::shared_ptr<AudioClip>;

// The game's cues, synthesised once, when first played: "HumanHit" (a soft thump), "Win" (a rising
// arpeggio), "Lose" (a falling phrase). Null for any other name.
ClipPtr LoadClip(std::string_view name);
namespace synth {
std::vector<int16_t> HumanHit();
std::vector<int16_t> Win();
std::vector<int16_t> Lose();
}  // namespace synth

// The audio device.
namespace device {
// Opens the device if this run may have sound (not headless) and it is not open yet. False
// when silent.
bool Ensure();
bool IsOpen();
// Pauses or resumes everything (the app going to the background).
void SetPaused(bool paused);
// Mutes or unmutes everything, what plays now and what plays later (the player's sound
// setting). Kept while the device is closed and applied when it opens.
void SetMuted(bool muted);
bool IsMuted();
void Close();
}  // namespace device

class AudioSource : public Component {
 public:
  const ClipPtr& Clip() const { return clip_; }
  void SetClip(ClipPtr clip) { clip_ = std::move(clip); }
  float volume = 1.0f;  // 0..1

  // Starts the clip from its beginning, now; stops what this source was playing.
  void Play();
  void Stop();
  bool IsPlaying() const;
  // Plays asked for so far (also counted when silent).
  int PlayCount() const { return plays_; }

 protected:
  void Destroyed() override { Stop(); }

 private:
  // This source's channel on the device that is open now (a reopened device hands its channels
  // out afresh).
  bool HasChannel() const;

  ClipPtr clip_;
  int channel_ = -1;
  uint64_t channel_device_ = 0;  // the device generation channel_ belongs to
  int plays_ = 0;
};

}  // namespace engine::audio
