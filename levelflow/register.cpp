/*
 * Calls one registration function per component type, declared here by macro, so no component
 * header is needed. A new component needs both a declaration and a call, with the same name in
 * each.
 */
#include "levelflow/register.h"

#include "engine/core/registry.h"

TS_DECLARE_COMPONENT_REGISTRATION(BindLevel);
TS_DECLARE_COMPONENT_REGISTRATION(DataManager);
TS_DECLARE_COMPONENT_REGISTRATION(GameManager);
TS_DECLARE_COMPONENT_REGISTRATION(LevelController);
TS_DECLARE_COMPONENT_REGISTRATION(LevelMessage);
TS_DECLARE_COMPONENT_REGISTRATION(PublicDATA);

void RegisterLevelflowComponents() {
  TsRegisterComponent_BindLevel();
  TsRegisterComponent_DataManager();
  TsRegisterComponent_GameManager();
  TsRegisterComponent_LevelController();
  TsRegisterComponent_LevelMessage();
  TsRegisterComponent_PublicDATA();
}
