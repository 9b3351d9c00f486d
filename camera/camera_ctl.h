#pragma once
// Sets the field of view of the camera on its object for the screen's shape class, once before
// the camera's first frame; the B key sets it to 68 (a test key).
#include "engine/core/component.h"

class CameraCtl : public engine::Component {
 protected:
  void FirstFrame() override;
  void Frame() override;
};
