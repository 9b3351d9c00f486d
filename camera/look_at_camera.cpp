/*
 * Faces its object toward the main camera each frame, searching for that camera again while the
 * reference is empty, and runs a pulsing scale tween beside it.
 */
#include "camera/look_at_camera.h"

#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/render/camera.h"

void LookAtCamera::FindCamera() {
  engine::render::Camera* cam = engine::render::Camera::Main(GetScene().GetEngine());
  Camera_Main = engine::Ref<engine::SceneObject>(cam ? &cam->Owner() : nullptr);
}

void LookAtCamera::Created() {
  FindCamera();
  tween = engine::tween::LocalScale(Owner(), 1.3f, 0.6f).SetLoops(-1, engine::LoopType::Yoyo);
}

void LookAtCamera::Frame() {
  if (!Camera_Main) FindCamera();
  if (engine::SceneObject* cam = Camera_Main.Get()) Owner().FaceTowards(cam->Position());
}

void LookAtCamera::Destroyed() {
  // The tween loops without end, so it has to be stopped here.
  tween.Pause();
  tween.Kill();
}

TS_REGISTER_COMPONENT(LookAtCamera) {}
