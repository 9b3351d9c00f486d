/*
 * Registers the module's component types by calling one registration function per type, then adds
 * the crowd checks. The macro lines declare those functions, whose bodies sit with the components,
 * as in prop_collider.cpp, so this code needs none of the component headers.
 */
#include "actors/register.h"

#include "engine/core/registry.h"

// A new component needs a line here and a matching call below: a declaration without its call
// still compiles, but leaves the type unregistered.
TS_DECLARE_COMPONENT_REGISTRATION(Actor);
TS_DECLARE_COMPONENT_REGISTRATION(Actor_Npc);
TS_DECLARE_COMPONENT_REGISTRATION(Actor_Npc_Ragdoll);
TS_DECLARE_COMPONENT_REGISTRATION(ActorTrigger);
TS_DECLARE_COMPONENT_REGISTRATION(BackWall);
TS_DECLARE_COMPONENT_REGISTRATION(ColourMark);
TS_DECLARE_COMPONENT_REGISTRATION(Column);
TS_DECLARE_COMPONENT_REGISTRATION(ColumnTirgger);
TS_DECLARE_COMPONENT_REGISTRATION(Lamp);
TS_DECLARE_COMPONENT_REGISTRATION(FinishGirl);
TS_DECLARE_COMPONENT_REGISTRATION(Move);
TS_DECLARE_COMPONENT_REGISTRATION(MoveUp);
TS_DECLARE_COMPONENT_REGISTRATION(Car_Move);
TS_DECLARE_COMPONENT_REGISTRATION(Move_NoHeadBack);
TS_DECLARE_COMPONENT_REGISTRATION(NPCGroupTrigger);
// PropBase has no entry because its BeEat is pure virtual, so no object of it can be created; only
// the concrete prop is registered.
TS_DECLARE_COMPONENT_REGISTRATION(Prop_TT);
TS_DECLARE_COMPONENT_REGISTRATION(PropCollider);
TS_DECLARE_COMPONENT_REGISTRATION(Qo_AudioManager);
TS_DECLARE_COMPONENT_REGISTRATION(Qo_Vibration);
TS_DECLARE_COMPONENT_REGISTRATION(RagdollBudget);
TS_DECLARE_COMPONENT_REGISTRATION(SettingsApply);
TS_DECLARE_COMPONENT_REGISTRATION(StartGirl);

void RegisterActorsComponents() {
  TsRegisterComponent_Actor();
  TsRegisterComponent_Actor_Npc();
  TsRegisterComponent_Actor_Npc_Ragdoll();
  TsRegisterComponent_ActorTrigger();
  TsRegisterComponent_BackWall();
  TsRegisterComponent_ColourMark();
  TsRegisterComponent_Column();
  TsRegisterComponent_ColumnTirgger();
  TsRegisterComponent_Lamp();
  TsRegisterComponent_FinishGirl();
  TsRegisterComponent_Move();
  TsRegisterComponent_MoveUp();
  TsRegisterComponent_Car_Move();
  TsRegisterComponent_Move_NoHeadBack();
  TsRegisterComponent_NPCGroupTrigger();
  TsRegisterComponent_Prop_TT();
  TsRegisterComponent_PropCollider();
  TsRegisterComponent_Qo_AudioManager();
  TsRegisterComponent_Qo_Vibration();
  TsRegisterComponent_RagdollBudget();
  TsRegisterComponent_SettingsApply();
  TsRegisterComponent_StartGirl();
  // Adds template checks, not a component type, so register.h declares it instead of the macro.
  AddCrowdRules();
}
