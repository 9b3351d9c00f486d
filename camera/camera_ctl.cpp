/*
 * Chooses a field of view by the screen's shape class and writes it to the camera component beside
 * it, once, before the first frame. A screen of the Normal class leaves the camera untouched, and
 * a missing camera is logged and ends the setup.
 */
#include "camera/camera_ctl.h"

#include "camera/device_info.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/platform/log.h"
#include "engine/render/camera.h"

void CameraCtl::FirstFrame() {
  engine::render::Camera* cam = Owner().GetComponent<engine::render::Camera>();
  if (!cam) {
    engine::Log::Error("CameraCtl on \"" + Owner().Path() + "\": the object has no camera");
    return;
  }
  const DeviceInfo::DeviceType t = DeviceInfo::CurrentDevice();
  float fov = 0.0f;
  switch (t) {
    case DeviceInfo::iPad:
      fov = 63.0f;
      break;
    case DeviceInfo::AndroidNarrow:
      fov = 70.0f;
      break;
    case DeviceInfo::iPhoneX:
      fov = 70.0f;
      break;
    case DeviceInfo::SuperNarrow:
      fov = 68.0f;
      break;
    case DeviceInfo::Normal:
      return;  // the scene's own field of view
  }
  engine::Log::Info(DeviceInfo::Name(t));
  cam->SetFieldOfView(fov);
}

void CameraCtl::Frame() {
  // The camera is looked up afresh on a key press, and its absence is passed over silently here.
  if (!GetScene().GetEngine().GetInput().KeyDown("B")) return;
  if (engine::render::Camera* cam = Owner().GetComponent<engine::render::Camera>())
    cam->SetFieldOfView(68.0f);
}

TS_REGISTER_COMPONENT(CameraCtl) {}
