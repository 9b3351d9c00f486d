#pragma once
// The win screen's two confetti effects: started by the win panel, stopped (left to fade) by the
// next level refresh.
#include "engine/core/ref.h"
#include "kit/mono_singleton.h"

namespace engine::render {
class ParticleSystem;
}

class UIEFManager : public MonoSingleton<UIEFManager> {
 public:
  // Starts both effects, each with its child effects.
  void ConfettiEmit();

 protected:
  void Created() override;

 private:
  friend struct UIEFManagerFields;
  // Ends emission of both effects, children too; live particles finish their lives.
  void StopConfetti();

  engine::Ref<engine::render::ParticleSystem> ConfettiA;
  engine::Ref<engine::render::ParticleSystem> ConfettiB;
};
