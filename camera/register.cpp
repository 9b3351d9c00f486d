/*
 * Calls the registration function of each camera component; these are defined in other source
 * files, so a new component needs both a declaration and a call here.
 */
#include "camera/register.h"

#include "engine/core/registry.h"

TS_DECLARE_COMPONENT_REGISTRATION(CameraCtl);
TS_DECLARE_COMPONENT_REGISTRATION(CameraMove);
TS_DECLARE_COMPONENT_REGISTRATION(LookAtCamera);
TS_DECLARE_COMPONENT_REGISTRATION(RadiaBlur);
TS_DECLARE_COMPONENT_REGISTRATION(RadiaBlurBurst);

void RegisterCameraComponents() {
  TsRegisterComponent_CameraCtl();
  TsRegisterComponent_CameraMove();
  TsRegisterComponent_LookAtCamera();
  TsRegisterComponent_RadiaBlur();
  TsRegisterComponent_RadiaBlurBurst();
}
