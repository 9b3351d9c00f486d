#pragma once
// The game's sound cues on one audio source: a new cue cuts the one playing.
#include <cstdint>

#include "engine/audio/audio.h"
#include "engine/core/ref.h"
#include "kit/mono_singleton.h"

enum class EN_Audio : int32_t {
  HumanHit = 0,  // the runner touches a crowd member, whatever its colour
  Win = 1,       // the win panel comes in
  Lose = 2,      // the fail panel comes in
};

class Qo_AudioManager : public MonoSingleton<Qo_AudioManager> {
 public:
  // Master switch: false ignores every request (the player's sound setting).
  bool CanPlay = true;

  // Puts the cue's clip into the source and plays it from its beginning, now. A value outside
  // the three cues replays the source's current clip. The hit cue also asks Qo_Vibration for
  // the hit rumble, whether or not sound plays.
  void Play(EN_Audio _audio);

  engine::audio::AudioSource* Source() const { return _audio.Get(); }

 protected:
  void Created() override;

 private:
  friend struct Qo_AudioManagerFields;
  engine::Ref<engine::audio::AudioSource> _audio;  // the source on this object
  engine::audio::ClipPtr HumanHit;
  engine::audio::ClipPtr Win;
  engine::audio::ClipPtr Lose;
};
