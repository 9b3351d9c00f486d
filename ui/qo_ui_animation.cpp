/*
 * Runs one endless button animation on its element, chosen by Mode. Enabling starts it if AutoPlay
 * is set, and disabling kills it, so the next enabling builds a new timeline instead of resuming
 * the old one.
 */
#include "ui/qo_ui_animation.h"

#include "engine/core/fields.h"
#include "engine/platform/log.h"
#include "engine/ui/rect_transform.h"
#include "ui/qo_ui_btn_tween.h"

void Qo_UI_Animation::Enabled() {
  if (AutoPlay) Play();
}

void Qo_UI_Animation::Disabled() {
  sequence.Pause();
  sequence.Kill();
}

void Qo_UI_Animation::Play() {
  // The old loop must end before a new one starts, or both would drive the same element. This
  // comes before the transform check, so a failed Play leaves nothing running.
  sequence.Pause();
  sequence.Kill();
  auto* rt = Owner().GetComponent<engine::ui::RectTransform>();
  if (!rt) {
    engine::Log::Warning("Qo_UI_Animation on \"" + Owner().Name() +
                         "\" has no rectangle transform to animate");
    return;
  }
  // Mode is read here, so SetMode takes effect at the next Play. The -1 asks for endless loops.
  switch (Mode) {
    case AnimationMode::Bounce:
      sequence = Qo_UI_BtnTween::Ani_LoopBounce(*rt, -1, 1.0f);
      break;
    case AnimationMode::Jump:
      sequence = Qo_UI_BtnTween::Ani_LoopJump(*rt, -1, 1.0f);
      break;
    case AnimationMode::JumpAndShake:
      sequence = Qo_UI_BtnTween::Ani_LoopJump_Shake(*rt, -1, 1.0f);
      break;
    case AnimationMode::ScaleAndShake:
      sequence = Qo_UI_BtnTween::Ani_Scale_Shake(*rt, -1, 1.0f);
      break;
  }
  // Any other mode value starts nothing and keeps the old, killed timeline.
}

void Qo_UI_Animation::AniPause() {
  sequence.Pause();
}

void Qo_UI_Animation::AniContinue() {
  sequence.Resume();
}

struct Qo_UI_AnimationFields {
  static void Register(engine::TypeBuilder<Qo_UI_Animation>& type) {
    type.Field("Mode", &Qo_UI_Animation::Mode)
        .Field("AutoPlay", &Qo_UI_Animation::AutoPlay)
        .Method("Play", &Qo_UI_Animation::Play)
        .Method("AniPause", &Qo_UI_Animation::AniPause)
        .Method("AniContinue", &Qo_UI_Animation::AniContinue);
  }
};

TS_REGISTER_COMPONENT(Qo_UI_Animation) {
  Qo_UI_AnimationFields::Register(type);
}
