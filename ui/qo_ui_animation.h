#pragma once
// Plays one of the repeating button animations on its own element whenever it is enabled.
#include "engine/core/component.h"
#include "engine/tween/tween.h"

class Qo_UI_Animation : public engine::Component {
 public:
  enum class AnimationMode { Bounce = 0, Jump = 1, JumpAndShake = 2, ScaleAndShake = 3 };

  bool AutoPlay = true;
  // The timeline this component started last.
  engine::Timeline sequence;

  // Stops the running animation where it stands and starts the mode's animation, without end,
  // from the element's current pose.
  void Play();
  void AniPause();
  void AniContinue();

  AnimationMode GetMode() const { return Mode; }
  void SetMode(AnimationMode m) { Mode = m; }

 protected:
  void Enabled() override;
  void Disabled() override;

 private:
  friend struct Qo_UI_AnimationFields;
  AnimationMode Mode = AnimationMode::Bounce;
};
