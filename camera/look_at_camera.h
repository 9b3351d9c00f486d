#pragma once
// Keeps a label turned toward the main camera while it pulses in size (to 1.3 and back, 0.6 s
// each way, for as long as it lives).
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/tween/tween.h"

class LookAtCamera : public engine::Component {
 protected:
  void Created() override;
  void Frame() override;
  void Destroyed() override;

 private:
  // The main camera's object, taken at creation; looked up again while it is absent (a camera
  // that comes with a level may be made after the label).
  engine::Ref<engine::SceneObject> Camera_Main;
  engine::Tween tween;
  void FindCamera();
};
