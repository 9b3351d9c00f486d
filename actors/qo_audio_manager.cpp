/*
 * Maps a cue to its clip and plays it on the audio source found at creation, passing hits on to
 * the vibration manager first. The clips arrive from scene data as names and are loaded by the
 * field readers at the end.
 */
#include "actors/qo_audio_manager.h"

#include <nlohmann/json.hpp>
#include <string>

#include "actors/qo_vibration.h"
#include "engine/core/fields.h"
#include "engine/core/scene_object.h"

void Qo_AudioManager::Created() {
  _audio =
      engine::Ref<engine::audio::AudioSource>(Owner().GetComponent<engine::audio::AudioSource>());
  // A warning is enough: Play checks the source itself and returns without one, after any rumble
  // request.
  if (!_audio)
    engine::Log::Warning("Qo_AudioManager on \"" + Owner().Name() +
                         "\" has no audio source: the game stays silent");
}

void Qo_AudioManager::Play(EN_Audio _audio_cue) {
  // A hit is felt as well as heard; the two have their own switches.
  if (_audio_cue == EN_Audio::HumanHit)
    if (Qo_Vibration* v = Qo_Vibration::Registered()) v->Play(EN_Vibration::Hit);
  if (!CanPlay) return;
  engine::audio::AudioSource* source = _audio.Get();
  if (!source) return;
  switch (_audio_cue) {
    case EN_Audio::HumanHit:
      source->SetClip(HumanHit);
      break;
    case EN_Audio::Win:
      source->SetClip(Win);
      break;
    case EN_Audio::Lose:
      source->SetClip(Lose);
      break;
  }
  source->Play();
}

struct Qo_AudioManagerFields {
  // The clips are named cues ("HumanHit", "Win", "Lose"), made by the synthesiser.
  static auto Clip(engine::audio::ClipPtr Qo_AudioManager::*member) {
    // One reader serves all three clips: the lambda copies the member pointer, so it stays valid
    // after Clip returns.
    return [member](Qo_AudioManager& m, const nlohmann::json& j, engine::FieldContext& ctx) {
      // A value that is not a string, or a name with no clip, is reported through ctx and leaves
      // the member as it was.
      if (!j.is_string()) return ctx.Problem("expected a clip name");
      engine::audio::ClipPtr c = engine::audio::LoadClip(j.get<std::string>());
      if (!c) return ctx.Problem("no clip named \"" + j.get<std::string>() + "\"");
      m.*member = std::move(c);
    };
  }
  static void Register(engine::TypeBuilder<Qo_AudioManager>& type) {
    // The clips need a reader because the scene holds a name and the member a loaded clip; CanPlay
    // is bound directly.
    type.Field("HumanHit", "string", Clip(&Qo_AudioManager::HumanHit))
        .Field("Win", "string", Clip(&Qo_AudioManager::Win))
        .Field("Lose", "string", Clip(&Qo_AudioManager::Lose))
        .Field("CanPlay", &Qo_AudioManager::CanPlay);
  }
};

TS_REGISTER_COMPONENT(Qo_AudioManager) {
  Qo_AudioManagerFields::Register(type);
}
