#include "ui/panel_decor.h"

#include "engine/core/fields.h"
#include "engine/core/scene_object.h"
#include "engine/tween/tween.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_tween.h"
#include "levelflow/level_controller.h"
#include "ui/level_number_cur.h"

void UIPanelBackdrop::Created() {
  if (Backdrop) alpha_ = Backdrop->Alpha();
}

void UIPanelBackdrop::Enabled() {
  engine::ui::Image* dim = Backdrop.Get();
  if (!dim) return;
  engine::tween::KillAll(dim->Owner());
  dim->Owner().SetActive(true);
  dim->SetAlpha(0.0f);
  engine::ui::tween::Alpha(*dim, alpha_, FadeTime);
}

void UIPanelBackdrop::Disabled() {
  engine::ui::Image* dim = Backdrop.Get();
  if (!dim) return;
  engine::tween::KillAll(dim->Owner());
  dim->SetAlpha(alpha_);
  dim->Owner().SetActive(false);
}

std::string UILevelCaption::CaptionFor(int level) const {
  std::string s = Format;
  const std::string n = std::to_string(level);
  for (size_t at = s.find("{n}"); at != std::string::npos; at = s.find("{n}", at + n.size()))
    s.replace(at, 3, n);
  return s;
}

void UILevelCaption::Enabled() {
  auto* text = Owner().GetComponent<engine::ui::Text>();
  if (!text) return;
  // The number the level caption at the top shows: it keeps counting past a wrap to level 1,
  // so the panel says the same as the screen above it.
  if (LevelNumberCUR::Instance) {
    text->SetText(CaptionFor(LevelNumberCUR::Instance->GetFakeLevelNum()));
    return;
  }
  // Read without a lookup error when the scene has no level controller (a panel on its own).
  engine::Scene& scene = GetScene();
  if (LevelController* lc = scene.FindFirstActive<LevelController>())
    text->SetText(CaptionFor(lc->CurrentLevelNum));
}

TS_REGISTER_COMPONENT(UIPanelBackdrop) {
  type.Field("Backdrop", &UIPanelBackdrop::Backdrop).Field("FadeTime", &UIPanelBackdrop::FadeTime);
}

TS_REGISTER_COMPONENT(UILevelCaption) {
  type.Field("Format", &UILevelCaption::Format);
}
