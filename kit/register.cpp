/*
 * Declares and calls one registration function for each component type listed here; the functions
 * themselves come from the TS_REGISTER_COMPONENT line in the type's own source.
 */
#include "kit/register.h"

#include "engine/core/registry.h"

TS_DECLARE_COMPONENT_REGISTRATION(CoinManager);
TS_DECLARE_COMPONENT_REGISTRATION(FollowTargetGlobal);
TS_DECLARE_COMPONENT_REGISTRATION(Follower_EasyUse);
TS_DECLARE_COMPONENT_REGISTRATION(GOPoolUnit);
TS_DECLARE_COMPONENT_REGISTRATION(Bullet_GOPOOL);
TS_DECLARE_COMPONENT_REGISTRATION(TimeRecoder);
TS_DECLARE_COMPONENT_REGISTRATION(QoGlobal);
TS_DECLARE_COMPONENT_REGISTRATION(QoInput);
TS_DECLARE_COMPONENT_REGISTRATION(ThrowTriggerEvents);
TS_DECLARE_COMPONENT_REGISTRATION(UpdateDriver);

// A new type needs both its declaration above and its call here; with the declaration alone, this
// function leaves it unregistered.
void RegisterKitComponents() {
  TsRegisterComponent_CoinManager();
  TsRegisterComponent_FollowTargetGlobal();
  TsRegisterComponent_Follower_EasyUse();
  TsRegisterComponent_GOPoolUnit();
  TsRegisterComponent_Bullet_GOPOOL();
  TsRegisterComponent_TimeRecoder();
  TsRegisterComponent_QoGlobal();
  TsRegisterComponent_QoInput();
  TsRegisterComponent_ThrowTriggerEvents();
  TsRegisterComponent_UpdateDriver();
}
