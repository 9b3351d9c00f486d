/*
 * Declares one registration function for each UI component type and calls them all from a single
 * entry point; a new type needs both its declaration and its call here.
 */
#include "engine/ui/register.h"

#include "engine/core/registry.h"

namespace engine::ui {
TS_DECLARE_COMPONENT_REGISTRATION(Button);
TS_DECLARE_COMPONENT_REGISTRATION(Canvas);
TS_DECLARE_COMPONENT_REGISTRATION(Image);
TS_DECLARE_COMPONENT_REGISTRATION(RectTransform);
TS_DECLARE_COMPONENT_REGISTRATION(Text);
}  // namespace engine::ui

namespace engine {

void RegisterUiComponents() {
  ui::TsRegisterComponent_Button();
  ui::TsRegisterComponent_Canvas();
  ui::TsRegisterComponent_Image();
  ui::TsRegisterComponent_RectTransform();
  ui::TsRegisterComponent_Text();
}

}  // namespace engine
