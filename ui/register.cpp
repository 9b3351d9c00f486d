/*
 * Runs the registration function of each component type in the list. The functions are declared by
 * macro and called by their plain names, so the file needs no component's own header. Nothing
 * happens until RegisterGameUiComponents is called.
 */
#include "ui/register.h"

#include "engine/core/registry.h"

// Each name must match a TS_REGISTER_COMPONENT block, such as the one for ReGameBTN in
// ui/re_game_btn.cpp, which provides the function's body; a name without one fails at link time.
TS_DECLARE_COMPONENT_REGISTRATION(CUR_ProgressBar);
TS_DECLARE_COMPONENT_REGISTRATION(CUR_ProgressBar_FollowTarget);
TS_DECLARE_COMPONENT_REGISTRATION(ProcessBar);
TS_DECLARE_COMPONENT_REGISTRATION(LevelProgress);
TS_DECLARE_COMPONENT_REGISTRATION(DoEaseTesting);
TS_DECLARE_COMPONENT_REGISTRATION(LevelNumberCUR);
TS_DECLARE_COMPONENT_REGISTRATION(UIPanelBackdrop);
TS_DECLARE_COMPONENT_REGISTRATION(UILevelCaption);
TS_DECLARE_COMPONENT_REGISTRATION(PopInOnShow);
TS_DECLARE_COMPONENT_REGISTRATION(Qo_UI_Animation);
TS_DECLARE_COMPONENT_REGISTRATION(ReGameBTN);
TS_DECLARE_COMPONENT_REGISTRATION(SettingsUI);
TS_DECLARE_COMPONENT_REGISTRATION(SettingsMenu);
TS_DECLARE_COMPONENT_REGISTRATION(SettingToggle);
TS_DECLARE_COMPONENT_REGISTRATION(StateUIPanelController);
TS_DECLARE_COMPONENT_REGISTRATION(TapToStart);
TS_DECLARE_COMPONENT_REGISTRATION(UIController);
TS_DECLARE_COMPONENT_REGISTRATION(UIEFManager);
TS_DECLARE_COMPONENT_REGISTRATION(WinUI);
TS_DECLARE_COMPONENT_REGISTRATION(FailUI);
TS_DECLARE_COMPONENT_REGISTRATION(UIRadius);

// A new component needs a line in both lists: the declaration alone compiles but registers
// nothing.
void RegisterGameUiComponents() {
  TsRegisterComponent_CUR_ProgressBar();
  TsRegisterComponent_CUR_ProgressBar_FollowTarget();
  TsRegisterComponent_ProcessBar();
  TsRegisterComponent_LevelProgress();
  TsRegisterComponent_DoEaseTesting();
  TsRegisterComponent_LevelNumberCUR();
  TsRegisterComponent_UIPanelBackdrop();
  TsRegisterComponent_UILevelCaption();
  TsRegisterComponent_PopInOnShow();
  TsRegisterComponent_Qo_UI_Animation();
  TsRegisterComponent_ReGameBTN();
  TsRegisterComponent_SettingsUI();
  TsRegisterComponent_SettingsMenu();
  TsRegisterComponent_SettingToggle();
  TsRegisterComponent_StateUIPanelController();
  TsRegisterComponent_TapToStart();
  TsRegisterComponent_UIController();
  TsRegisterComponent_UIEFManager();
  TsRegisterComponent_WinUI();
  TsRegisterComponent_FailUI();
  TsRegisterComponent_UIRadius();
}
