#include "ui/win_stars.h"

#include <algorithm>

#include "actors/actor.h"
#include "actors/knock_share.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/platform/log.h"
#include "engine/ui/text.h"
#include "levelflow/level_controller.h"

const char* WinStars::Caption(int stars) {
  static constexpr const char* kCaptions[] = {"\u2606 \u2606 \u2606", "\u2605 \u2606 \u2606",
                                              "\u2605 \u2605 \u2606", "\u2605 \u2605 \u2605"};
  return kCaptions[std::clamp(stars, 0, 3)];
}

void WinStars::Enabled() {
  LevelController* lc = LevelController::Instance();
  Actor* runner = GetScene().FindFirstActive<Actor>();  // quietly: a panel may show without one
  engine::SceneObject* level = lc ? lc->CurrentLevel() : nullptr;
  // Without a level or a runner to judge, the win is worth the full three.
  shown = level && runner ? CountKnockShare(*level, runner->Type).Stars() : 3;
  if (auto* text = Owner().GetComponent<engine::ui::Text>()) text->SetText(Caption(shown));
}

TS_REGISTER_COMPONENT(WinStars) {}
