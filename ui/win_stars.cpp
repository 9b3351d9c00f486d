#include "ui/win_stars.h"

#include <algorithm>

#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/ui/text.h"
#include "levelflow/run_score.h"

const char* WinStars::Caption(int stars) {
  static constexpr const char* kCaptions[] = {"\u2606 \u2606 \u2606", "\u2605 \u2606 \u2606",
                                              "\u2605 \u2605 \u2606", "\u2605 \u2605 \u2605"};
  return kCaptions[std::clamp(stars, 0, 3)];
}

void WinStars::Enabled() {
  // What the runner made of the run at the win (three when the panel comes without a run).
  shown = std::clamp(RunScore::Stars, 1, 3);
  if (auto* text = Owner().GetComponent<engine::ui::Text>()) text->SetText(Caption(shown));
}

TS_REGISTER_COMPONENT(WinStars) {}
