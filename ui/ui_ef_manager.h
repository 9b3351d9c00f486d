#pragma once
// The win screen's two confetti effects: started by the win panel, stopped (left to fade) by the
// next level refresh. The manager rides with the main camera and carries the live confetti with
// it, so the cards keep their place on the screen while the camera flies, and fade out there
// when the next level brings its own camera.
#include <glm/glm.hpp>
#include <vector>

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
  void AfterFrame() override;

 private:
  friend struct UIEFManagerFields;
  // Ends emission of both effects, children too; live particles finish their lives.
  void StopConfetti();

  engine::Ref<engine::render::ParticleSystem> ConfettiA;
  engine::Ref<engine::render::ParticleSystem> ConfettiB;
  // Both effects and their children, gathered once.
  std::vector<engine::Ref<engine::render::ParticleSystem>> systems;
  bool gathered = false;
  bool hasCamera = false;
  glm::mat4 cameraPose{1.0f};  // the main camera's pose after the last frame
};
