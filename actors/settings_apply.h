#pragma once
// Reads the player's settings (levelflow/game_settings.h) at its creation, unless they were
// read already, and puts them into effect, at the start and after
// every change: sound sets Qo_AudioManager's CanPlay and mutes or unmutes the mixer; vibration
// sets Qo_Vibration's CanPlay (and opens the haptic device early, so the first hit does not
// wait for it). The colour marks read their setting themselves (actors/colour_mark.h).
#include "engine/core/component.h"

class SettingsApply : public engine::Component {
 public:
  // Applies the settings now to the scene's managers.
  void Apply();

 protected:
  void Created() override;
  void FirstFrame() override;
};
