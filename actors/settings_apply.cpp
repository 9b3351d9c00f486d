/*
 * Copies the current settings into the mixer and the scene's audio and vibration managers. The
 * same Apply serves creation, the first frame and each change notice, since it rewrites every
 * value from the settings.
 */
#include "actors/settings_apply.h"

#include "actors/qo_audio_manager.h"
#include "actors/qo_vibration.h"
#include "engine/audio/audio.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/platform/haptics.h"
#include "levelflow/game_settings.h"

void SettingsApply::Created() {
  // Must precede Apply, which reads the current settings.
  if (!GameSettings::Loaded()) GameSettings::Load();
  GameSettings::Changed().Add(engine::Listener<>::Keyed(this, 0, [this] { Apply(); }));
  Apply();
}

void SettingsApply::FirstFrame() {
  Apply();  // managers made after this one in the scene
}

void SettingsApply::Apply() {
  const Settings& s = GameSettings::Current();
  engine::Scene& scene = Owner().GetScene();
  engine::audio::device::SetMuted(!s.Sound);
  // A scene without an active manager is simply skipped.
  if (auto* audio = scene.FindFirstActive<Qo_AudioManager>()) audio->CanPlay = s.Sound;
  if (auto* rumble = scene.FindFirstActive<Qo_Vibration>()) rumble->CanPlay = s.Vibration;
  if (s.Vibration) engine::haptics::Ensure();
}

TS_REGISTER_COMPONENT(SettingsApply) {}
