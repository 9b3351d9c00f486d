/*
 * Tweens change only Level; AfterFrame then copies it with the other three parameters into the
 * material and hands that to the camera on the same object. A second component compares the game
 * state with the one it saw last frame and starts a burst on a change to failure or rescue. Burst
 * and TweenLevel share one tween slot, so starting either kills the other.
 */
#include "camera/radia_blur.h"

#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "levelflow/game_manager.h"
#include "levelflow/game_state.h"

void RadiaBlur::Created() {
  if (!RadiaBlurShader.empty()) RadiaBlurMaterial = engine::render::MakeMaterial(RadiaBlurShader);
}

void RadiaBlur::RenderImage(engine::render::Camera& camera) {
  if (!RadiaBlurMaterial) {
    camera.post_material = nullptr;  // a plain copy
    return;
  }
  RadiaBlurMaterial->SetFloat("_Level", Level);
  RadiaBlurMaterial->SetFloat("_CenterX", CenterX);
  RadiaBlurMaterial->SetFloat("_CenterY", CenterY);
  RadiaBlurMaterial->SetFloat("_BufferRadius", BufferRadius);
  camera.post_material = RadiaBlurMaterial;
}

void RadiaBlur::AfterFrame() {
  if (engine::render::Camera* cam = Owner().GetComponent<engine::render::Camera>())
    RenderImage(*cam);
}

void RadiaBlur::Disabled() {
  // The camera goes back to an unchanged picture while the blur is off.
  engine::render::Camera* cam = Owner().GetComponent<engine::render::Camera>();
  // If something else has put its own material on the camera since, that one stays.
  if (cam && RadiaBlurMaterial && cam->post_material == RadiaBlurMaterial)
    cam->post_material = nullptr;
}

void RadiaBlur::Destroyed() {
  level_tween_.Kill();
}

engine::Tween RadiaBlur::TweenLevel(float to, float duration) {
  // A burst cut short leaves Level partway, say 19 between 10 and 28; the new tween starts from 10
  // instead.
  if (bursting_) Level = rest_level_;
  bursting_ = false;
  level_tween_.Kill();
  level_tween_ = engine::tween::Value<float>([this] { return Level; },
                                             [this](float v) { Level = v; }, to, duration, this);
  return level_tween_;
}

engine::Tween RadiaBlur::Burst(float peak, float rise) {
  if (bursting_) Level = rest_level_;  // a burst during a burst starts from the resting level
  level_tween_.Kill();
  // Must follow the reset above: otherwise a second burst at 19 would settle at 19, not 10.
  rest_level_ = Level;
  bursting_ = true;
  engine::Ref<RadiaBlur> self(this);
  // Two yoyo loops are one trip up and one back: 0.36 s with the defaults.
  level_tween_ = engine::tween::Value<float>([this] { return Level; },
                                             [this](float v) { Level = v; }, peak, rise, this)
                     .SetLoops(2, engine::LoopType::Yoyo)
                     .OnComplete([self] {
                       if (!self) return;
                       self->Level = self->rest_level_;
                       self->bursting_ = false;
                     });
  return level_tween_;
}

void RadiaBlurBurst::Frame() {
  const int now = static_cast<int>(GameManager::GameState);
  const int was = last_state_;
  last_state_ = now;
  // The first frame only records the state (-1 means none seen yet), so starting in Fail gives no
  // burst.
  if (was < 0 || was == now) return;
  if (GameManager::GameState != GameState::Fail && GameManager::GameState != GameState::SavingGirl)
    return;
  if (RadiaBlur* blur = Owner().GetComponent<RadiaBlur>()) blur->Burst(Peak, Rise);
}

TS_REGISTER_COMPONENT(RadiaBlur) {
  type.Field("RadiaBlurShader", &RadiaBlur::RadiaBlurShader)
      .Field("Level", &RadiaBlur::Level)
      .Field("BufferRadius", &RadiaBlur::BufferRadius)
      .Field("CenterX", &RadiaBlur::CenterX)
      .Field("CenterY", &RadiaBlur::CenterY);
}

TS_REGISTER_COMPONENT(RadiaBlurBurst) {
  type.Field("Peak", &RadiaBlurBurst::Peak).Field("Rise", &RadiaBlurBurst::Rise);
}
