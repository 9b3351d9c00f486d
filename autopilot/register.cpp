/*
 * Declares Autopilot's registration function through the engine's macro, then calls it.
 */
#include "autopilot/register.h"

#include "engine/core/registry.h"

TS_DECLARE_COMPONENT_REGISTRATION(Autopilot);

void RegisterAutopilotComponents() {
  TsRegisterComponent_Autopilot();
}
