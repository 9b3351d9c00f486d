#pragma once
// The radial blur over the rendered scene: a full-screen pass with four parameters, drawn
// before the UI, so the interface always stays sharp. Sits on the camera's object. Game code may
// drive `Level` over time; `Burst` is a short kick that settles back to the resting level.
#include <string>

#include "engine/render/material.h"
#include "engine/tween/tween.h"
#include "kit/mono_singleton.h"

namespace engine::render {
class Camera;
}

class RadiaBlur : public MonoSingleton<RadiaBlur> {
 public:
  std::string RadiaBlurShader = "RadialBlur";
  engine::render::MaterialPtr RadiaBlurMaterial;  // made at creation from the shader
  float Level = 10.0f;
  float BufferRadius = 0.5f;
  float CenterX = 0.5f;
  float CenterY = 0.5f;

  // The post-processing step: the camera draws its image through the material with the four
  // parameters, or copies it unchanged when there is no material.
  void RenderImage(engine::render::Camera& camera);

  // Tweens `Level` to `to` over `duration` seconds of game time (replacing a running one).
  engine::Tween TweenLevel(float to, float duration);
  // Up to `peak` in `rise` seconds and back to the level it had, the same time again.
  engine::Tween Burst(float peak = 28.0f, float rise = 0.18f);

 protected:
  void Created() override;
  void AfterFrame() override;  // after the frame's tweens, just before the picture is drawn
  void Disabled() override;
  void Destroyed() override;

 private:
  engine::Tween level_tween_;
  float rest_level_ = 0.0f;
  bool bursting_ = false;
};

// Kicks the blur when the run ends: a burst on the runner's death and one as the finish
// sequence begins. Sits beside the RadiaBlur.
class RadiaBlurBurst : public engine::Component {
 public:
  float Peak = 28.0f;
  float Rise = 0.18f;

 protected:
  void Frame() override;

 private:
  int last_state_ = -1;
};
